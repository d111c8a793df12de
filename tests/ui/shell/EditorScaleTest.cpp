/*
 * Checks how EditorScale reads and writes the stored scale text and caps a scale by the display,
 * and how ChosenSize tells a user's resize from a host's rounding. Each test works on plain
 * values, with no editor open.
 */
#include "ui/shell/EditorScale.h"
#include "ui/shell/ChosenSize.h"

#include <gtest/gtest.h>

using vesk::ui::EditorScale;

TEST (EditorScale, StoredTextGivesScaleAndMenuEntry)
{
    struct Case
    {
        const char* text;
        float scale;
        int id;
    };
    // Texts under 1, negative or not numeric read as 1. Menu entry 1 covers values below 1.25,
    // entry 2 covers 1.25 up to but not including 1.3, entry 3 covers 1.3 up to but not including
    // 2, and entry 4 covers 2 and above. A value between entries keeps its exact scale.
    for (const auto& c : {Case{"1.0", 1.0f, 1}, Case{"0.5", 1.0f, 1}, Case{"1.01", 1.01f, 1}, Case{"1.25", 1.25f, 2},
                          Case{"1.26", 1.26f, 2}, Case{"1.3", 1.3f, 3}, Case{"1.5", 1.5f, 3}, Case{"2", 2.0f, 4},
                          Case{"3", 3.0f, 4}, Case{"abc", 1.0f, 1}, Case{"-2", 1.0f, 1}})
    {
        const auto choice = EditorScale::fromStoredText (c.text);
        EXPECT_FLOAT_EQ (choice.scale, c.scale) << c.text;
        EXPECT_EQ (choice.menuId, c.id) << c.text;
    }
}

TEST (EditorScale, TextsThatAreNotFiniteReadAsOne)
{
    for (const char* text : {"nan", "NaN", "inf", "-inf", "1e999"})
    {
        const auto choice = EditorScale::fromStoredText (text);
        EXPECT_FLOAT_EQ (choice.scale, 1.0f) << text;
        EXPECT_EQ (choice.menuId, 1) << text;
    }
}

TEST (EditorScale, StoredTexts)
{
    EXPECT_EQ (EditorScale::toStoredText (1.0f), "1");
    EXPECT_EQ (EditorScale::toStoredText (1.25f), "1.25");
    EXPECT_EQ (EditorScale::toStoredText (1.5f), "1.5");
    EXPECT_EQ (EditorScale::toStoredText (2.0f), "2");
    // Every menu scale survives a write and a read, so storing the setting loses no menu choice.
    for (auto scale : EditorScale::menuScales)
        EXPECT_FLOAT_EQ (EditorScale::fromStoredText (EditorScale::toStoredText (scale)).scale, scale);
}

TEST (EditorScale, DisplayCap)
{
    const juce::Rectangle<int> hd (0, 0, 1920, 1080);
    // 0.99184 equals 0.9 × 1080 / 980. A scale already under the cap passes through unchanged, and
    // the cap never goes below 0.5, even on a 640 x 480 display.
    EXPECT_NEAR (EditorScale::capped (2.0f, hd), 0.99184f, 1e-5f);
    EXPECT_FLOAT_EQ (EditorScale::capped (0.9f, hd), 0.9f);
    EXPECT_FLOAT_EQ (EditorScale::capped (2.0f, juce::Rectangle<int> (0, 0, 640, 480)), 0.5f) << "not below 0.5";
    EXPECT_FLOAT_EQ (EditorScale::capped (2.0f, std::nullopt), 2.0f) << "no display, no cap";
}

// A size a host's rounding grew by a pixel or three at a scale that maps the editor to no whole
// number of pixels is not the user's; a bigger change is, and so is any size at a scale that maps
// it to whole pixels.
TEST (ChosenSize, KeepsTheUsersSizeThroughAHostsRounding)
{
    vesk::ui::ChosenSize size ({1280, 980});
    struct Step
    {
        juce::Point<int> given;
        float scale;
        juce::Point<int> chosen;
    };
    const Step steps[] = {
        {{1281, 981}, 1.8303f, {1280, 980}}, {{1282, 982}, 1.8303f, {1280, 980}}, {{1283, 983}, 1.3f, {1280, 980}},
        {{1600, 900}, 1.8303f, {1600, 900}}, {{1602, 901}, 1.25f, {1600, 900}},   {{1601, 901}, 1.0f, {1601, 901}},
        {{1280, 980}, 1.5f, {1280, 980}},
    };
    // Each step updates the kept size in turn. 1283 x 983 at 1.3 is a 3 px rounding and keeps 1280
    // x 980. 1600 x 900 is too large a change, so it is adopted. 1602 x 901 at 1.25 is again a
    // rounding. 1601 x 901 at 1.0 maps to whole pixels, so it is adopted.
    for (const auto& s : steps)
    {
        size.note (s.given, s.scale);
        EXPECT_EQ (size.get(), s.chosen) << s.given.toString() << " at " << s.scale;
    }
}
