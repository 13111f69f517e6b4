// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainComponent.h"

#include "PanelLayout.h"
#include "QuitQuestion.h"

#include "../midi/SystemMidiPortService.h"

#include <memory>

namespace
{
constexpr int firstItemId = 1;

void place (juce::Component& control, PanelBounds bounds)
{
    control.setBounds (bounds.x, bounds.y, bounds.width, bounds.height);
}
}

MainComponent::MainComponent()
    : MainComponent (std::make_unique<SystemMidiPortService>(), nullptr)
{
}

MainComponent::MainComponent (MidiPortService& portsToUse)
    : MainComponent (nullptr, &portsToUse)
{
}

MainComponent::MainComponent (std::unique_ptr<MidiPortService> ownedPortsToUse, MidiPortService* portsToUse)
    : juce::Thread ("SysExThread"),
      ownedPorts (std::move (ownedPortsToUse)),
      ports (portsToUse != nullptr ? *portsToUse : *ownedPorts)
{
    engine = std::make_unique<UpdateEngine> (static_cast<UpdateObserver&> (*this));
    updatePorts = std::make_unique<UpdatePorts> (*engine);

    // The lists are read once: the items are the ports, by their place in the list.
    const auto inputDeviceNames = ports.readInputNames();
    inputDeviceBox = std::make_unique<juce::ComboBox> ("Input Device");
    fillDeviceBox (*inputDeviceBox, inputDeviceLabel, "Input Device:", inputDeviceNames);

    const auto outputDeviceNames = ports.readOutputNames();
    outputDeviceBox = std::make_unique<juce::ComboBox> ("Output Device");
    fillDeviceBox (*outputDeviceBox, outputDeviceLabel, "Output Device:", outputDeviceNames);

    executeButton = std::make_unique<juce::TextButton> ("Execute", juce::String());
    addAndMakeVisible (*executeButton);
    executeButton->addListener (this);

    // The lists are read once: without a port on either side no update can ever run.
    if (outputDeviceNames.isEmpty() || inputDeviceNames.isEmpty())
        executeButton->setEnabled (false);

    executeButton->setColour (juce::TextButton::buttonColourId, juce::Colours::grey);

    exitButton = std::make_unique<juce::TextButton> ("Exit", juce::String());
    addAndMakeVisible (*exitButton);
    exitButton->addListener (this);
    exitButton->setColour (juce::TextButton::buttonColourId, juce::Colours::grey);

    progress = 0.0;
    progressBar = std::make_unique<juce::ProgressBar> (progress);
    addAndMakeVisible (*progressBar);
    progressBar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::silver);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, juce::Colours::blue);

    statusLabel = std::make_unique<juce::Label> (juce::String(), juce::String::formatted ("0/%d", engine->getImageSize()));
    addAndMakeVisible (*statusLabel);

    setSize (PanelLayout::panel.width, PanelLayout::panel.height);
}

void MainComponent::fillDeviceBox (juce::ComboBox& box, std::unique_ptr<juce::Label>& label,
                                   const juce::String& labelText, const juce::StringArray& names)
{
    addAndMakeVisible (box);
    // The toolkit announces a list by the text it shows, so its name goes in the
    // description: a screen reader then says which list holds that port.
    box.setDescription (box.getName());

    label = std::make_unique<juce::Label> (juce::String(), labelText);
    label->attachToComponent (&box, true);

    // Item ids are 1-based positions, so the selected index is the port's list index.
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + firstItemId);

    box.setSelectedId (firstItemId);
    box.addListener (this);
    box.setColour (juce::ComboBox::buttonColourId, juce::Colours::grey);
}

MainComponent::~MainComponent()
{
    // The thread first: nothing else may touch the panel while it is taken apart.
    if (isThreadRunning())
        stopThread (2000);

    // Then the ports: after stop() no reply handler runs.
    updatePorts->close();

    inputDeviceLabel.reset();
    outputDeviceLabel.reset();
    inputDeviceBox.reset();
    outputDeviceBox.reset();
    executeButton.reset();
    exitButton.reset();
    progressBar.reset();
    statusLabel.reset();

    updatePorts.reset();
    engine.reset();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::lightgrey);
}

void MainComponent::resized()
{
    place (*inputDeviceBox, PanelLayout::inputList);
    place (*outputDeviceBox, PanelLayout::outputList);
    place (*executeButton, PanelLayout::execute);
    place (*exitButton, PanelLayout::exit);
    place (*progressBar, PanelLayout::bar);
    place (*statusLabel, PanelLayout::status);
}

void MainComponent::comboBoxChanged (juce::ComboBox*)
{
    // The choice takes effect only when "Execute" is pressed.
    repaint();
}

void MainComponent::buttonClicked (juce::Button* button)
{
    if (button == exitButton.get())
        quitUnlessUserContinues();
    else if (button == executeButton.get())
        executeUpdate();
}

void MainComponent::quitUnlessUserContinues()
{
    // The update goes on while the question is up; it may even end before the answer.
    if (! isUpdateUnderway() || AskToQuitDuringUpdate())
        juce::JUCEApplication::quit();
}

void MainComponent::executeUpdate()
{
    if (! updatePorts->open (ports, inputDeviceBox->getSelectedItemIndex(), outputDeviceBox->getSelectedItemIndex(), *this))
    {
        showCanNotOpenDevice();
        return;
    }

    executeButton->setEnabled (false);
    inputDeviceBox->setEnabled (false);
    outputDeviceBox->setEnabled (false);

    startThread();
}

void MainComponent::showCanNotOpenDevice()
{
    juce::AlertWindow::showMessageBox (juce::MessageBoxIconType::WarningIcon,
                                       "ERROR", "Can not open device.", "OK", nullptr);
}

void MainComponent::run()
{
    engine->run (updatePorts->output(), [this] { return threadShouldExit(); });
}

void MainComponent::handleIncomingMidiMessage (MidiInputPort* source, const juce::MidiMessage& message)
{
    engine->handleIncomingMidiMessage (source, message);
}

void MainComponent::handleMessagesLost (MidiInputPort* source)
{
    engine->handleMessagesLost (source);
}

void MainComponent::packetAccepted (int sentBytes, int imageSize)
{
    // Gives up instead of waiting when the panel is being destroyed: then the message
    // thread is inside stopThread and could never grant the lock.
    const juce::MessageManagerLock lock (this);

    if (! lock.lockWasGained())
        return;

    progress = static_cast<double> (sentBytes) / static_cast<double> (imageSize);
    statusLabel->setText (juce::String::formatted ("%d/%d", sentBytes, imageSize), juce::sendNotification);
}

void MainComponent::updateEnded (const UpdateOutcome& outcome)
{
    // A stopped update shows nothing, nor does one that ends as the panel goes away.
    if (outcome.kind == UpdateOutcome::Kind::Stopped || threadShouldExit())
        return;

    // Whatever the question asked during the update is answered now: the update is over.
    // On the message thread, and waited for, not under the message manager's lock: on
    // Windows hiding a window from another thread waits for the message thread, which the
    // lock would hold. Given up, with no box, when the panel is being destroyed: the
    // message thread is then inside stopThread.
    auto takenDown = std::make_shared<juce::WaitableEvent>();
    juce::MessageManager::callAsync ([takenDown]
    {
        TakeDownQuitQuestion();
        takenDown->signal();
    });

    while (! takenDown->wait (10))
        if (threadShouldExit())
            return;

    const auto icon = outcome.isFailure() ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon;
    juce::AlertWindow::showMessageBox (icon, outcome.title(), outcome.message(), "OK", nullptr);
}
