// SPDX-License-Identifier: GPL-3.0-or-later
// The panel on its own: controls, layout, colours and the "Execute" handling.
#include "../support/UpdaterFixture.h"

#include "../../updater/PanelLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<HelloWorldWindow> windowOn (MidiPortService& ports)
{
    return std::make_unique<HelloWorldWindow> ([&ports] { return std::make_unique<MainComponent> (ports); });
}

MainComponent& panelOf (HelloWorldWindow& window)
{
    return *dynamic_cast<MainComponent*> (window.getContentComponent());
}

juce::Rectangle<int> rectangleOf (PanelBounds bounds)
{
    return { bounds.x, bounds.y, bounds.width, bounds.height };
}

/** A control of the panel and its entry in the layout table. */
struct PlacedControl
{
    const char* name;
    juce::Component* control;
    PanelBounds bounds;
};

std::vector<PlacedControl> placedControls (const PanelControls& c)
{
    return {
        { "input list", c.inputBox, PanelLayout::inputList },
        { "output list", c.outputBox, PanelLayout::outputList },
        { "Execute", c.execute, PanelLayout::execute },
        { "Exit", c.exit, PanelLayout::exit },
        { "bar", c.bar, PanelLayout::bar },
        { "byte count", c.status, PanelLayout::status },
    };
}

/** The NAME="value" lines of a shell file that only sets variables. */
std::map<std::string, std::string> shellVariablesOf (const char* path)
{
    std::map<std::string, std::string> variables;
    std::ifstream file (path);
    std::string line;

    while (std::getline (file, line))
    {
        const auto equals = line.find ("=\"");

        if (line.empty() || line[0] == '#' || equals == std::string::npos || line.back() != '"')
            continue;

        variables[line.substr (0, equals)] = line.substr (equals + 2, line.size() - equals - 3);
    }

    return variables;
}
}

// The look of the product: where each control lies. The one test that writes these
// numbers; every other one takes them from the table the panel is laid out by.
TEST (PanelLayout, PlacesEachControlWhereTheProductHasIt)
{
    const struct { const char* name; PanelBounds bounds; juce::Rectangle<int> expected; } rows[] = {
        { "panel",       PanelLayout::panel,      { 0, 0, 400, 200 } },
        { "input list",  PanelLayout::inputList,  { 120, 20, 200, 24 } },
        { "output list", PanelLayout::outputList, { 120, 50, 200, 24 } },
        { "Execute",     PanelLayout::execute,    { 250, 150, 50, 24 } },
        { "Exit",        PanelLayout::exit,       { 310, 150, 50, 24 } },
        { "bar",         PanelLayout::bar,        { 30, 110, 350, 24 } },
        { "byte count",  PanelLayout::status,     { 30, 80, 100, 24 } },
    };

    for (const auto& row : rows)
        EXPECT_EQ (rectangleOf (row.bounds), row.expected) << row.name;
}

// The scripts that drive the window from outside click where the panel puts its controls:
// the build writes their numbers from the same table, and a misread would send every click
// of the application and system tests astray.
TEST (PanelLayout, ScriptsClickTheMiddleOfEachControl)
{
    const auto variables = shellVariablesOf (Q5V_PANEL_LAYOUT_FOR_SCRIPTS);
    ASSERT_FALSE (variables.empty()) << Q5V_PANEL_LAYOUT_FOR_SCRIPTS;

    const struct { const char* control; PanelBounds bounds; } rows[] = {
        { "PANEL", PanelLayout::panel },
        { "INPUT_LIST", PanelLayout::inputList },
        { "OUTPUT_LIST", PanelLayout::outputList },
        { "EXECUTE", PanelLayout::execute },
        { "EXIT", PanelLayout::exit },
        { "BAR", PanelLayout::bar },
        { "STATUS", PanelLayout::status },
    };

    const auto valueOf = [&variables] (const std::string& name)
    {
        const auto found = variables.find (name);
        return found != variables.end() ? found->second : "<not set>";
    };

    for (const auto& row : rows)
    {
        const auto bounds = rectangleOf (row.bounds);
        const auto middle = bounds.getCentre();
        const auto prefix = std::string ("Q5V_") + row.control;

        EXPECT_EQ (valueOf (prefix + "_BOUNDS"), (juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " "
                                                  + juce::String (bounds.getWidth()) + " " + juce::String (bounds.getHeight())).toStdString());
        EXPECT_EQ (valueOf (prefix + "_AT"), (juce::String (middle.x) + " " + juce::String (middle.y)).toStdString());
    }

    EXPECT_EQ (variables.size(), 2 * std::size (rows)) << "a control the table does not have";
}

TEST (Panel, ReadyWithBothListsFilled)
{
    VirtualMidiPortService ports;
    ports.addInput ("In A");
    ports.addInput ("In B");
    ports.addOutput ("Out A", {});
    ports.addOutput ("Out B", {});
    ports.addOutput ("Out C", {});

    auto window = windowOn (ports);
    auto& panel = panelOf (*window);
    const auto c = PanelControls::find (panel);
    ASSERT_TRUE (c.complete());

    // The title names the device and the version this updater installs, as the user must read it.
    EXPECT_EQ (window->getName(), "Q5v System 1.20 Updater");
    EXPECT_EQ (panel.getLocalBounds(), rectangleOf (PanelLayout::panel));

    EXPECT_EQ (c.inputBox->getNumItems(), 2);
    EXPECT_EQ (c.outputBox->getNumItems(), 3);
    EXPECT_EQ (c.inputBox->getItemText (1), "In B");
    EXPECT_EQ (c.inputBox->getItemId (1), 2);
    EXPECT_EQ (c.outputBox->getItemId (2), 3);
    EXPECT_EQ (c.inputBox->getSelectedId(), 1);
    EXPECT_EQ (c.outputBox->getSelectedId(), 1);
    EXPECT_EQ (c.inputBox->getText(), "In A");

    EXPECT_TRUE (c.execute->isEnabled());
    EXPECT_TRUE (c.exit->isEnabled());
    EXPECT_TRUE (c.inputBox->isEnabled());
    EXPECT_EQ (c.status->getText(), "0/327680");
    EXPECT_EQ (c.inputLabel->getText(), "Input Device:");
    EXPECT_EQ (c.outputLabel->getText(), "Output Device:");
    EXPECT_DOUBLE_EQ (c.progress(), 0.0);
    EXPECT_FALSE (panel.isThreadRunning());
}

TEST (Panel, ExecuteStaysDisabledWithoutPortsOnEitherSide)
{
    const struct { int inputs; int outputs; } cases[] = { { 0, 1 }, { 1, 0 }, { 0, 0 } };

    for (const auto& c : cases)
    {
        VirtualMidiPortService ports;
        for (int i = 0; i < c.inputs; ++i)
            ports.addInput ("In");
        for (int i = 0; i < c.outputs; ++i)
            ports.addOutput ("Out", {});

        auto window = windowOn (ports);
        const auto controls = PanelControls::find (panelOf (*window));
        pumpFor (50); // let the lists' change notifications arrive

        EXPECT_FALSE (controls.execute->isEnabled()) << c.inputs << " inputs, " << c.outputs << " outputs";
        EXPECT_TRUE (controls.exit->isEnabled());
        EXPECT_EQ (controls.inputBox->getSelectedId(), c.inputs > 0 ? 1 : 0);
        EXPECT_EQ (controls.outputBox->getSelectedId(), c.outputs > 0 ? 1 : 0);
    }
}

TEST (Panel, FixedLayoutWhateverItsSize)
{
    VirtualMidiPortService ports;
    auto window = windowOn (ports);
    auto& panel = panelOf (*window);
    const auto c = PanelControls::find (panel);
    ASSERT_TRUE (c.complete());

    for (const auto size : { juce::Point<int> (PanelLayout::panel.width, PanelLayout::panel.height),
                             juce::Point<int> (800, 600), juce::Point<int> (10, 10) })
    {
        panel.setSize (size.x, size.y);

        for (const auto& placed : placedControls (c))
            EXPECT_EQ (placed.control->getBounds(), rectangleOf (placed.bounds)) << placed.name << ", panel " << size.toString();

        // The attached labels end where their lists begin, on the same row.
        EXPECT_EQ (c.inputLabel->getRight(), PanelLayout::inputList.x);
        EXPECT_EQ (c.inputLabel->getY(), PanelLayout::inputList.y);
        EXPECT_EQ (c.outputLabel->getRight(), PanelLayout::outputList.x);
        EXPECT_EQ (c.outputLabel->getY(), PanelLayout::outputList.y);
    }
}

// Whatever the table says, on the panel as built: every child, the lists' labels too,
// lies whole inside the panel and covers no other. Empty lists are laid out the same.
TEST (Panel, EveryControlInsideThePanelAndClearOfTheOthers)
{
    VirtualMidiPortService ports;
    auto window = windowOn (ports);
    auto& panel = panelOf (*window);
    ASSERT_TRUE (PanelControls::find (panel).complete());

    // Labels and the bar have no name of their own.
    const auto nameOf = [] (juce::Component* child)
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return "label \"" + label->getText() + "\"";

        return dynamic_cast<juce::ProgressBar*> (child) != nullptr ? juce::String ("bar") : child->getName();
    };

    const auto children = panel.getChildren();
    ASSERT_EQ (children.size(), 8);

    for (auto* child : children)
    {
        const auto bounds = child->getBounds();
        EXPECT_FALSE (bounds.isEmpty()) << nameOf (child);
        EXPECT_TRUE (panel.getLocalBounds().contains (bounds)) << nameOf (child) << " at " << bounds.toString();

        for (auto* other : children)
        {
            if (other != child)
            {
                EXPECT_FALSE (bounds.intersects (other->getBounds()))
                    << nameOf (child) << " at " << bounds.toString() << " covers " << nameOf (other) << " at "
                    << other->getBounds().toString();
            }
        }
    }
}

TEST (Panel, ColoursAndPainting)
{
    VirtualMidiPortService ports;
    ports.addInput ("In");
    ports.addOutput ("Out", {});
    auto window = windowOn (ports);
    auto& panel = panelOf (*window);
    const auto c = PanelControls::find (panel);

    EXPECT_EQ (c.inputBox->findColour (juce::ComboBox::buttonColourId), juce::Colour (0xff808080));
    EXPECT_EQ (c.outputBox->findColour (juce::ComboBox::buttonColourId), juce::Colour (0xff808080));
    EXPECT_EQ (c.execute->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff808080));
    EXPECT_EQ (c.exit->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff808080));
    EXPECT_EQ (c.bar->findColour (juce::ProgressBar::backgroundColourId), juce::Colour (0xffc0c0c0));
    EXPECT_EQ (c.bar->findColour (juce::ProgressBar::foregroundColourId), juce::Colour (0xff0000ff));
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff000000));

    // The panel fills itself light grey where no control covers it.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (image.getPixelAt (395, 195), juce::Colour (0xffd3d3d3));
}

// A port that was listed but cannot be opened any more: the box, no port left open,
// the controls still usable, and a later "Execute" starting over.
TEST (Panel, FailedOpenShowsTheBoxAndLeavesNothingOpen)
{
    enum class Failing { input, output };

    for (const auto failing : { Failing::input, Failing::output })
    {
        UpdaterFixture fixture;
        auto& c = fixture.controls;

        if (failing == Failing::input)
            fixture.ports.setInputOpenable (fixture.link.inputIndex(), false);
        else
            fixture.ports.setOutputOpenable (fixture.link.outputIndex(), false);

        fixture.pressExecute();
        ASSERT_TRUE (fixture.waitForBox (5000));

        const auto& box = fixture.boxes.boxes().front();
        EXPECT_EQ (box.title, "ERROR");
        EXPECT_EQ (box.message, "Can not open device.");
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (box.buttons, juce::StringArray ("OK"));

        EXPECT_EQ (fixture.ports.openInputCount(), 0);
        EXPECT_EQ (fixture.ports.openOutputCount(), 0);
        EXPECT_TRUE (c.execute->isEnabled());
        EXPECT_TRUE (c.inputBox->isEnabled());
        EXPECT_TRUE (c.outputBox->isEnabled());
        EXPECT_FALSE (fixture.panel().isThreadRunning());
        EXPECT_TRUE (fixture.link.device().seen().empty());

        // The port is back: the next press runs a whole update from a clean start.
        fixture.ports.setInputOpenable (fixture.link.inputIndex(), true);
        fixture.ports.setOutputOpenable (fixture.link.outputIndex(), true);
        fixture.pressExecute();

        EXPECT_FALSE (c.execute->isEnabled());
        EXPECT_FALSE (c.inputBox->isEnabled());
        EXPECT_FALSE (c.outputBox->isEnabled());
        ASSERT_TRUE (pumpUntil ([&] { return fixture.boxes.boxes().size() == 2; }, 30000));
        EXPECT_EQ (fixture.boxes.boxes().back().message, "Version update completed!");
        EXPECT_TRUE (fixture.link.device().flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));
    }
}

TEST (Panel, ExecuteOpensBothPortsDisablesControlsAndStartsTheThread)
{
    FaultScript silent;
    silent.silent = true;
    UpdaterFixture fixture (silent);
    auto& c = fixture.controls;

    fixture.pressExecute();

    EXPECT_TRUE (fixture.panel().isThreadRunning());
    EXPECT_EQ (fixture.ports.openInputCount(), 1);
    EXPECT_EQ (fixture.ports.openOutputCount(), 1);
    EXPECT_FALSE (c.execute->isEnabled());
    EXPECT_FALSE (c.inputBox->isEnabled());
    EXPECT_FALSE (c.outputBox->isEnabled());
    EXPECT_TRUE (c.exit->isEnabled());

    // Closing tears the thread and the ports down without a box.
    fixture.closeWindow();
    EXPECT_EQ (fixture.ports.openInputCount(), 0);
    EXPECT_EQ (fixture.ports.openOutputCount(), 0);
    pumpFor (50);
    EXPECT_TRUE (fixture.boxes.boxes().empty());
}

TEST (Panel, ChangingTheSelectionOpensNothing)
{
    UpdaterFixture fixture;
    fixture.controls.inputBox->setSelectedId (2);
    pumpFor (50);

    EXPECT_EQ (fixture.ports.openInputCount(), 0);
    EXPECT_EQ (fixture.ports.openOutputCount(), 0);
    EXPECT_TRUE (fixture.link.device().seen().empty());
}

// What assistive technology is told about the controls, with the toolkit's defaults.
TEST (Panel, AccessibleNamesAndValues)
{
    UpdaterFixture fixture;
    const auto& c = fixture.controls;

    const auto titleOf = [] (juce::Component& component)
    {
        auto* handler = component.getAccessibilityHandler();
        return handler != nullptr ? handler->getTitle() : juce::String ("<none>");
    };

    EXPECT_EQ (titleOf (*c.execute), "Execute");
    EXPECT_EQ (titleOf (*c.exit), "Exit");

    // The toolkit titles a list with the port it shows; which list it is comes with it
    // as the description. The label beside it is its own element, read just before it.
    EXPECT_EQ (titleOf (*c.inputBox), "Q5v Emulator");
    EXPECT_EQ (c.inputBox->getAccessibilityHandler()->getDescription(), "Input Device");
    EXPECT_EQ (c.outputBox->getAccessibilityHandler()->getDescription(), "Output Device");
    EXPECT_EQ (titleOf (*c.inputLabel), "Input Device:");
    EXPECT_EQ (titleOf (*c.outputLabel), "Output Device:");

    EXPECT_DOUBLE_EQ (c.progress(), 0.0);
    fixture.pressExecute();
    ASSERT_TRUE (fixture.waitForBox (30000));
    EXPECT_DOUBLE_EQ (c.progress(), 1.0) << "the bar reports its value";
}
