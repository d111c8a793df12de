#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class BrennikProcessor;

namespace vesk
{
struct StepSequenceData;

// The library overlay: a dimmed editor with a panel of folders, the presets of the selected
// folder (searched and sorted by name) and the selected preset's details. It reads the library
// from the processor's preset manager and loads presets only through onLoad.
class PresetBrowser : public juce::Component, public juce::DragAndDropContainer, public juce::KeyListener
{
public:
    enum FolderKind
    {
        allPresets = 0,
        favorites = 1,
        factoryEngine = 2,
        factoryCategory = 3,
        userRoot = 4,
        userGroup = 5
    };

    struct Folder
    {
        juce::String name;
        juce::String path; // user group path; empty for every kind but userGroup
        int kind = allPresets;
        int engine = -1;
        std::vector<int> indices;
    };

    // One entry of the folder list; drags user groups ("f:" + path) and takes drops.
    class FolderRow : public juce::Component, public juce::DragAndDropTarget
    {
    public:
        FolderRow();

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        bool isInterestedInDragSource (const SourceDetails&) override;
        void itemDragEnter (const SourceDetails&) override;
        void itemDragExit (const SourceDetails&) override;
        void itemDropped (const SourceDetails&) override;

        juce::String name;
        int count = 0;
        int depth = 0;
        bool isCategory = false;
        int collapseState = -1; // -1 no arrow, 0 expanded, 1 collapsed
        juce::String dragDescription;
        bool acceptsDrops = false;
        bool dropHover = false;
        std::function<bool()> isSelected;
        std::function<void (const juce::MouseEvent&)> onClick;
        std::function<void()> onActivate;
        std::function<bool (const juce::String&)> onDrop;
    };

    // One preset of the list: name, a picture of its first step envelope and the favourite star.
    class PresetRow : public juce::Component
    {
    public:
        PresetRow();

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        // The square the star is drawn in and pressed on.
        juce::Rectangle<int> starBox() const;
        // Width of the name area for a row of the given size.
        static int nameWidth (int width, int height);

        juce::String name;
        const std::array<StepSequenceData, 8>* stepSeqData = nullptr;
        bool highlighted = false;
        bool hovered = false;
        bool favorite = false;
        std::function<void()> onStar;
        juce::String dragDescription;
        std::function<void (const juce::MouseEvent&)> onClick;
        std::function<void()> onActivate;
    };

    // Collapse state of the Classic and Modern factory sections, shared by every browser.
    static bool factoryCollapsed[2];

    PresetBrowser (BrennikProcessor&, std::function<void (int)> onLoad, std::function<void()> onImport,
                   std::function<void()> onLibraryChanged, std::function<void()> onClose);
    ~PresetBrowser() override;

    void mouseDown (const juce::MouseEvent&) override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    void rebuild();
    void refreshPresetList();
    void refreshDetail();
    // The text shown while no preset is selected, naming what the library left unlisted; lookedAtAll
    // false says that the reading stopped at its bound.
    static juce::String hintText (const juce::StringArray& skipped, bool lookedAtAll = true);
    bool matchesSearch (int index) const;
    void selectFolder (int index);
    void selectPreset (int index);
    void loadPreset (int index);
    juce::Rectangle<int> panelBounds() const;
    void close();

    // Library actions.
    void showFolderMenu (int folderIndex, juce::Point<int> screenPosition);
    // The menu of a user group (a valid index whose folder has a path).
    juce::PopupMenu buildFolderMenu (int folderIndex) const;
    void showPresetMenu (int presetIndex, juce::Point<int> screenPosition);
    void promptNewFolder();
    void promptRenameFolder (int folderIndex);
    void confirmDeleteFolder (int folderIndex);
    void exportFolder (int folderIndex);
    void confirmDeletePreset (int presetIndex);
    void duplicateSelected();
    void commitRename();
    void commitMove();
    void backUpAll();
    bool performDrop (const juce::String& description, const juce::String& targetPath);
    void toggleFavorite (int presetIndex);
    void revealPreset (int presetIndex);

    // The presets of a group and of all its sub-groups.
    int countInSubTree (const juce::String& path) const;
    bool hasSubGroups (const juce::String& path) const;

    juce::WeakReference<juce::Component> keyListenerTarget;
    BrennikProcessor& processor;
    std::function<void (int)> onLoad;
    std::function<void()> onImport;
    std::function<void()> onLibraryChanged;
    std::function<void()> onClose;

    std::vector<Folder> folders;
    int selectedFolder = 0;
    int selectedPreset = -1;
    std::vector<int> visiblePresets;
    std::vector<juce::String> folderChoices;

    juce::Label titleLabel, emptyLabel, foldersHeader, presetsHeader;
    juce::TextEditor searchBox;
    juce::Viewport folderViewport, presetViewport;
    std::unique_ptr<juce::Component> folderContent, presetContent;
    std::vector<std::unique_ptr<FolderRow>> folderRows;
    std::vector<std::unique_ptr<PresetRow>> presetRows;
    juce::TextButton newFolderButton, importButton, backUpButton, duplicateButton, closeButton;
    juce::Label selectedHeader, nameLabel, folderLabel, infoLabel, hintLabel;
    juce::TextEditor nameEditor;
    juce::ComboBox folderCombo;
    juce::TextButton loadButton, deleteButton, revealButton;

    static constexpr int folderRowHeight = 26;
    static constexpr int presetRowHeight = 30;

private:
    // Rows taken out of the lists wait here until the event that replaced them has returned,
    // because a row's own handler can cause the replacement.
    template <typename Row> void retire (std::vector<std::unique_ptr<Row>>& rows);
    void updateHighlights();
    void selectAgain (const juce::String& name, const juce::String& group);
    void folderClicked (int index, const juce::MouseEvent* event);
    void presetClicked (int index, const juce::MouseEvent* event);
    // The current program as (name, group) when it is a user preset, for following it through a
    // rename or move of its file.
    bool currentUserPreset (juce::String& name, juce::String& group);
    void repointCurrentProgram (const juce::String& name, const juce::String& group);
    // After a preset was renamed or moved: follow it as the current program, report the change,
    // rebuild and select it again.
    void presetChanged (bool wasCurrent, const juce::String& name, const juce::String& group);
    void warnPresetExists (const juce::String& title, const juce::String& name);
    // Reports a change of the user's library to the owner and rebuilds the lists.
    void reportLibraryChange();
    juce::String presetGroupOf (int index) const;
    // The last name of a "/"-separated folder path.
    static juce::String leafOf (const juce::String& path);

    std::vector<std::unique_ptr<juce::Component>> retiredRows;
    std::shared_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace vesk
