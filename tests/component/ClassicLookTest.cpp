// SPDX-License-Identifier: GPL-3.0-or-later
// The window as users see it: the classic look on the panel, its lists' menus and every
// box, each text standing out from what is behind it, the buttons' words whole and the
// lists' grey buttons drawn. Everything is read from rendered pixels: a text is found by
// rendering its control with the text and again without it.
#include "../support/UpdaterFixture.h"

#include "../../app/ClassicLook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <vector>

namespace
{
// The usual minimum for text (WCAG 2, level AA).
constexpr double minimumContrast = 4.5;

// Relative luminance and contrast ratio, as WCAG 2 defines them.
double luminanceOf (juce::Colour colour)
{
    const auto linear = [] (juce::uint8 value)
    {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

double contrastBetween (juce::Colour a, juce::Colour b)
{
    const auto la = luminanceOf (a), lb = luminanceOf (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

/** What a text put into a picture: the pixels it changed and how clearly it reads. */
struct TextPixels
{
    int count = 0;               // pixels that differ from the picture without the text
    juce::Rectangle<int> ink;    // the smallest rectangle holding them
    juce::Colour colour;         // the text's own colour: where it covers a pixel fully it
                                 // differs most from what is behind
    double contrast = 0.0;       // that colour against the least contrasting pixel behind it
};

/** Reads a text from a picture with it and one without it, within area. The contrast is
    the text's colour against each pixel it covers, as that pixel is without the text,
    taking the worst: a glyph over a gradient or a highlight counts where it is hardest
    to read. */
TextPixels readText (const juce::Image& withText, const juce::Image& withoutText, juce::Rectangle<int> area)
{
    TextPixels text;
    std::vector<juce::Point<int>> covered;
    double strongest = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto with = withText.getPixelAt (x, y);
            const auto behind = withoutText.getPixelAt (x, y);

            if (with == behind)
                continue;

            covered.push_back ({ x, y });
            text.ink = covered.size() == 1 ? juce::Rectangle<int> (x, y, 1, 1)
                                           : text.ink.getUnion ({ x, y, 1, 1 });

            if (const auto c = contrastBetween (with, behind); c > strongest)
            {
                strongest = c;
                text.colour = with;
            }
        }
    }

    text.count = (int) covered.size();

    if (covered.empty())
        return text;

    text.contrast = std::numeric_limits<double>::max();

    for (const auto p : covered)
        text.contrast = std::min (text.contrast, contrastBetween (text.colour, withoutText.getPixelAt (p.x, p.y)));

    return text;
}

/** What a focus mark put into a picture: the pixels it changed and how clearly it stands
    out from the pixels around it. */
struct MarkPixels
{
    int count = 0;               // pixels that differ from the picture without the mark
    juce::Rectangle<int> ink;    // the smallest rectangle holding them
    juce::Colour colour;         // the mark's own colour, where it differs most
    double contrast = 0.0;       // that colour against the least contrasting pixel next to it
};

/** Reads a mark from a picture with it and one without it, within area. Its surroundings
    are the unchanged pixels next to a changed one, as they are in the picture with the
    mark: the face inside, the background outside, and any text it comes close to. */
MarkPixels readMark (const juce::Image& withMark, const juce::Image& withoutMark, juce::Rectangle<int> area)
{
    MarkPixels mark;
    const auto changed = [&] (int x, int y) { return withMark.getPixelAt (x, y) != withoutMark.getPixelAt (x, y); };
    double strongest = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (! changed (x, y))
                continue;

            mark.ink = mark.count++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : mark.ink.getUnion ({ x, y, 1, 1 });

            if (const auto c = contrastBetween (withMark.getPixelAt (x, y), withoutMark.getPixelAt (x, y)); c > strongest)
            {
                strongest = c;
                mark.colour = withMark.getPixelAt (x, y);
            }
        }
    }

    if (mark.count == 0)
        return mark;

    mark.contrast = std::numeric_limits<double>::max();
    const auto picture = withMark.getBounds();

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (changed (x, y))
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (picture.contains (x + dx, y + dy) && ! changed (x + dx, y + dy))
                            mark.contrast = std::min (mark.contrast,
                                                      contrastBetween (mark.colour, withMark.getPixelAt (x + dx, y + dy)));

    return mark;
}

juce::Image snapshotOf (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

/** The figure a test prints for each text, for the record. */
void report (const juce::String& what, const TextPixels& text)
{
    std::cout << "  contrast " << std::fixed << std::setprecision (2) << text.contrast << ":1  "
              << what << " (text " << text.colour.toDisplayString (false) << ")\n";
}

/** Expects a text to be there and to stand out, and prints its figure. */
void expectLegible (const juce::String& what, const TextPixels& text)
{
    report (what, text);
    EXPECT_GT (text.count, 10) << what << ": no text found";
    EXPECT_GE (text.contrast, minimumContrast) << what;
}

/** The ink of a text drawn alone, in font, on a clear picture. */
juce::Rectangle<int> inkOfTextAlone (const juce::String& text, const juce::Font& font)
{
    const int width = juce::roundToInt (font.getStringWidthFloat (text)) + 20;
    const int height = juce::roundToInt (font.getHeight()) + 20;
    juce::Image with (juce::Image::ARGB, width, height, true);
    const juce::Image without (juce::Image::ARGB, width, height, true);

    {
        juce::Graphics g (with);
        g.setColour (juce::Colours::black);
        g.setFont (font);
        g.drawSingleLineText (text, 10, 10 + juce::roundToInt (font.getAscent()));
    }

    return readText (with, without, with.getBounds()).ink;
}

/** Expects a button's word to be drawn whole: as wide as the word drawn alone in the
    button's font (a shortened or squeezed word is narrower), inside the button, and
    tall enough to read. */
void expectWholeWord (juce::TextButton& button, const juce::Image& withText, const juce::Image& withoutText,
                      juce::Rectangle<int> bounds)
{
    const auto word = button.getButtonText();
    const auto drawn = readText (withText, withoutText, bounds);
    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    const auto alone = inkOfTextAlone (word, font);

    std::cout << "  \"" << word << "\": drawn " << drawn.ink.getWidth() << " px wide in a " << bounds.getWidth()
              << "-px button, " << alone.getWidth() << " px alone; font " << font.getHeight() << " px at "
              << font.getHorizontalScale() << " width\n";

    EXPECT_NEAR (drawn.ink.getWidth(), alone.getWidth(), 1) << "\"" << word << "\" is not drawn whole";
    EXPECT_TRUE (bounds.reduced (1).contains (drawn.ink)) << "\"" << word << "\" runs into the button's edge";
    // The height of a capital, as in a 12-pixel font or larger.
    EXPECT_GE (alone.getHeight(), 9) << "\"" << word << "\" is drawn too small to read";
}

std::unique_ptr<HelloWorldWindow> windowOn (MidiPortService& ports)
{
    auto window = std::make_unique<HelloWorldWindow> ([&ports] { return std::make_unique<MainComponent> (ports); });
    // Away from the middle of the screen, where the pointer rests: nothing is hovered.
    window->setTopLeftPosition (0, 0);
    return window;
}

MainComponent& panelOf (HelloWorldWindow& window)
{
    return *dynamic_cast<MainComponent*> (window.getContentComponent());
}

/** The window on one input and one output, with nothing behind them. */
struct PanelOnOnePortPair
{
    PanelOnOnePortPair()
    {
        ports.addInput ("In");
        ports.addOutput ("Out", {});
        window = windowOn (ports);
        controls = PanelControls::find (panel());
    }

    MainComponent& panel() { return panelOf (*window); }

    VirtualMidiPortService ports;
    std::unique_ptr<HelloWorldWindow> window;
    PanelControls controls;
};

bool isClassic (juce::LookAndFeel& look)
{
    return dynamic_cast<ClassicLook*> (&look) != nullptr;
}

bool isClassic (juce::Component& component)
{
    return isClassic (component.getLookAndFeel());
}

/** One text of the panel: which control shows it and how to take it away. */
struct PanelText
{
    juce::String name;
    juce::Component* control;
    std::function<void()> blank;
};

std::vector<PanelText> panelTexts (const PanelControls& c)
{
    const auto blankLabel = [] (juce::Label* label) { return [label] { label->setText ({}, juce::dontSendNotification); }; };
    const auto blankList = [] (juce::ComboBox* box) { return [box] { box->setText ({}, juce::dontSendNotification); }; };
    const auto blankButton = [] (juce::TextButton* button) { return [button] { button->setButtonText ({}); }; };

    return {
        { "label \"" + c.inputLabel->getText() + "\"", c.inputLabel, blankLabel (c.inputLabel) },
        { "label \"" + c.outputLabel->getText() + "\"", c.outputLabel, blankLabel (c.outputLabel) },
        { "byte count \"" + c.status->getText() + "\"", c.status, blankLabel (c.status) },
        { "input list \"" + c.inputBox->getText() + "\"", c.inputBox, blankList (c.inputBox) },
        { "output list \"" + c.outputBox->getText() + "\"", c.outputBox, blankList (c.outputBox) },
        { "button \"" + c.execute->getButtonText() + "\"", c.execute, blankButton (c.execute) },
        { "button \"" + c.exit->getButtonText() + "\"", c.exit, blankButton (c.exit) },
        { "bar's percentage", c.bar, [bar = c.bar] { bar->setTextToDisplay ({}); } },
    };
}

/** Measures every text of a panel as it is now, one text taken away at a time. */
void expectPanelLegible (MainComponent& panel, const juce::String& state)
{
    const auto controls = PanelControls::find (panel);
    ASSERT_TRUE (controls.complete());
    std::cout << "The panel " << state << ":\n";

    for (const auto& text : panelTexts (controls))
    {
        // Where the text was: a label beside a list shrinks with its text.
        const auto bounds = text.control->getBounds();
        const auto withText = snapshotOf (panel);
        text.blank();
        expectLegible (text.name + ", " + state, readText (withText, snapshotOf (panel), bounds));
    }
}

/** A box of the program: in the classic look, its title and message and each button's
    word legible, and the words whole. */
void expectBoxLegible (juce::AlertWindow& box)
{
    const auto name = "box \"" + (box.getName().isEmpty() ? juce::String ("(untitled)") : box.getName()) + "\"";
    std::cout << "The " << name << ":\n";
    EXPECT_TRUE (isClassic (box)) << name;

    const auto withText = snapshotOf (box);
    const auto buttons = buttonsOfBox (box);
    ASSERT_FALSE (buttons.empty()) << name;

    // What lies behind the title and message: the box drawn by its look with no text.
    juce::Image behind (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (behind);
        juce::TextLayout noText;
        box.getLookAndFeel().drawAlertBox (g, box, box.getLocalBounds(), noText);
    }

    auto textArea = box.getLocalBounds();
    for (auto* button : buttons)
        textArea.setBottom (std::min (textArea.getBottom(), button->getY()));

    expectLegible (name + " title and message", readText (withText, behind, textArea.reduced (1)));

    for (auto* button : buttons)
    {
        const auto word = button->getButtonText();
        button->setButtonText ({});
        const auto withoutText = snapshotOf (box);
        button->setButtonText (word);

        expectLegible (name + " button \"" + word + "\"", readText (withText, withoutText, button->getBounds()));
        expectWholeWord (*button, withText, withoutText, button->getBounds());
    }
}

/** Has every box of the fixture read for legibility as it comes up, then closed as
    "Continue" or "OK" would close it: the last button. */
void readEveryBox (UpdaterFixture& fixture)
{
    fixture.boxes.setInspector ([] (juce::AlertWindow& box) { expectBoxLegible (box); });
    fixture.boxes.setAnswer ([] (const ShownBox& box) { return box.buttons[box.buttons.size() - 1]; });
}
}

TEST (ClassicLook, IsTheLookOfTheWindowAndThePanel)
{
    VirtualMidiPortService ports;
    auto window = windowOn (ports);
    auto& panel = panelOf (*window);

    EXPECT_TRUE (isClassic (*window));
    EXPECT_TRUE (isClassic (panel));
    EXPECT_TRUE (isClassic (juce::LookAndFeel::getDefaultLookAndFeel())) << "the look of every box";

    for (auto* child : panel.getChildren())
        EXPECT_TRUE (isClassic (*child)) << child->getName();
}

TEST (ClassicLook, PanelTextsStandOutBeforeAndAfterAnUpdate)
{
    // Ready: every control enabled, the bar empty.
    {
        UpdaterFixture fixture;
        fixture.window->setTopLeftPosition (0, 0);
        pumpFor (50);
        expectPanelLegible (fixture.panel(), "ready");
    }

    // After a whole update: the bar full, the count at its end, "Execute" and the lists
    // disabled for good. The completion box is read on the way.
    UpdaterFixture fixture;
    fixture.window->setTopLeftPosition (0, 0);
    readEveryBox (fixture);

    fixture.pressExecute();
    ASSERT_TRUE (fixture.waitForBox (30000));
    pumpFor (100); // the bar catches up with its value

    EXPECT_FALSE (fixture.controls.execute->isEnabled());
    EXPECT_EQ (fixture.controls.status->getText(), "327680/327680");
    expectPanelLegible (fixture.panel(), "after an update");
}

// Hovered and pressed, the classic face changes shade; its word must stay legible.
TEST (ClassicLook, ButtonWordsStandOutInEveryState)
{
    PanelOnOnePortPair fixture;
    auto& panel = fixture.panel();
    const auto& c = fixture.controls;

    const struct { const char* name; juce::Button::ButtonState state; bool enabled; } states[] = {
        { "normal", juce::Button::buttonNormal, true },
        { "hovered", juce::Button::buttonOver, true },
        { "pressed", juce::Button::buttonDown, true },
        { "disabled", juce::Button::buttonNormal, false },
    };

    for (auto* button : { c.execute, c.exit })
    {
        for (const auto& s : states)
        {
            button->setEnabled (s.enabled);
            button->setState (s.state);
            const auto withText = snapshotOf (panel);
            const auto word = button->getButtonText();
            button->setButtonText ({});
            const auto withoutText = snapshotOf (panel);
            button->setButtonText (word);

            expectLegible ("\"" + word + "\" " + s.name, readText (withText, withoutText, button->getBounds()));
        }

        button->setState (juce::Button::buttonNormal);
        button->setEnabled (true);
    }
}

TEST (ClassicLook, ButtonWordsAreWholeAtTheirFixedBounds)
{
    PanelOnOnePortPair fixture;
    auto& panel = fixture.panel();
    const auto& c = fixture.controls;

    for (auto* button : { c.execute, c.exit })
    {
        EXPECT_EQ (button->getHeight(), 24);
        EXPECT_EQ (button->getWidth(), 50);

        const auto withText = snapshotOf (panel);
        const auto word = button->getButtonText();
        button->setButtonText ({});
        const auto withoutText = snapshotOf (panel);
        button->setButtonText (word);

        expectWholeWord (*button, withText, withoutText, button->getBounds());
    }
}

// The percentage sits in the middle of the bar: as the bar fills, the filled part reaches
// it and passes it. The bar is the panel's own kind, colours and size.
TEST (ClassicLook, BarPercentageStandsOutOnBothPartsOfTheBar)
{
    VirtualMidiPortService ports;
    auto window = windowOn (ports);
    const auto& panelBar = *PanelControls::find (panelOf (*window)).bar;

    for (const double value : { 0.0, 0.3, 0.45, 0.5, 0.55, 0.7, 0.99, 1.0 })
    {
        double progress = value;
        juce::ProgressBar bar (progress);
        bar.setColour (juce::ProgressBar::backgroundColourId, panelBar.findColour (juce::ProgressBar::backgroundColourId));
        bar.setColour (juce::ProgressBar::foregroundColourId, panelBar.findColour (juce::ProgressBar::foregroundColourId));
        bar.setBounds (panelBar.getBounds());
        EXPECT_TRUE (isClassic (bar));

        const auto withText = snapshotOf (bar);
        bar.setTextToDisplay ({});
        const auto withoutText = snapshotOf (bar);

        // Each side of the filled end on its own: the text may take a colour for each.
        const auto filledEnd = juce::roundToInt (1.0 + value * (bar.getWidth() - 2));
        auto area = bar.getLocalBounds();
        const auto filled = area.removeFromLeft (filledEnd);
        const auto label = juce::String (juce::roundToInt (value * 100)) + "%";
        const auto onFilled = readText (withText, withoutText, filled);
        const auto onEmpty = readText (withText, withoutText, area);

        EXPECT_GT (onFilled.count + onEmpty.count, 30) << label << ": no text found";

        if (onFilled.count > 0)
        {
            report (label + " over the filled part", onFilled);
            EXPECT_GE (onFilled.contrast, minimumContrast) << label << " over the filled part";
        }

        if (onEmpty.count > 0)
        {
            report (label + " over the empty part", onEmpty);
            EXPECT_GE (onEmpty.contrast, minimumContrast) << label << " over the empty part";
        }
    }
}

// The panel sets a grey for the lists' buttons; the look must draw it: another colour
// there changes the pixels, and the grey gives neutral ones, as dark as the grey across
// the face's middle.
TEST (ClassicLook, ListsDrawTheirGreyButton)
{
    PanelOnOnePortPair fixture;
    auto& panel = fixture.panel();
    const auto& c = fixture.controls;

    for (auto* box : { c.inputBox, c.outputBox })
    {
        ASSERT_EQ (box->findColour (juce::ComboBox::buttonColourId), juce::Colours::grey);

        // The classic list's button is the square at its right end.
        const auto button = box->getBounds().removeFromRight (box->getHeight()).reduced (3);
        const auto asSet = snapshotOf (panel);
        box->setColour (juce::ComboBox::buttonColourId, juce::Colours::red);
        const auto red = snapshotOf (panel);
        box->setColour (juce::ComboBox::buttonColourId, juce::Colours::grey);

        int changed = 0, neutral = 0, nearGrey = 0;

        for (int y = button.getY(); y < button.getBottom(); ++y)
        {
            for (int x = button.getX(); x < button.getRight(); ++x)
            {
                const auto pixel = asSet.getPixelAt (x, y);
                changed += pixel != red.getPixelAt (x, y) ? 1 : 0;
                neutral += std::abs (pixel.getRed() - pixel.getBlue()) <= 3 && std::abs (pixel.getGreen() - pixel.getBlue()) <= 3 ? 1 : 0;
                nearGrey += std::abs (pixel.getBlue() - 0x80) <= 0x12 ? 1 : 0;
            }
        }

        const int all = button.getWidth() * button.getHeight();
        EXPECT_GT (changed, all / 2) << box->getName() << ": the button's colour is not drawn";
        EXPECT_EQ (neutral, all) << box->getName() << ": the button is not grey";
        // The face is lighter towards its glossy top and its foot; across its middle it is
        // the grey itself.
        EXPECT_GT (nearGrey, all / 10) << box->getName() << ": the button is not drawn in the panel's grey";
    }
}

// The list's menu as the program opens it: the chosen port highlighted, the other not.
TEST (ClassicLook, ListMenusAreLegible)
{
    VirtualMidiPortService ports;
    ports.addInput ("Q5v Emulator");
    ports.addInput ("Nothing Connected");
    ports.addOutput ("Q5v Emulator", {});
    auto window = windowOn (ports);
    auto* list = PanelControls::find (panelOf (*window)).inputBox;

    struct Menu
    {
        bool classic = false;
        juce::Image picture;
        std::vector<juce::Rectangle<int>> items;
    };

    // Opens the list's menu and takes it as soon as it shows all its items: a menu can
    // close itself on its own while the program is not the active one.
    const auto takeMenu = [&]
    {
        Menu taken;
        list->showPopup();
        pumpUntil ([&]
        {
            auto* modal = juce::ModalComponentManager::getInstance();
            auto* menu = modal->getNumModalComponents() > 0 ? modal->getModalComponent (0) : nullptr;

            if (menu == nullptr || ! menu->isShowing() || menu->getNumChildComponents() != list->getNumItems())
                return false;

            taken.classic = isClassic (*menu);
            taken.picture = snapshotOf (*menu);
            for (auto* item : menu->getChildren())
                taken.items.push_back (item->getBounds());
            return true;
        }, 5000);

        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }, 5000);
        return taken;
    };

    const auto names = ports.readInputNames();
    const auto menu = takeMenu();
    ASSERT_FALSE (menu.items.empty()) << "the list opened no menu";
    EXPECT_TRUE (menu.classic);
    const auto& withText = menu.picture;

    // The same menu with blank items: what lies behind each item's text. The chosen item
    // is chosen again, as the list counts an item chosen only while it shows its text.
    const auto chosen = list->getSelectedId();
    for (int i = 0; i < list->getNumItems(); ++i)
        list->changeItemText (list->getItemId (i), " ");
    list->setSelectedId (chosen, juce::dontSendNotification);

    const auto blank = takeMenu();
    const auto& withoutText = blank.picture;
    const auto& items = menu.items;
    ASSERT_EQ (blank.items, items) << "the blank menu is laid out differently";

    ASSERT_EQ (withText.getBounds(), withoutText.getBounds()) << "the blank menu is laid out differently";
    ASSERT_EQ ((int) items.size(), names.size());
    std::cout << "The input list's menu:\n";

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto name = "menu item \"" + names[(int) i] + "\"" + (i == 0 ? " (highlighted)" : "");
        const auto text = readText (withText, withoutText, items[i]);
        expectLegible (name, text);
        EXPECT_LT (text.count, items[i].getWidth() * items[i].getHeight() / 3) << name << ": more than its text differs";
    }
}

// Every kind of box the program shows, as it shows it: from the message thread, from the
// update thread, and the question asked when quitting during an update.
TEST (ClassicLook, BoxesAreLegible)
{
    // "Can not open device.": the message thread's box, for a port that has gone away.
    {
        UpdaterFixture fixture;
        readEveryBox (fixture);
        fixture.ports.setInputOpenable (fixture.link.inputIndex(), false);
        fixture.pressExecute();
        EXPECT_TRUE (fixture.waitForBox (5000)) << "no box for a port that cannot open";
    }

    // A device this build must not update, or, with the released image, the completion:
    // either way a box from the update thread.
    {
        FaultScript realDevice;
        realDevice.softwareRevision = { 0x31, 0x2E, 0x32, 0x30 };
        UpdaterFixture fixture (realDevice);
        readEveryBox (fixture);
        fixture.pressExecute();
        EXPECT_TRUE (fixture.waitForBox (30000)) << "no box from the update thread";
    }

    // The quit question, up while the update goes on; "Continue" lets it finish.
    FaultScript slowDevice;
    slowDevice.flashWriteMs = 40.0;
    UpdaterFixture fixture (slowDevice);
    readEveryBox (fixture);

    fixture.pressExecute();
    ASSERT_TRUE (pumpUntil ([&] { return fixture.panel().isUpdateUnderway(); }, 10000));
    fixture.controls.exit->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return fixture.boxes.boxes().size() == 2; }, 30000));
    EXPECT_EQ (fixture.boxes.boxes()[0].title, "Update running");
    EXPECT_EQ (fixture.boxes.boxes()[1].title, "");
}

// The focused button carries a mark, all around its face, that stands out from what lies
// next to it: the face, the panel around it and the button's word. On the panel's grey
// buttons, and on a face of the boxes' colour.
TEST (ClassicLook, FocusedButtonShowsAMark)
{
    // A focus mark is not text: the usual minimum for what makes a control out (WCAG 2,
    // non-text contrast).
    constexpr double markContrast = 3.0;

    PanelOnOnePortPair fixture;
    auto& panel = fixture.panel();
    const auto& c = fixture.controls;

    // Other tests' windows on the same display may take the focus at any moment: asked
    // again until it is there, and the picture taken before any event can move it.
    const auto focusOn = [] (juce::Component& control)
    {
        return pumpUntil ([&] { control.grabKeyboardFocus(); return control.hasKeyboardFocus (false); }, 10000);
    };

    const auto boxFace = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::TextButton::buttonColourId);
    const struct { const char* name; juce::Colour face; } faces[] = {
        { "the panel's grey", juce::Colours::grey },
        { "the boxes' colour", boxFace },
    };

    for (auto* button : { c.execute, c.exit })
    {
        for (const auto& face : faces)
        {
            const auto what = "\"" + button->getButtonText() + "\" on " + face.name;
            button->setColour (juce::TextButton::buttonColourId, face.face);
            ASSERT_TRUE (focusOn (*c.inputBox)) << what;
            const auto unfocused = snapshotOf (panel);
            ASSERT_TRUE (focusOn (*button)) << what;
            const auto focused = snapshotOf (panel);

            // The list keeps a frame of its own while it has the focus: only the button counts.
            const auto mark = readMark (focused, unfocused, button->getBounds());
            std::cout << "  focus mark " << mark.colour.toDisplayString (false) << ", contrast " << std::fixed
                      << std::setprecision (2) << mark.contrast << ":1 with what is next to it, " << what << "\n";

            EXPECT_GT (mark.count, 2 * (button->getWidth() + button->getHeight())) << what << ": no mark around the button";
            EXPECT_EQ (mark.ink, button->getBounds()) << what << ": the mark does not go all around the face";
            EXPECT_GE (mark.contrast, markContrast) << what;
        }

        button->setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
    }
}

namespace
{
/** One of the program's boxes, made as the program makes it. */
struct BoxKind
{
    const char* title;
    const char* message;
    juce::MessageBoxIconType icon;
    juce::StringArray buttons;
};

std::unique_ptr<juce::AlertWindow> makeBox (juce::LookAndFeel& look, const BoxKind& kind)
{
    return std::unique_ptr<juce::AlertWindow> (look.createAlertWindow (kind.title, kind.message, kind.buttons[0],
                                                                       kind.buttons[1], {}, kind.icon,
                                                                       kind.buttons.size(), nullptr));
}

/** The area the box lays its text out in, as it paints: its label for screen readers
    covers it. */
juce::Rectangle<int> textAreaOf (juce::AlertWindow& box)
{
    if (auto* label = textLabelOfBox (box))
        return label->getBounds();

    ADD_FAILURE() << "the box has no text area";
    return box.getLocalBounds();
}

/** The box drawn by its look as it paints itself, but without its text: the background,
    the icon and the outline. */
juce::Image boxWithoutText (juce::AlertWindow& box)
{
    juce::Image picture (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    juce::Graphics g (picture);
    juce::TextLayout noText;
    box.getLookAndFeel().drawAlertBox (g, box, textAreaOf (box), noText);
    return picture;
}

/** Where the box's title and message are drawn: what its snapshot adds to it drawn
    without text, above its buttons. */
juce::Rectangle<int> textInkOf (juce::AlertWindow& box)
{
    auto above = box.getLocalBounds().reduced (1);

    for (auto* button : buttonsOfBox (box))
        above.setBottom (std::min (above.getBottom(), button->getY()));

    return readText (snapshotOf (box), boxWithoutText (box), above).ink;
}
}

// The large icon of every box lies whole inside it, clear of its text and its buttons,
// and the text stays where the classic look puts it.
TEST (ClassicLook, BoxIconsAreWholeAndTheTextStays)
{
    const BoxKind kinds[] = {
        { "ERROR", "Time out error. 1-(-1)", juce::MessageBoxIconType::WarningIcon, { "OK" } },
        { "", "Version update completed!", juce::MessageBoxIconType::InfoIcon, { "OK" } },
        { "Update running",
          "An update is running. Quitting now leaves the device in update mode with part of its firmware written. "
          "Quit anyway?",
          juce::MessageBoxIconType::WarningIcon, { "Quit", "Continue" } },
    };

    // The program's look is everyone's default while its window is open.
    VirtualMidiPortService ports;
    const auto window = windowOn (ports);
    juce::LookAndFeel_V2 classic;

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.message);
        auto box = makeBox (juce::LookAndFeel::getDefaultLookAndFeel(), kind);
        ASSERT_TRUE (isClassic (*box));

        // The icon: whatever is not the box's background, inside its one-pixel outline.
        const auto picture = boxWithoutText (*box);
        const auto background = box->findColour (juce::AlertWindow::backgroundColourId);
        const auto inside = box->getLocalBounds().reduced (1);
        juce::Rectangle<int> icon;
        int iconPixels = 0;

        for (int y = inside.getY(); y < inside.getBottom(); ++y)
            for (int x = inside.getX(); x < inside.getRight(); ++x)
                if (picture.getPixelAt (x, y) != background)
                    icon = iconPixels++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : icon.getUnion ({ x, y, 1, 1 });

        const auto text = textInkOf (*box);
        int buttonsTop = box->getHeight();
        for (auto* button : buttonsOfBox (*box))
            buttonsTop = std::min (buttonsTop, button->getY());

        std::cout << "  icon at " << icon.toString() << " in a " << box->getWidth() << " x " << box->getHeight()
                  << " box; text from x " << text.getX() << ", buttons from y " << buttonsTop << "\n";

        EXPECT_GT (iconPixels, 1000) << "no icon drawn";
        // Cut off at an edge, the icon would reach it.
        EXPECT_TRUE (inside.reduced (4).contains (icon)) << "the icon " << icon.toString() << " is cut off by the box's edge";
        EXPECT_LT (icon.getRight(), text.getX()) << "the icon runs into the text";
        EXPECT_LT (icon.getBottom(), buttonsTop) << "the icon runs into the buttons";

        // The same box in the toolkit's own classic look: its text is in the same place.
        auto classicBox = makeBox (classic, kind);
        classicBox->setLookAndFeel (&classic);
        EXPECT_EQ (classicBox->getBounds(), box->getBounds()) << "the box has another size";
        EXPECT_EQ (textInkOf (*classicBox), text) << "the text has moved";
        classicBox->setLookAndFeel (nullptr);
    }
}
