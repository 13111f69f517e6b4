// SPDX-License-Identifier: GPL-3.0-or-later
// Quitting while an update runs: Exit, the window's close, the system's quit request and
// the signals of a terminal (Ctrl-C, SIGTERM) ask first, the update goes on under the
// question, a closed terminal (SIGHUP) does not even ask, the question ends with the
// update, and nothing else ever asks.
#include "../support/DeviceAnswers.h"
#include "../support/UpdaterFixture.h"

#include "../../app/QuitSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// The ways to ask the program to quit. The close button, Alt+F4 (its shortcut) and a
// window manager's close all end in closeButtonPressed; the system's request (the end of a
// desktop session) in the application's systemRequestedQuit, which hands it to the window.
// Each arrives as an event, like a click. The signals come as from another process, and
// are answered only where a QuitSignals is listening (POSIX).
enum class Route { exitButton, closeButton, systemRequest, interrupt, terminate, hangup };

const char* nameOf (Route route)
{
    switch (route)
    {
        case Route::exitButton:    return "Exit";
        case Route::closeButton:   return "close button";
        case Route::systemRequest: return "the system's quit request";
        case Route::interrupt:     return "SIGINT";
        case Route::terminate:     return "SIGTERM";
        case Route::hangup:        return "SIGHUP";
    }

    return "?";
}

void requestQuit (UpdaterFixture& fixture, Route route)
{
    auto* window = fixture.window.get();

    switch (route)
    {
        case Route::exitButton:    fixture.controls.exit->triggerClick(); break;
        case Route::closeButton:   juce::MessageManager::callAsync ([window] { window->closeButtonPressed(); }); break;
        case Route::systemRequest: juce::MessageManager::callAsync ([window] { window->quitAsTheSystemAsks(); }); break;
       #if ! JUCE_WINDOWS
        case Route::interrupt:     std::raise (SIGINT); break;
        case Route::terminate:     std::raise (SIGTERM); break;
        case Route::hangup:        std::raise (SIGHUP); break;
       #else
        case Route::interrupt:
        case Route::terminate:
        case Route::hangup:        ADD_FAILURE() << "Windows sends a windowed program no signals"; break;
       #endif
    }
}

// The routes every platform has, and with them, where there are signals, the signals that
// ask as Exit does.
std::vector<Route> askingRoutes()
{
    return {
        Route::exitButton, Route::closeButton, Route::systemRequest,
       #if ! JUCE_WINDOWS
        Route::interrupt, Route::terminate,
       #endif
    };
}

#if ! JUCE_WINDOWS
const std::string hangupLine = "q5v-updater: the terminal has closed (SIGHUP); the update goes on\n";

int occurrences (const std::string& text, const std::string& part)
{
    int count = 0;

    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + part.size()))
        ++count;

    return count;
}
#endif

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
    for (const auto route : askingRoutes())
    {
        SCOPED_TRACE (nameOf (route));

        UpdaterFixture fixture (slowDevice());
        const QuitSignals signals (*fixture.window, "q5v-updater");
        auto& device = fixture.link.device();
        juce::String labelWhenAsked;
        bool underwayWhenAsked = false;

        fixture.boxes.setAnswer ([&] (const ShownBox& box) -> juce::String
        {
            if (! isQuestion (box))
                return ModalBoxCatcher::firstButton (box);

            labelWhenAsked = fixture.controls.status->getText();
            underwayWhenAsked = fixture.panel().isUpdateUnderway();
            return "Continue";
        });

        fixture.pressExecute();
        ASSERT_TRUE (waitForTransfer (fixture));
        requestQuit (fixture, route);
        ASSERT_TRUE (pumpUntil ([&] { return hasShown (fixture, completed) && questionsIn (fixture.boxes.boxes()) > 0; }, 60000));
        ASSERT_TRUE (pumpUntil ([&] { return ! fixture.panel().isThreadRunning(); }, 5000));

        const auto& boxes = fixture.boxes.boxes();
        ASSERT_EQ (boxes.size(), 2u) << "the question and the completion box, nothing else";
        const auto& asked = boxes[0];
        const auto& ended = boxes[1];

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

// Left unanswered, the question ends with the update: it is taken down, as if "Continue"
// had been pressed, before the box that tells the outcome appears, and nothing of it stays
// behind once that box is dismissed. Whatever the outcome, it no longer protects anything.
TEST (QuitQuestion, TheUpdatesEndTakesTheQuestionDown)
{
    const struct
    {
        const char* name;
        FaultScript script;
        juce::String endBox;
    } cases[] = {
        { "completed", slowDevice(), completed },
        { "refused end", [] { auto script = refusing (DeviceStep::Processed); script.flashWriteMs = 40.0; return script; }(),
          "Time out error. 4-(2)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        UpdaterFixture fixture (c.script);
        bool questionSeen = false;
        int questionsUnderTheEndBox = -1;

        fixture.boxes.setAnswer ([&] (const ShownBox& box) -> juce::String
        {
            if (isQuestion (box))
            {
                questionSeen = true;
                // Nobody answers it, unless it outlives the outcome: then the user would,
                // and so does the test, which would otherwise wait inside it for ever.
                return hasShown (fixture, c.endBox) ? juce::String ("Continue") : juce::String();
            }

            if (questionsUnderTheEndBox < 0)
            {
                questionsUnderTheEndBox = 0;

                for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
                    if (auto* shown = juce::Desktop::getInstance().getComponent (i);
                        shown->getName() == questionTitle && shown->isVisible())
                        ++questionsUnderTheEndBox;
            }

            return ModalBoxCatcher::firstButton (box);
        });

        fixture.pressExecute();
        ASSERT_TRUE (waitForTransfer (fixture));
        requestQuit (fixture, Route::exitButton);
        ASSERT_TRUE (pumpUntil ([&] { return questionSeen; }, 10000)) << "no question";
        ASSERT_TRUE (pumpUntil ([&] { return hasShown (fixture, c.endBox) && ! fixture.panel().isThreadRunning(); }, 60000));
        // Then the question's own loop ends: nothing is modal any more, and nothing quits.
        ASSERT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                                10000));
        pumpFor (50);

        EXPECT_EQ (questionsUnderTheEndBox, 0) << "the question was still on screen when the outcome showed";
        ASSERT_EQ (fixture.boxes.boxes().size(), 1u) << "only the outcome's box was ever answered";
        EXPECT_EQ (fixture.boxes.boxes()[0].message, c.endBox);
        EXPECT_FALSE (quitRequested()) << "taking the question down answered it Quit";
        EXPECT_TRUE (fixture.windowOpen());
    }
}

#if ! JUCE_WINDOWS
// A closed terminal asks nothing of the window during an update, since nobody is left
// there to have asked: one line on stderr, however often the hangup comes, no question,
// and the update completes.
TEST (QuitQuestion, HangupDuringTheUpdateOnlySaysSo)
{
    UpdaterFixture fixture (slowDevice());
    const QuitSignals signals (*fixture.window, "q5v-updater");

    fixture.pressExecute();
    ASSERT_TRUE (waitForTransfer (fixture));
    ::testing::internal::CaptureStderr();
    // The two a dropped session often brings: one from the shell, one from the kernel.
    requestQuit (fixture, Route::hangup);
    pumpFor (50);
    requestQuit (fixture, Route::hangup);
    const bool ended = pumpUntil ([&] { return hasShown (fixture, completed) && ! fixture.panel().isThreadRunning(); },
                                  60000);
    const auto said = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE (ended) << "the update did not complete";
    EXPECT_EQ (occurrences (said, hangupLine), 1) << said;
    EXPECT_EQ (questionsIn (fixture.boxes.boxes()), 0);
    EXPECT_TRUE (fixture.link.device().flashEquals (DeviceFirmData::orbekap_bin, DeviceFirmData::romDataSize));
    EXPECT_EQ (fixture.link.device().packets().size(), 80u);
    EXPECT_FALSE (quitRequested());
}
#endif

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
        { "BeforeExecuteWithSystemRequest", {}, Moment::beforeExecute, Route::systemRequest, 0 },
        { "TransferringWithSystemRequest", slowDevice(), Moment::transferring, Route::systemRequest, 1 },
        { "AfterCompletionWithSystemRequest", {}, Moment::afterTheEnd, Route::systemRequest, 0, completed },
       #if ! JUCE_WINDOWS
        // The signals of a terminal, from the outside: all three quit at once before and
        // after the update; during it Ctrl-C and SIGTERM ask (and here are answered Quit).
        { "BeforeExecuteWithSigint", {}, Moment::beforeExecute, Route::interrupt, 0 },
        { "BeforeExecuteWithSigterm", {}, Moment::beforeExecute, Route::terminate, 0 },
        { "BeforeExecuteWithSighup", {}, Moment::beforeExecute, Route::hangup, 0 },
        { "IdentifyingWithSigint", silentDevice(), Moment::identifying, Route::interrupt, 0 },
        { "TransferringWithSigint", slowDevice(), Moment::transferring, Route::interrupt, 1 },
        { "TransferringWithSigterm", slowDevice(), Moment::transferring, Route::terminate, 1 },
        { "AfterCompletionWithSigint", {}, Moment::afterTheEnd, Route::interrupt, 0, completed },
        { "AfterCompletionWithSigterm", {}, Moment::afterTheEnd, Route::terminate, 0, completed },
        { "AfterRefusedVersionUpWithSighup", refusing (DeviceStep::VersionUp), Moment::afterTheEnd, Route::hangup, 0,
          "Time out error. 2-(2)" },
       #endif
    };
}

// Runs in a process of its own: a quit stops the message loop of the process for good.
// Reports on stderr what happened and ends the process.
[[noreturn]] void quitAndReport (const QuitRow& row)
{
    UpdaterFixture fixture (row.script);
    const QuitSignals signals (*fixture.window, "q5v-updater");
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
// answers "Quit"). A signal's row fails with the process killed by it, where nothing
// answers it.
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
