// SPDX-License-Identifier: GPL-3.0-or-later
// The performance figures of the updater, printed as rows of one Markdown table.
//   q5v_bench [--din] [Google Benchmark options]
// Needs a display for the window (scripts/bench starts a virtual one).
#include "CodecBenchmarks.h"
#include "UpdateBenchmarks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <thread>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

/** Removes flag from the arguments, so that Google Benchmark does not see it; true if it was there. */
bool takeFlag (int& argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], flag) != 0)
            continue;

        for (int j = i; j + 1 < argc; ++j)
            argv[j] = argv[j + 1];

        --argc;
        return true;
    }

    return false;
}
}

int main (int argc, char** argv)
{
    const bool withDinPacing = takeFlag (argc, argv, "--din");
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 2;

    // As in the test main: JUCE installs its X error handlers only in what it takes for
    // an application. The factory is never called.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    const juce::ScopedJuceInitialiser_GUI juce;

    // The figures are taken on a thread of their own, so that this one, the message thread,
    // can run the program's own loop meanwhile, woken by each event.
    int status = 0;
    std::thread benchmarks ([&]
    {
        ResultTable table;
        std::cerr << "Timing the codec, the CRC and packet building...\n";
        const auto codec = addCodecResults (table);
        std::cerr << "Timing complete updates through the panel...\n";
        addUpdateResults (table, codec);

        if (withDinPacing)
        {
            std::cerr << "Timing an update at DIN speed (about two minutes)...\n";
            addDinPacingResult (table);
        }

        table.print (std::cout);
        status = table.anyFailed() ? 1 : 0;
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    benchmarks.join();
    return status;
}
