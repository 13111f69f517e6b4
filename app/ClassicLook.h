// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

/** The toolkit's classic look, the one the panel's colours were chosen for, with what it
    needs to keep every text legible: button text that fits the panel's small buttons,
    dimmed text that can still be read, progress text that stands out from both parts of
    the bar, and a menu highlight dark enough for its white text. */
class ClassicLook final : public juce::LookAndFeel_V2
{
public:
    ClassicLook()
    {
        // The classic menu highlight is 60 % opaque: white text on it over the white menu
        // comes out at 4.3:1. At 80 % it keeps its hue and gives the text almost 8:1.
        setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xcc1111aa));
    }

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override
    {
        return fittedButtonText (button, buttonHeight).font;
    }

    int getTextButtonWidthToFitText (juce::TextButton& button, int buttonHeight) override
    {
        // A button sized to its text gets the classic font; only one that is given too
        // little room needs another.
        return LookAndFeel_V2::getTextButtonFont (button, buttonHeight).getStringWidth (button.getButtonText())
               + buttonHeight;
    }

    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
    {
        // The classic face, whose shade for hovering and pressing may go the other way.
        const auto isEnabled = button.isEnabled();
        const auto outlineThickness = isEnabled ? ((shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted) ? 1.2f : 0.7f) : 0.4f;
        const auto halfThickness = outlineThickness * 0.5f;

        const auto indentL = button.isConnectedOnLeft()   ? 0.1f : halfThickness;
        const auto indentR = button.isConnectedOnRight()  ? 0.1f : halfThickness;
        const auto indentT = button.isConnectedOnTop()    ? 0.1f : halfThickness;
        const auto indentB = button.isConnectedOnBottom() ? 0.1f : halfThickness;

        const auto face = faceColour (button, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown)
                              .withMultipliedAlpha (isEnabled ? 1.0f : 0.5f);

        drawGlassLozenge (g, indentL, indentT,
                          (float) button.getWidth() - indentL - indentR,
                          (float) button.getHeight() - indentT - indentB,
                          face, outlineThickness, -1.0f,
                          button.isConnectedOnLeft(), button.isConnectedOnRight(),
                          button.isConnectedOnTop(), button.isConnectedOnBottom());

        if (isEnabled && button.hasKeyboardFocus (false))
            drawFocusMark (g, button);
    }

    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool) override
    {
        const auto fitted = fittedButtonText (button, button.getHeight());
        const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId
                                                      : juce::TextButton::textColourOffId;

        g.setFont (fitted.font);
        g.setColour (button.findColour (colourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : disabledTextAlpha));

        if (! fitted.area.isEmpty())
            g.drawFittedText (button.getButtonText(), fitted.area, juce::Justification::centred, 1, 1.0f);
    }

    void drawLabel (juce::Graphics& g, juce::Label& label) override
    {
        // The classic drawing, with this look's dimming for a disabled label (the text of
        // a disabled list is one).
        g.fillAll (label.findColour (juce::Label::backgroundColourId));

        const auto alpha = label.isEnabled() ? 1.0f : disabledTextAlpha;

        if (! label.isBeingEdited())
        {
            const auto font = getLabelFont (label);
            const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            g.setFont (font);
            g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                              juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
        }

        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
        g.drawRect (label.getLocalBounds());
    }

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                          double progress, const juce::String& text) override
    {
        const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
        const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

        if (progress >= 1.0)
        {
            // The classic bar shows "busy" stripes from 1.0 on; here 1.0 means done, so
            // the bar is drawn full, and still.
            g.fillAll (background);
            drawGlassLozenge (g, 1.0f, 1.0f, (float) (width - 2), (float) (height - 2), foreground,
                              0.5f, 0.0f, true, true, true, true);
        }
        else
        {
            LookAndFeel_V2::drawProgressBar (g, bar, width, height, progress, {});
        }

        if (text.isEmpty())
            return;

        // One colour cannot stand out from both a light and a dark part of the bar, so the
        // text takes, on each side of the filled end, whichever of black and white is
        // clearer there. The fill's glossy top reaches down to 40 % of its height and
        // white does not read on its upper part: the text is a little smaller than the
        // classic one and a little below the middle, under the gloss.
        const auto filledEnd = progress < 0.0 ? 0 : juce::roundToInt (1.0 + juce::jmin (1.0, progress) * (width - 2));
        const juce::Rectangle<int> textArea (0, juce::roundToInt ((float) height * 0.05f), width, height);
        const juce::Rectangle<int> filled (0, 0, filledEnd, height);

        g.setFont ((float) height * 0.55f);

        {
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (filled);
            g.setColour (clearestTextOn (foreground));
            g.drawText (text, textArea, juce::Justification::centred, false);
        }

        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (filled);
        g.setColour (clearestTextOn (background));
        g.drawText (text, textArea, juce::Justification::centred, false);
    }

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override
    {
        // The classic drawing, but with the icon whole in the box's corner: the classic
        // one is larger than the box's room for it and starts beyond its top and left
        // edges. The text keeps the classic place, beside the icon's column.
        g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

        int iconSpaceUsed = 0;

        if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
        {
            drawAlertIcon (g, alert.getAlertType(), alertIconArea (alert, textArea));
            iconSpaceUsed = alertIconColumn;
        }

        g.setColour (alert.findColour (juce::AlertWindow::textColourId));
        textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconSpaceUsed, textArea.getY(),
                                                  textArea.getWidth() - iconSpaceUsed, textArea.getHeight()).toFloat());

        g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
        g.drawRect (0, 0, alert.getWidth(), alert.getHeight());
    }

private:
    // The width the box's layout keeps left of its text for the icon, as the toolkit's
    // AlertWindow lays it out.
    static constexpr int alertIconColumn = 80;
    // Between the icon and the text, and above the buttons.
    static constexpr int alertIconGap = 10;

    // The icon's square: in the top left corner of the text area, as wide as its column
    // leaves room for, and ending above the buttons.
    static juce::Rectangle<float> alertIconArea (juce::AlertWindow& alert, juce::Rectangle<int> textArea)
    {
        int bottom = alert.getHeight() - alertIconGap;

        for (auto* child : alert.getChildren())
            if (dynamic_cast<juce::Button*> (child) != nullptr)
                bottom = juce::jmin (bottom, child->getY() - alertIconGap);

        const auto size = juce::jmax (0, juce::jmin (alertIconColumn - alertIconGap, bottom - textArea.getY()));
        return juce::Rectangle<int> (textArea.getX(), textArea.getY(), size, size).toFloat();
    }

    // The classic icons: a translucent triangle with "!", or a disc with "i" or "?".
    static void drawAlertIcon (juce::Graphics& g, juce::MessageBoxIconType type, juce::Rectangle<float> area)
    {
        juce::Path icon;
        juce::uint32 colour;
        char character;

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            colour = 0x55ff5555;
            character = '!';
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners (5.0f);
        }
        else
        {
            colour = type == juce::MessageBoxIconType::InfoIcon ? 0x605555ffu : 0x40b69900u;
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (area);
        }

        juce::GlyphArrangement glyph;
        glyph.addFittedText (juce::Font (area.getHeight() * 0.9f, juce::Font::bold),
                             juce::String::charToString ((juce::juce_wchar) (juce::uint8) character),
                             area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                             juce::Justification::centred, false);
        glyph.createPath (icon);

        // The character is cut out of the shape.
        icon.setUsingNonZeroWinding (false);
        g.setColour (juce::Colour (colour));
        g.fillPath (icon);
    }

    // The classic look shades a hovered face by a tenth and a pressed one by a fifth,
    // towards black on a light face. On the panel's mid-grey buttons that takes their
    // black text below 4.5:1. A shade that would leave the text less than this against
    // the face (whose rounded ends are a little darker still) goes towards white instead:
    // as visible a change, and the text gains.
    static constexpr double leastFaceContrast = 5.0;

    // The classic look marks a focused button only by a more saturated face, which shows
    // nothing on the panel's grey buttons. Here the face stays as it is and a dark blue
    // ring along its edge marks the focus instead, on any face: 4.4:1 against what lies
    // next to it on the panel's grey buttons, 10:1 on the boxes' light blue ones.
    static constexpr float focusMarkThickness = 1.5f;
    static juce::Colour focusMarkColour() { return juce::Colour (0xff000040); }

    static void drawFocusMark (juce::Graphics& g, juce::Button& button)
    {
        // Inside the button, so that it needs no room beyond it, and on whole pixels
        // along its straight parts (from half a pixel in), so that it is drawn at its
        // full colour there rather than blended into the face.
        const auto ring = button.getLocalBounds().toFloat().reduced (0.5f + focusMarkThickness * 0.5f);
        const auto corner = juce::jmin (ring.getWidth(), ring.getHeight()) * 0.5f;
        const auto left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
        const auto top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

        juce::Path outline;
        outline.addRoundedRectangle (ring.getX(), ring.getY(), ring.getWidth(), ring.getHeight(), corner, corner,
                                     ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
        g.setColour (focusMarkColour());
        g.strokePath (outline, juce::PathStrokeType (focusMarkThickness));
    }

    static juce::Colour faceColour (juce::Button& button, juce::Colour colour, bool highlighted, bool down)
    {
        const auto plain = colour.withMultipliedSaturation (0.9f);
        const auto shade = down ? 0.2f : (highlighted ? 0.1f : 0.0f);

        if (shade == 0.0f)
            return plain;

        const auto text = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                     : juce::TextButton::textColourOffId);
        const auto classic = plain.contrasting (shade);

        if (contrastBetween (text, classic) >= leastFaceContrast || contrastBetween (text, classic) >= contrastBetween (text, plain))
            return classic;

        return plain.overlaidWith ((luminance (text) < luminance (plain) ? juce::Colours::white : juce::Colours::black).withAlpha (shade));
    }

    // Dims a disabled control's text, as the classic look does with half its opacity, but
    // only so far that it still reads at 4.5:1 on the control's own, paler, face.
    static constexpr float disabledTextAlpha = 0.75f;

    // Keeps the text of a button whose classic room is too small clear of the shaded,
    // rounded ends of the button's face, and of its focus mark.
    static constexpr int narrowButtonTextIndent = 5;

    // The narrowest a button's font may be drawn before it is made smaller instead.
    static constexpr float narrowestButtonFont = 0.8f;

    struct FittedText
    {
        juce::Font font;
        juce::Rectangle<int> area;
    };

    // The font and the room for a button's text. The classic ones when the text fits
    // them; otherwise more room, then a narrower font, then a smaller one: the button
    // keeps its size and its text stays whole.
    FittedText fittedButtonText (juce::TextButton& button, int buttonHeight)
    {
        const auto text = button.getButtonText();
        auto font = LookAndFeel_V2::getTextButtonFont (button, buttonHeight);
        auto area = classicButtonTextArea (button, font);

        // Before the button is laid out there is no room to fit into.
        if (button.getWidth() <= 0 || font.getStringWidthFloat (text) <= (float) area.getWidth())
            return FittedText { font, area };

        area.setLeft (narrowButtonTextIndent);
        area.setRight (button.getWidth() - narrowButtonTextIndent);
        const auto room = (float) juce::jmax (1, area.getWidth());
        const auto width = font.getStringWidthFloat (text);

        if (width <= room)
            return FittedText { font, area };

        font.setHorizontalScale (juce::jmax (narrowestButtonFont, room / width));
        const auto narrowedWidth = font.getStringWidthFloat (text);

        if (narrowedWidth > room)
            font.setHeight (font.getHeight() * room / narrowedWidth);

        return FittedText { font, area };
    }

    // Where the classic look puts a button's text.
    static juce::Rectangle<int> classicButtonTextArea (juce::TextButton& button, const juce::Font& font)
    {
        const int yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
        const int cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
        const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
        const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));

        return { leftIndent, yIndent, button.getWidth() - leftIndent - rightIndent, button.getHeight() - yIndent * 2 };
    }

    // The relative luminance of a colour, as contrast ratios are defined on it.
    static double luminance (juce::Colour colour)
    {
        const auto linear = [] (juce::uint8 component)
        {
            const auto c = component / 255.0;
            return c <= 0.04045 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
        };

        return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
    }

    static double contrastBetween (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
    }

    // Black or white, whichever contrasts more with the colour; either way at least 4.58:1.
    static juce::Colour clearestTextOn (juce::Colour colour)
    {
        const auto l = luminance (colour);
        return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? juce::Colours::black : juce::Colours::white;
    }
};
