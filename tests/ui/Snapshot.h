#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Pictures of the editor's states for review. A test renders a component, checks pixels in
// the picture and writes it to <build>/snapshots/<name>.png. scripts/snapshots.sh runs the test
// suites whose names end in "Snapshot", one test per picture:
//
//     const auto image = snapshot::render (editor, editor.currentScale);
//     snapshot::write ("classic", image);
namespace snapshot
{
inline juce::File directory()
{
    return juce::File (BRENNIK_SNAPSHOT_DIR);
}

// The component as it paints itself, at the given scale.
inline juce::Image render (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

inline bool write (const juce::String& name, const juce::Image& image)
{
    const auto dir = directory();
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

// True when every channel of the two colours is within the tolerance.
inline bool near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    return close (actual.getRed(), expected.getRed()) && close (actual.getGreen(), expected.getGreen())
        && close (actual.getBlue(), expected.getBlue());
}

inline std::string describe (juce::Colour c)
{
    return c.toDisplayString (false).toStdString();
}
} // namespace snapshot

// Checks one pixel of a picture against a colour, within +-2 per channel.
#define EXPECT_PIXEL(image, x, y, expected)                                                                          \
    EXPECT_TRUE (snapshot::near ((image).getPixelAt ((x), (y)), (expected)))                                          \
        << "pixel (" << (x) << ", " << (y) << ") is " << snapshot::describe ((image).getPixelAt ((x), (y)))             \
        << ", expected " << snapshot::describe (expected)
