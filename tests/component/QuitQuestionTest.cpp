// SPDX-License-Identifier: GPL-3.0-or-later
// Quitting while an update runs: Exit and the window's close ask first, the update goes
// on under the question, and nothing else ever asks.
#include "../support/DeviceAnswers.h"
#include "../support/UpdaterFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
const juce::String questionTitle = "Update running";
const juce::String question = "An update is running. Quitting now leaves the device in update mode with part of its "
                              "firmware written. Quit anyway?";
const juce::String completed = "Version update completed!";

// 80 packets of 40 ms each: the transfer lasts over 3 s, time enough to ask in its middle.
FaultScript slowDevice()
{
    FaultScript script;
    script.flashWriteMs = 40.0;
    return script;
}

FaultScript refusing (DeviceStep step)
{
    FaultScript script;
    script.faults.push_back ({ step, -1, { code (0x0B) } });
    return script;
}

// The window's two ways to quit. The close button, Alt+F4 (its shortcut) and a window
// manager's close all end in closeButtonPressed. Both arrive as events, like a click.
enum class Route { exitButton, closeButton };

const char* nameOf (Route route) { return route == Route::exitButton ? "Exit" : "close button"; }

void requestQuit (UpdaterFixture& fixture, Route route)
{
    if (route == Route::exitButton)
        fixture.controls.exit->triggerClick();
    else
        juce::MessageManager::callAsync ([window = fixture.window.get()] { window->closeButtonPressed(); });
}

bool isQuestion (const ShownBox& box) { return box.title == questionTitle; }

bool hasShown (const UpdaterFixture& fixture, const juce::String& message)
{
    const auto& boxes = fixture.boxes.boxes();
    return std::any_of (boxes.begin(), boxes.end(), [&] (const ShownBox& box) { return box.message == message; });
}

int questionsIn (const std::vector<ShownBox>& boxes)
{
    return (int) std::count_if (boxes.begin(), boxes.end(), isQuestion);
}

bool quitRequested() { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

// Pumps until the transfer is under way: the device has acknowledged a packet or more.
bool waitForTransfer (UpdaterFixture& fixture)
{
    return pumpUntil ([&] { return fixture.controls.progress() > 0.0; }, 20000);
}

double now() { return juce::Time::getMillisecondCounterHiRes(); }
}

// "Continue" leaves the update alone: it ends as if nobody had asked, every packet sent
// once and the device's flash equal to the image, and the program goes on.
TEST (QuitQuestion, ContinueLeavesTheUpdateUndisturbed)
{
    const struct
    {
        Route route;
        bool holdUntilCompleted;   // the question stays up until the update has ended under it
    } cases[] = {
        { Route::exitButton, false },
        { Route::closeButton, false },
        { Route::exitButton, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << nameOf (c.route) << (c.holdUntilCompleted ? ", answered after the end" : ""));

        UpdaterFixture fixture (slowDevice());
        auto& device = fixture.link.device();
        juce::String labelWhenAsked, labelWhenAnswered;
        bool underwayWhenAsked = false;
        const auto deadline = now() + 60000.0;

        fixture.boxes.setAnswer ([&] (const ShownBox& box) -> juce::String
        {
            if (! isQuestion (box))
                return ModalBoxCatcher::firstButton (box);

            if (labelWhenAsked.isEmpty())
            {
                labelWhenAsked = fixture.controls.status->getText();
                underwayWhenAsked = fixture.panel().isUpdateUnderway();
            }

            if (c.holdUntilCompleted && ! hasShown (fixture, completed) && now() < deadline)
                return {};

            labelWhenAnswered = fixture.controls.status->getText();
            return "Continue";
        });

        fixture.pressExecute();
        ASSERT_TRUE (waitForTransfer (fixture));
        requestQuit (fixture, c.route);
        ASSERT_TRUE (pumpUntil ([&] { return hasShown (fixture, completed) && questionsIn (fixture.boxes.boxes()) > 0; }, 60000));
        ASSERT_TRUE (pumpUntil ([&] { return ! fixture.panel().isThreadRunning(); }, 5000));

        const auto& boxes = fixture.boxes.boxes();
        ASSERT_EQ (boxes.size(), 2u) << "the question and the completion box, nothing else";
        const auto& asked = boxes[c.holdUntilCompleted ? 1 : 0];
        const auto& ended = boxes[c.holdUntilCompleted ? 0 : 1];

        EXPECT_EQ (asked.title, questionTitle);
        EXPECT_EQ (asked.message, question);
        EXPECT_EQ (asked.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (asked.buttons, juce::StringArray ("Quit", "Continue"));
        // "Continue" is the default: Return and Escape press it, it takes the focus, and
        // "Quit" is reached only by a click or its own letter.
        EXPECT_EQ (asked.returnKeyButton, "Continue");
        EXPECT_EQ (asked.escapeKeyButton, "Continue");
        EXPECT_EQ (asked.letterKeys, juce::StringArray ("q", "c"));
        EXPECT_EQ (asked.focusable, juce::StringArray ("Continue"));
        EXPECT_EQ (asked.firstFocused, "Continue");
        EXPECT_EQ (ended.message, completed);

        EXPECT_TRUE (underwayWhenAsked);
        EXPECT_NE (labelWhenAsked, "0/327680") << "asked only once the transfer ran";
        EXPECT_NE (labelWhenAsked, "327680/327680") << "asked before the transfer ended";

        if (c.holdUntilCompleted)
        {
            // The label kept moving while the box was up.
            EXPECT_EQ (labelWhenAnswered, "327680/327680");
        }

        EXPECT_TRUE (device.flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));
        EXPECT_TRUE (device.processedReceived());
        EXPECT_EQ (device.packets().size(), 80u) << "no packet lost or sent twice";
        EXPECT_EQ (device.packetsAccepted(), 80);
        EXPECT_EQ (fixture.controls.status->getText(), "327680/327680");
        EXPECT_FALSE (fixture.panel().isUpdateUnderway());
        EXPECT_TRUE (fixture.windowOpen());
        EXPECT_FALSE (quitRequested());
    }
}

// A window manager can still send the blocked main window its close while the question
// is up (from a taskbar, say): that is the same request, not a second question.
TEST (QuitQuestion, CloseWhileAskingKeepsTheOneQuestion)
{
    UpdaterFixture fixture (slowDevice());
    int closesHandled = 0;
    bool closeSent = false;
    const auto deadline = now() + 10000.0;

    fixture.boxes.setAnswer ([&] (const ShownBox& box) -> juce::String
    {
        if (! isQuestion (box))
            return ModalBoxCatcher::firstButton (box);

        if (! closeSent)
        {
            closeSent = true;
            juce::MessageManager::callAsync ([&]
            {
                fixture.window->userTriedToCloseWindow();
                ++closesHandled;
            });
        }

        return closesHandled > 0 || now() > deadline ? "Continue" : juce::String();
    });

    fixture.pressExecute();
    ASSERT_TRUE (waitForTransfer (fixture));
    requestQuit (fixture, Route::exitButton);
    ASSERT_TRUE (pumpUntil ([&] { return hasShown (fixture, completed); }, 60000));

    EXPECT_EQ (closesHandled, 1) << "the second close came back at once";
    EXPECT_EQ (questionsIn (fixture.boxes.boxes()), 1);
    EXPECT_TRUE (fixture.link.device().flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));
    EXPECT_FALSE (quitRequested());
}

namespace
{
// When the quit is requested, relative to the update.
enum class Moment { beforeExecute, identifying, transferring, afterTheEnd };

struct QuitRow
{
    const char* name;
    FaultScript script;
    Moment moment;
    Route route;
    int boxes;                      // shown between the request and the quit: the question or none
    juce::String endBox = {};       // for afterTheEnd: the box the update ended with
};

std::vector<QuitRow> quitRows()
{
    return {
        { "BeforeExecute", {}, Moment::beforeExecute, Route::exitButton, 0 },
        { "IdentifyingWithExit", silentDevice(), Moment::identifying, Route::exitButton, 0 },
        { "IdentifyingWithClose", silentDevice(), Moment::identifying, Route::closeButton, 0 },
        { "TransferringWithExit", slowDevice(), Moment::transferring, Route::exitButton, 1 },
        { "TransferringWithClose", slowDevice(), Moment::transferring, Route::closeButton, 1 },
        { "AfterCompletionWithExit", {}, Moment::afterTheEnd, Route::exitButton, 0, completed },
        { "AfterCompletionWithClose", {}, Moment::afterTheEnd, Route::closeButton, 0, completed },
        { "AfterRefusedVersionUp", refusing (DeviceStep::VersionUp), Moment::afterTheEnd, Route::exitButton, 0,
          "Time out error. 2-(2)" },
        { "AfterRefusedFinalRequest", refusing (DeviceStep::Processed), Moment::afterTheEnd, Route::closeButton, 0,
          "Time out error. 4-(2)" },
    };
}

// Runs in a process of its own: a quit stops the message loop of the process for good.
// Reports on stderr what happened and ends the process.
[[noreturn]] void quitAndReport (const QuitRow& row)
{
    UpdaterFixture fixture (row.script);
    fixture.boxes.setAnswer ([] (const ShownBox& box) { return isQuestion (box) ? juce::String ("Quit") : box.buttons[0]; });
    bool ready = true;

    switch (row.moment)
    {
        case Moment::beforeExecute:
            pumpFor (50);
            break;
        case Moment::identifying:
            fixture.pressExecute();
            ready = pumpUntil ([&] { return fixture.link.device().seen().size() == 1; }, 10000);
            break;
        case Moment::transferring:
            fixture.pressExecute();
            ready = waitForTransfer (fixture);
            break;
        case Moment::afterTheEnd:
            fixture.pressExecute();
            ready = pumpUntil ([&] { return hasShown (fixture, row.endBox) && ! fixture.panel().isThreadRunning(); }, 60000);
            break;
    }

    const auto boxesBefore = fixture.boxes.boxes().size();
    const bool underway = fixture.panel().isUpdateUnderway();
    requestQuit (fixture, row.route);
    const bool quit = pumpUntil (quitRequested, 20000);

    std::fprintf (stderr, "ready: %s, underway: %s, boxes: %d, quit requested: %s\n",
                  ready ? "yes" : "no", underway ? "yes" : "no",
                  (int) (fixture.boxes.boxes().size() - boxesBefore), quit ? "yes" : "no");
    std::fflush (stderr);
    std::_Exit (0);
}

void PrintTo (const QuitRow& row, std::ostream* out) { *out << row.name; }

class QuitQuestionByMoment : public ::testing::TestWithParam<QuitRow> {};
}

// The request always quits; only during the transfer is the user asked first (and here
// answers "Quit").
TEST_P (QuitQuestionByMoment, QuitsAskingOnlyDuringTheUpdate)
{
    // A fresh process, not a fork of this one with its threads and display connection.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    const auto& row = GetParam();

    const auto expected = std::string ("ready: yes, underway: ") + (row.moment == Moment::transferring ? "yes" : "no")
                          + ", boxes: " + std::to_string (row.boxes) + ", quit requested: yes";
    EXPECT_EXIT (quitAndReport (row), ::testing::ExitedWithCode (0), expected);
}

namespace
{
std::string rowName (const ::testing::TestParamInfo<QuitRow>& row) { return row.param.name; }
}

INSTANTIATE_TEST_SUITE_P (Rows, QuitQuestionByMoment, ::testing::ValuesIn (quitRows()), rowName);
