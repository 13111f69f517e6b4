#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What a message box showed. */
struct ShownBox
{
    juce::String title;
    juce::String message;
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
    juce::StringArray buttons;
};

/** Reads and dismisses every modal AlertWindow, as a user pressing its first button.
    A synchronous box runs a modal loop of its own, so the check has to be a timer
    that fires inside that loop; a check between dispatch-loop calls would never run
    while the box is up. Message thread only. */
class ModalBoxCatcher final : private juce::Timer
{
public:
    ModalBoxCatcher() { startTimer (5); }
    ~ModalBoxCatcher() override { stopTimer(); }

    const std::vector<ShownBox>& boxes() const noexcept { return shown; }

    /** Leaves boxes up instead of dismissing them, until set back. */
    void setDismissing (bool shouldDismiss) noexcept { dismissing = shouldDismiss; }

private:
    void timerCallback() override
    {
        auto* modal = juce::ModalComponentManager::getInstance();

        for (int i = modal->getNumModalComponents(); --i >= 0;)
        {
            auto* box = dynamic_cast<juce::AlertWindow*> (modal->getModalComponent (i));

            if (box == nullptr || ! dismissing)
                continue;

            shown.push_back (read (*box));
            box->exitModalState (1);
        }
    }

    static ShownBox read (juce::AlertWindow& box)
    {
        ShownBox result;
        result.title = box.getName();
        result.icon = box.getAlertType();

        for (auto* child : box.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                result.message = messageOf (result.title, label->getText());
            else if (auto* button = dynamic_cast<juce::TextButton*> (child))
                result.buttons.add (button->getButtonText());
        }

        return result;
    }

    // The box's accessible label reads its title, ". " and then its message.
    static juce::String messageOf (const juce::String& title, const juce::String& accessibleText)
    {
        const auto prefix = title + ". ";
        return accessibleText.startsWith (prefix) ? accessibleText.substring (prefix.length()) : accessibleText;
    }

    std::vector<ShownBox> shown;
    bool dismissing = true;
};
