// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

/** A control's place on the panel, in the panel's own pixels. */
struct PanelBounds
{
    int x, y, width, height;
};

/** The panel's fixed layout, the only place its numbers are written. The panel places its
    controls from it; the build turns it into the click points of the scripts that drive
    the window from outside (cmake/PanelLayout.cmake, which reads this file: one control a
    line, as below). */
namespace PanelLayout
{
constexpr PanelBounds panel      { 0, 0, 400, 200 };
constexpr PanelBounds inputList  { 120, 20, 200, 24 };
constexpr PanelBounds outputList { 120, 50, 200, 24 };
constexpr PanelBounds execute    { 250, 150, 50, 24 };
constexpr PanelBounds exit       { 310, 150, 50, 24 };
constexpr PanelBounds bar        { 30, 110, 350, 24 };
constexpr PanelBounds status     { 30, 80, 100, 24 };
}
