// Windows the editor opens for a moment stay inside it and in its look: the framework's own file
// chooser (used where the desktop has none) and the routing call-out.
#include "ui/Snapshot.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/LibraryTestSupport.h"
#include "ui/shell/BrennikUi.h"
#include "ui/topbar/MidiRoutingPanel.h"

#include <gtest/gtest.h>

using vesk::ui::Palette;

namespace
{
struct EditorWindows : librarytest::DesktopEditorFixture
{
    template <typename Window> Window* childOfEditor()
    {
        for (auto* child : editor->getChildren())
            if (auto* w = dynamic_cast<Window*> (child))
                return w;
        return nullptr;
    }
};
} // namespace

TEST_F (EditorWindows, TheImportChooserOpensOverTheEditorInItsLook)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own file chooser is installed";
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    auto& bar = editor->topBar;
    bar.importButton.triggerClick();
    uitest::pumpMessages();

    auto* box = childOfEditor<juce::FileChooserDialogBox>();
    ASSERT_NE (box, nullptr) << "the chooser is a child of the editor";
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "no window of its own";
    EXPECT_TRUE (box->isVisible());
    EXPECT_LE (std::abs (box->getBounds().getCentreX() - editor->getLocalBounds().getCentreX()), 1);
    EXPECT_LE (std::abs (box->getBounds().getCentreY() - editor->getLocalBounds().getCentreY()), 1);
    EXPECT_TRUE (editor->getLocalBounds().contains (box->getBounds()));
    EXPECT_EQ (&box->getLookAndFeel(), &editor->getLookAndFeel());

    const auto image = snapshot::render (*editor);
    EXPECT_TRUE (snapshot::write ("import-chooser", image));
    // The window's own fill beside its title, and its buttons' faces, in the editor's colours.
    EXPECT_PIXEL (image, box->getRight() - 8, box->getY() + 8, Palette::surfaceElev);
    juce::TextButton* cancel = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Cancel")
                cancel = b;
            find (*child);
        }
    };
    find (*box);
    ASSERT_NE (cancel, nullptr);
    const auto face = editor->getLocalArea (cancel, cancel->getLocalBounds());
    EXPECT_PIXEL (image, face.getX() + 4, face.getCentreY(), Palette::surfaceHi);

    // Cancel ends the chooser, which deletes its dialog.
    juce::Component::SafePointer<juce::FileChooserDialogBox> shown (box);
    cancel->triggerClick();
    EXPECT_TRUE (uitest::pumpUntil ([&] { return shown == nullptr; }))
        << (shown->isShowing() ? "the dialog still shows" : "the dialog is hidden but not deleted");
}

// A host may close the editor while the chooser is open over it: the chooser goes with it.
TEST_F (EditorWindows, ClosingTheEditorWithTheChooserOpenLeavesNothingBehind)
{
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the desktop's own file chooser is installed";
    editor->topBar.importButton.triggerClick();
    uitest::pumpMessages();
    juce::Component::SafePointer<juce::FileChooserDialogBox> box (childOfEditor<juce::FileChooserDialogBox>());
    ASSERT_NE (box, nullptr);

    host.removeChildComponent (editor);
    f.close();
    editor = nullptr;
    EXPECT_EQ (box, nullptr) << "the chooser's dialog outlived the editor";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST_F (EditorWindows, TheRoutingCallOutIsPartOfTheEditor)
{
    const int windowsBefore = juce::Desktop::getInstance().getNumComponents();
    auto& bar = editor->topBar;
    bar.routingButton.triggerClick();
    uitest::pumpMessages();
    ASSERT_NE (bar.routingCallOut, nullptr);
    auto& callOut = *bar.routingCallOut;
    EXPECT_EQ (callOut.getParentComponent(), editor);
    EXPECT_FALSE (callOut.isOnDesktop());
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);

    const auto image = snapshot::render (*editor);
    EXPECT_TRUE (snapshot::write ("routing-callout-in-editor", image));
    const auto panel = editor->getLocalArea (bar.routingPanel.get(), bar.routingPanel->getLocalBounds());
    EXPECT_PIXEL (image, panel.getX() + 4, panel.getY() + 100, Palette::surface);
    // Beside the arrow, above the panel, the editor shows through (no black box around it).
    const auto button = editor->getLocalArea (&bar.routingButton, bar.routingButton.getLocalBounds());
    EXPECT_LT (callOut.getY(), button.getBottom() + 4) << "the arrow points at the button";
    const auto corner = image.getPixelAt (callOut.getX() + 1, callOut.getY() + 1);
    EXPECT_GT (corner.getBrightness(), 0.05f) << snapshot::describe (corner);

    // A click elsewhere in the editor closes it.
    callOut.inputAttemptWhenModal();
    EXPECT_TRUE (uitest::pumpUntil ([&] { return bar.routingCallOut == nullptr; })) << "the call-out stays";
}
