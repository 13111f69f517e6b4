// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowIcon.h"

#include <cstddef>

// Generated at configure time from packaging/q5v-updater-128.png (cmake/EmbeddedFiles.cmake).
extern const unsigned char windowIconPng[];
extern const std::size_t windowIconPngSize;

juce::Image productIcon()
{
    return juce::ImageFileFormat::loadFrom (windowIconPng, windowIconPngSize);
}

void showProductIconOnDesktop (juce::Component& window)
{
    const auto icon = productIcon();
    jassert (icon.isValid());

    if (auto* peer = window.getPeer(); peer != nullptr && icon.isValid())
        peer->setIcon (icon);
}
