#pragma once

#include "chipimport/VgmImporter.h"
#include "processor/ProgramTestSupport.h"
#include "ui/FakePlatform.h"
#include "ui/UiTestSupport.h"
#include "ui/browser/PresetBrowser.h"
#include "ui/topbar/TopBarComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace librarytest
{
// The alert window in front, or null.
inline juce::AlertWindow* frontAlert()
{
    auto* manager = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < manager->getNumModalComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (manager->getModalComponent (i)))
            return alert;
    return nullptr;
}

// The alert in front once it showed (an alert opened by a click comes a few messages later), or null.
inline juce::AlertWindow* shownAlert()
{
    // What the opening posted runs first, also when the alert is in front at once.
    uitest::pumpMessages();
    uitest::pumpUntil ([] { return frontAlert() != nullptr; });
    return frontAlert();
}

// Presses a button of the alert in front and lets its answer arrive.
inline void answer (const juce::String& button)
{
    if (auto* alert = frontAlert())
        alert->triggerButtonClick (button);
    uitest::pumpMessages();
}

// Closes every alert and menu left open.
inline void dismissAll()
{
    juce::PopupMenu::dismissAllActiveMenus();
    for (int guard = 0; guard < 20 && frontAlert() != nullptr; ++guard)
    {
        frontAlert()->exitModalState (0);
        uitest::pumpMessages();
    }
}

// A processor with its own user library, a desktop stand-in, and a browser or top bar made on demand.
class LibraryFixture : public programtest::TempLibraryFixture
{
protected:
    LibraryFixture() { vesk::PresetBrowser::factoryCollapsed[0] = vesk::PresetBrowser::factoryCollapsed[1] = true; }

    ~LibraryFixture() override
    {
        dismissAll();
        browser.reset();
        bar.reset();
        host.reset();
        uitest::pumpMessages();
        vesk::PresetBrowser::factoryCollapsed[0] = vesk::PresetBrowser::factoryCollapsed[1] = true;
    }

    int addUserPreset (const juce::String& name, const juce::String& group = {})
    {
        processor->presetManager.saveUserPreset (name, processor->apvts, nullptr, group, false);
        return processor->presetManager.indexOfPreset (name, group);
    }

    vesk::PresetBrowser& openBrowser (int w = 1280, int h = 980)
    {
        browser = std::make_unique<vesk::PresetBrowser> (
            *processor,
            [this] (int i)
            {
                loaded.push_back (i);
                processor->setCurrentProgram (i);
            },
            [this] { ++imports; }, [this] { ++libraryChanges; }, [this] { ++closes; });
        browser->setSize (w, h);
        return *browser;
    }

    // A top bar inside a plain window-less parent, which hosts its overlays.
    vesk::TopBarComponent& openTopBar()
    {
        host = std::make_unique<juce::Component>();
        host->setSize (1280, 980);
        bar = std::make_unique<vesk::TopBarComponent> (*processor, processor->apvts);
        bar->setBounds (0, 0, 1280, 132);
        host->addAndMakeVisible (*bar);
        return *bar;
    }

    int folderIndex (const juce::String& name) const
    {
        for (size_t i = 0; i < browser->folders.size(); ++i)
            if (browser->folders[i].name == name)
                return (int)i;
        return -1;
    }

    juce::StringArray folderNames() const
    {
        juce::StringArray names;
        for (const auto& f : browser->folders)
            names.add (f.name);
        return names;
    }

    juce::StringArray listedNames() const
    {
        juce::StringArray names;
        for (const auto& row : browser->presetRows)
            names.add (row->name);
        return names;
    }

    FakePlatform desktop{juce::Rectangle<int> (0, 0, 3840, 2400)};
    std::unique_ptr<vesk::PresetBrowser> browser;
    std::unique_ptr<juce::Component> host;
    std::unique_ptr<vesk::TopBarComponent> bar;
    std::vector<int> loaded;
    int imports = 0, libraryChanges = 0, closes = 0;
};

// A scanned song of five instruments on the four 2A03 channels in turn, each with steps.
// The editor inside a plain component on the desktop, as both plug-in wrappers hold it, placed away
// from the screen's centre; whatever alert or window a test left open is dismissed at the end.
struct DesktopEditorFixture : testing::Test
{
    void SetUp() override
    {
        editor = &f.open();
        host.setBounds (200, 150, editor->getWidth(), editor->getHeight());
        host.addAndMakeVisible (*editor);
        host.addToDesktop (0);
        host.setVisible (true);
        uitest::pumpMessages();
    }

    void TearDown() override
    {
        dismissAll();
        host.removeChildComponent (editor);
        f.close();
        host.removeFromDesktop();
    }

    uitest::EditorFixture f;
    BrennikEditor* editor = nullptr;
    juce::Component host;
};

inline vesk::VgmImporter::Scan fiveInstrumentScan()
{
    vesk::VgmImporter::Scan scan;
    scan.ok = true;
    scan.name = "Some Song";
    scan.category = "VGM/Some Song";
    scan.sourceFile = "some-song.vgm";
    for (int i = 0; i < 5; ++i)
    {
        vesk::ExtractedInstrument inst;
        inst.name = "Lead " + juce::String (i + 1);
        inst.channel = i % 4;
        inst.seq = programtest::someSteps (i + 4);
        scan.instruments.push_back (inst);
    }
    return scan;
}
} // namespace librarytest
