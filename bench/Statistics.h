// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/** The value at fraction (0..1) of the sorted samples, by nearest rank: a value that
    was actually measured, never one interpolated between two. */
inline double percentile (std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0.0;

    std::sort (samples.begin(), samples.end());
    const auto rank = static_cast<size_t> (std::ceil (fraction * static_cast<double> (samples.size())));
    return samples[std::clamp<size_t> (rank, 1, samples.size()) - 1];
}

inline double median (const std::vector<double>& samples) { return percentile (samples, 0.5); }

inline double largest (const std::vector<double>& samples)
{
    return samples.empty() ? 0.0 : *std::max_element (samples.begin(), samples.end());
}
