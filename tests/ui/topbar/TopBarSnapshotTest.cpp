// Pictures of the top bar's states in build-tests/snapshots/, drawn in the editor's look, each
// with a few pixels checked against the colours its painting gives there.
#include "ui/FakePlatform.h"
#include "ui/Snapshot.h"
#include "ui/shell/BrennikUi.h"
#include "ui/topbar/TopBarSupport.h"

#include <gtest/gtest.h>

using vesk::ui::Palette;

namespace
{
class TopBarSnapshot : public testing::Test
{
protected:
    TopBarSnapshot()
    {
        auto& editor = f.open();
        editor.setSize (1280, 980);
        uitest::pumpMessages();
        bar = &editor.topBar;
        bar->selectPreset (3);
        tick();
    }

    ~TopBarSnapshot() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        uitest::pumpMessages();
    }

    void tick() { bar->timerCallback(); }

    juce::Image shoot (const char* name, const juce::Image& image)
    {
        EXPECT_TRUE (snapshot::write (name, image));
        return image;
    }

    juce::Image render() { return snapshot::render (*f.editor, f.editor->currentScale); }

    // The bar's background at a row, as it paints it.
    static juce::Colour background (int y)
    {
        const auto gradient = juce::ColourGradient::vertical (Palette::surface.brighter (0.06f), 0.0f,
                                                              Palette::surface.darker (0.18f), 132.0f);
        return gradient.getColourAtPosition ((static_cast<double> (y) + 0.5) / 132.0);
    }

    static void probeSeparators (const juce::Image& image)
    {
        for (int y : {33, 63})
            EXPECT_PIXEL (image, 640, y, background (y).overlaidWith (Palette::outlineDim.withAlpha (0.45f)));
    }

    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    uitest::EditorFixture f;
    vesk::TopBarComponent* bar = nullptr;
};
} // namespace

TEST_F (TopBarSnapshot, Edited)
{
    uitest::setParameter (f.processor, "masterTune", 40.0f);
    tick();
    ASSERT_TRUE (bar->presetBox.getText().endsWith (" *"));
    const auto image = shoot ("edited", render());
    probeSeparators (image);

    // Delete is dimmed on a factory preset: its face is the bar's background through 40 % of surfaceHi.
    const auto del = bar->deleteButton.getBounds();
    const auto face = background (del.getY() + 4).overlaidWith (Palette::surfaceHi.withAlpha (0.4f));
    EXPECT_PIXEL (image, del.getX() + 4, del.getY() + 4, face);
}

TEST_F (TopBarSnapshot, ABShowingB)
{
    uitest::setParameter (f.processor, "masterTune", -25.0f);
    bar->selectABSlot (false);
    const auto image = shoot ("ab-b", render());
    probeSeparators (image);

    const auto a = bar->abButtonA.getBounds();
    const auto b = bar->abButtonB.getBounds();
    EXPECT_PIXEL (image, a.getX() + 4, a.getY() + 4, Palette::surfaceHi);
    EXPECT_PIXEL (image, b.getX() + 4, b.getY() + 4,
                  background (b.getY() + 4).overlaidWith (Palette::primary.withAlpha (0.55f)));
}

TEST_F (TopBarSnapshot, PresetMenu)
{
    topbartest::tolerateXErrors();
    bar->presetBox.showPopup();
    uitest::pumpMessages();

    // Walk into the current engine's section with the keys, as a user would.
    auto* menu = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (menu, nullptr);
    for (auto key : {juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::rightKey})
        menu->keyPressed (juce::KeyPress (key));
    const auto showingWindows = []
    {
        std::vector<juce::Component*> showing;
        for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
            if (auto* c = juce::Desktop::getInstance().getComponent (i); c != nullptr && c->isShowing())
                showing.push_back (c);
        return showing;
    };
    // On a loaded machine the sub-menu's window may show some turns of the message loop later.
    uitest::pumpUntil ([&] { return showingWindows().size() >= 2; });

    // The editor with every open menu window drawn over it where it stands on the screen.
    auto image = render();
    const auto origin = f.editor->getScreenPosition();
    const auto windows = showingWindows();
    ASSERT_GE (windows.size(), 2u) << "the menu and its sub-menu";

    const auto area = [&]
    {
        auto r = juce::Rectangle<int> (0, 0, image.getWidth(), image.getHeight());
        for (auto* w : windows)
            r = r.getUnion (w->getScreenBounds() - origin);
        return r;
    }();
    juce::Image composed (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    {
        juce::Graphics g (composed);
        g.fillAll (Palette::background);
        g.drawImageAt (image, -area.getX(), -area.getY());
        for (auto* w : windows)
        {
            const auto at = w->getScreenPosition() - origin - area.getPosition();
            g.drawImageAt (snapshot::render (*w), at.x, at.y);
        }
    }
    shoot ("preset-menu", composed);

    // The menu stands below the box, at least as wide, on the menu's surface colour.
    auto* top = windows.front();
    const auto menuBounds = top->getScreenBounds() - origin;
    EXPECT_GE (menuBounds.getY(), bar->presetBox.getBottom() - 1);
    EXPECT_GE (menuBounds.getWidth(), bar->presetBox.getWidth());
    const auto menuImage = snapshot::render (*top);
    EXPECT_PIXEL (menuImage, menuImage.getWidth() - 4, 3, Palette::surface);
}
