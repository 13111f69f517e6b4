// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

/** The rows of the performance table: what was measured, the figure, and where a goal
    exists, the goal and whether this run met it. Printed as Markdown table rows, which
    scripts/bench puts under its header together with the rows it measures itself. */
class ResultTable
{
public:
    void addFigure (std::string measure, std::string result)
    {
        rows.push_back ({ std::move (measure), std::move (result), "", "" });
    }

    void addAgainstGoal (std::string measure, std::string result, std::string goal, bool met)
    {
        rows.push_back ({ std::move (measure), std::move (result), std::move (goal), met ? "yes" : "**no**" });
    }

    /** A measurement that could not be taken, e.g. because the update it times failed. */
    void addFailure (std::string measure, std::string why)
    {
        rows.push_back ({ std::move (measure), "failed: " + std::move (why), "", "" });
        failed = true;
    }

    bool anyFailed() const noexcept { return failed; }

    void print (std::ostream& out) const
    {
        for (const auto& row : rows)
            out << "| " << row.measure << " | " << row.result << " | " << orDash (row.goal) << " | "
                << orDash (row.met) << " |\n";
    }

private:
    struct Row
    {
        std::string measure, result, goal, met;
    };

    static std::string orDash (const std::string& text) { return text.empty() ? "–" : text; }

    std::vector<Row> rows;
    bool failed = false;
};

/** printf-style formatting of one figure. */
template <typename... Values>
std::string formatted (const char* format, Values... values)
{
    char text[256];
    std::snprintf (text, sizeof (text), format, values...);
    return text;
}
