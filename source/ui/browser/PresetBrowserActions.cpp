// The preset browser's actions that change the user's library or write files.
#include "processor/BrennikProcessor.h"
#include "ui/browser/PresetBrowser.h"
#include "ui/shell/MessageBoxes.h"
#include "ui/shell/Platform.h"
#include "ui/topbar/ChosenFile.h"

namespace vesk
{
using ui::MessageBoxes;

namespace
{
// A name prompt: an alert window with one text field "name"; `confirmed` gets the trimmed,
// non-empty text after the confirming button.
void promptForName (juce::Component* from, const juce::String& title, const juce::String& fieldLabel,
                    const juce::String& initial, const juce::String& confirmText,
                    std::function<void (const juce::String&)> confirmed)
{
    // The window is created with no message text; its only input is the text field added next
    // under the id "name", which the callback reads back by that same id.
    auto* window = MessageBoxes::create (from, title, {}, juce::MessageBoxIconType::NoIcon);
    MessageBoxes::addNameField (*window, "name", initial, fieldLabel);
    // Button result codes: 1 confirms and is bound to Return, 0 cancels and is bound to Escape.
    // The callback acts on 1 only, so Escape, Cancel or closing the window does nothing.
    window->addButton (confirmText, 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The window is shown modally and asynchronously, and the last argument to enterModalState has
    // it deleted once it is dismissed. The safe pointer lets the callback see that the window is
    // already gone before it reads the field.
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeWindow, confirmed = std::move (confirmed)] (int result)
                                 {
                                     if (result != 1 || safeWindow == nullptr)
                                         return;
                                     // Trimming makes text of spaces only count as empty, so such
                                     // an entry is dropped silently rather than passed on or
                                     // warned about.
                                     const auto text = safeWindow->getTextEditorContents ("name").trim();
                                     if (text.isNotEmpty())
                                         confirmed (text);
                                 }),
                             true);
}
} // namespace

// Counts user presets only. Indices below factoryCount are factory presets and are never visited.
// A preset counts when its group is the path itself or lies below it. The added "/" keeps siblings
// apart: for path "Bass", groups "Bass" and "Bass/Sub" count, but "Bass2" does not.
int PresetBrowser::countInSubTree (const juce::String& path) const
{
    auto& presets = processor.presetManager;
    int n = 0;
    for (int i = (int)presets.factoryCount; i < presets.getNumPresets(); ++i)
    {
        const auto group = presets.getPresetGroup (i);
        if (group == path || group.startsWith (path + "/"))
            ++n;
    }
    return n;
}

// Reads the group names themselves rather than the presets, so a sub-group that holds no presets
// still makes this true.
bool PresetBrowser::hasSubGroups (const juce::String& path) const
{
    for (const auto& group : processor.presetManager.getUserGroups())
        if (group.startsWith (path + "/"))
            return true;
    return false;
}

// Returns false, leaving name and group untouched, when the current program is a factory preset.
// Any index below factoryCount takes this branch, including a negative one.
bool PresetBrowser::currentUserPreset (juce::String& name, juce::String& group)
{
    auto& presets = processor.presetManager;
    const int current = processor.findCurrentProgram();
    if (current < (int)presets.factoryCount)
        return false;
    name = presets.getPresetName (current);
    group = presets.getPresetGroup (current);
    return true;
}

// Repointing comes first, so the owner is told about the change only after the current program
// already points at the preset's new index. selectAgain runs last because it needs the lists that
// reportLibraryChange has just rebuilt.
void PresetBrowser::presetChanged (bool wasCurrent, const juce::String& name, const juce::String& group)
{
    if (wasCurrent)
        repointCurrentProgram (name, group);
    reportLibraryChange();
    selectAgain (name, group);
}

void PresetBrowser::reportLibraryChange()
{
    // Every change that goes through here tells the owner first and then rebuilds the folder and
    // preset lists.
    if (onLibraryChanged)
        onLibraryChanged();
    rebuild();
}

void PresetBrowser::warnPresetExists (const juce::String& title, const juce::String& name)
{
    MessageBoxes::warn (this, title,
                        "A preset called " + MessageBoxes::quoted (name) + " already exists in that folder.");
}

void PresetBrowser::repointCurrentProgram (const juce::String& name, const juce::String& group)
{
    // If the preset can't be found (index below zero), the current program is left as it was.
    const int index = processor.presetManager.indexOfPreset (name, group);
    if (index >= 0)
        processor.pointCurrentProgramAt (index);
}

//==============================================================================
juce::PopupMenu PresetBrowser::buildFolderMenu (int folderIndex) const
{
    // Precondition: folderIndex is valid and names a user group, which showFolderMenu checks
    // before calling. Item ids don't follow menu order: 3 is Reveal and 4 is Export, and the
    // handler in showFolderMenu dispatches on these ids.
    const auto& folder = folders[(size_t)folderIndex];
    juce::PopupMenu menu;
    menu.addItem (1, "Rename folder...");
    // Deleting a folder deletes its sub-folders too, so the count covers them.
    if (hasSubGroups (folder.path))
        menu.addItem (2, "Delete folder (" + juce::String (countInSubTree (folder.path)) +
                             " presets, with sub-folders)...");
    else
        menu.addItem (2, "Delete folder (" + juce::String ((int)folder.indices.size()) + " presets)...");
    menu.addSeparator();
    menu.addItem (4, "Export folder...");
    menu.addItem (3, "Reveal in Finder");
    return menu;
}

void PresetBrowser::showFolderMenu (int folderIndex, juce::Point<int> screenPosition)
{
    // Only user groups carry a path, so this returns early for the all-presets, favourites,
    // factory and user-root folders.
    if (folderIndex < 0 || folderIndex >= (int)folders.size() || folders[(size_t)folderIndex].path.isEmpty())
        return;
    buildFolderMenu (folderIndex)
        .showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({screenPosition.x, screenPosition.y, 0, 0}),
                        [safe = juce::Component::SafePointer<PresetBrowser> (this), folderIndex] (int result)
                        {
                            // A result of 0 means the menu was dismissed without a choice.
                            if (safe == nullptr || result == 0)
                                return;
                            if (result == 1)
                                safe->promptRenameFolder (folderIndex);
                            else if (result == 2)
                                safe->confirmDeleteFolder (folderIndex);
                            else if (result == 4)
                                safe->exportFolder (folderIndex);
                            else if (result == 3 && folderIndex < (int)safe->folders.size())
                            {
                                // The menu is asynchronous, so folders may have been rebuilt while
                                // it was open. The index is checked again here, and the rename,
                                // delete and export methods check it themselves. Reveal shows the
                                // folder's first preset file, so an empty folder reveals nothing.
                                const auto& indices = safe->folders[(size_t)folderIndex].indices;
                                if (!indices.empty())
                                {
                                    const auto file = safe->processor.presetManager.getPresetFile (indices.front());
                                    if (file.existsAsFile())
                                        ui::Platform::get().reveal (file);
                                }
                            }
                        });
}

void PresetBrowser::showPresetMenu (int presetIndex, juce::Point<int> screenPosition)
{
    // Factory presets get only Load. Ids 4 and 5 exist only for user presets. A dismissed menu
    // returns 0, which matches no branch.
    const bool user = presetIndex >= (int)processor.presetManager.factoryCount;
    juce::PopupMenu menu;
    menu.addItem (1, "Load");
    if (user)
    {
        menu.addSeparator();
        menu.addItem (4, "Delete...");
        menu.addSeparator();
        menu.addItem (5, "Reveal in Finder");
    }
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({screenPosition.x, screenPosition.y, 0, 0}),
                        [safe = juce::Component::SafePointer<PresetBrowser> (this), presetIndex] (int result)
                        {
                            if (safe == nullptr)
                                return;
                            if (result == 1)
                                safe->loadPreset (presetIndex);
                            else if (result == 4)
                                safe->confirmDeletePreset (presetIndex);
                            else if (result == 5)
                                safe->revealPreset (presetIndex);
                        });
}

void PresetBrowser::revealPreset (int presetIndex)
{
    // The preset's file is revealed in the platform's file browser, or nothing happens if no file
    // exists there.
    const auto file = processor.presetManager.getPresetFile (presetIndex);
    if (file.exists())
        ui::Platform::get().reveal (file);
}

//==============================================================================
void PresetBrowser::promptNewFolder()
{
    // createUserGroup returning false covers both a name that is taken and one that can't be used,
    // so the warning names both. On success only the lists are rebuilt; onLibraryChanged is not
    // called here.
    promptForName (this, "New folder", "Folder name:", {}, "Create",
                   [safe = juce::Component::SafePointer<PresetBrowser> (this)] (const juce::String& name)
                   {
                       if (safe == nullptr)
                           return;
                       if (safe->processor.presetManager.createUserGroup (name))
                           safe->rebuild();
                       else
                           MessageBoxes::warn (safe.getComponent(), "Couldn't create folder",
                                               MessageBoxes::quoted (name) +
                                                   " already exists, or the name can't be used.");
                   });
}

void PresetBrowser::promptRenameFolder (int folderIndex)
{
    if (folderIndex < 0 || folderIndex >= (int)folders.size())
        return;
    // The old path is copied now and captured by value, so the callback never reads folders, which
    // may be rebuilt while the prompt is open.
    const auto oldPath = folders[(size_t)folderIndex].path;
    promptForName (
        this, "Rename folder", "New name:", leafOf (oldPath), "Rename",
        [safe = juce::Component::SafePointer<PresetBrowser> (this), oldPath] (const juce::String& name)
        {
            if (safe == nullptr)
                return;
            // Keeps the parent part, including its "/", and replaces only the last name. For
            // example, oldPath "Keys/Pads" with the name "Strings" gives "Keys/Strings".
            const auto newPath = oldPath.upToLastOccurrenceOf ("/", true, false) + name;
            juce::String currentName, currentGroup;
            // The current program is read before the rename, while its name and old group still
            // identify it, so that group can be compared with oldPath afterwards.
            const bool hadCurrent = safe->currentUserPreset (currentName, currentGroup);
            if (!safe->processor.presetManager.renameUserGroup (oldPath, newPath))
            {
                MessageBoxes::warn (safe.getComponent(), "Rename failed",
                                    "A folder called " + MessageBoxes::quoted (name) + " already exists there.");
                return;
            }
            // A current preset in the renamed group or below it is followed to its new group. For
            // example, oldPath "Keys/Pads", newPath "Keys/Strings" and current group
            // "Keys/Pads/Warm" give "Keys/Strings/Warm". The "/" check keeps "Keys/Pads2" out.
            if (hadCurrent && (currentGroup == oldPath || currentGroup.startsWith (oldPath + "/")))
                safe->repointCurrentProgram (currentName, newPath + currentGroup.substring (oldPath.length()));
            safe->reportLibraryChange();
        });
}

void PresetBrowser::confirmDeleteFolder (int folderIndex)
{
    if (folderIndex < 0 || folderIndex >= (int)folders.size())
        return;
    const auto path = folders[(size_t)folderIndex].path;
    // The count follows the same rule as the folder menu. With sub-groups, presets are counted
    // over the whole subtree; otherwise the folder's own list is used.
    juce::String text = "Delete " + MessageBoxes::quoted (leafOf (path)) + " and the ";
    if (hasSubGroups (path))
        text << countInSubTree (path) << " presets in it and its sub-folders? This cannot be undone.";
    else
        text << (int)folders[(size_t)folderIndex].indices.size() << " presets in it? This cannot be undone.";

    MessageBoxes::ask (this, juce::MessageBoxIconType::WarningIcon, "Delete folder", text, "Delete", "Cancel",
                       [safe = juce::Component::SafePointer<PresetBrowser> (this), path] (bool yes)
                       {
                           if (!yes || safe == nullptr)
                               return;
                           // The path is captured by value because the question is answered later.
                           // After the deletion the owner is told and the lists are rebuilt.
                           safe->processor.presetManager.deleteUserGroup (path);
                           safe->reportLibraryChange();
                       });
}

void PresetBrowser::confirmDeletePreset (int presetIndex)
{
    // The name is read now for the question, while the index is captured and used only after the
    // answer. The menu offers this only for user presets.
    MessageBoxes::ask (this, juce::MessageBoxIconType::WarningIcon, "Delete preset",
                       "Delete " + MessageBoxes::quoted (processor.presetManager.getPresetName (presetIndex)) +
                           "? This cannot be undone.",
                       "Delete", "Cancel",
                       [safe = juce::Component::SafePointer<PresetBrowser> (this), presetIndex] (bool yes)
                       {
                           if (!yes || safe == nullptr)
                               return;
                           safe->processor.presetManager.deleteUserPreset (presetIndex);
                           safe->reportLibraryChange();
                       });
}

//==============================================================================
void PresetBrowser::commitRename()
{
    auto& presets = processor.presetManager;
    // Factory presets and selections out of range can't be renamed. The call returns without
    // touching the editor.
    if (selectedPreset < (int)presets.factoryCount || selectedPreset >= presets.getNumPresets())
        return;

    const auto newName = nameEditor.getText().trim();
    const auto oldName = presets.getPresetName (selectedPreset);
    // Empty or unchanged text puts the stored name back into the editor without sending a change
    // notification.
    if (newName.isEmpty() || newName == oldName)
    {
        nameEditor.setText (oldName, false);
        return;
    }

    const auto group = presets.getPresetGroup (selectedPreset);
    // Whether the preset was the current program is found out before the rename, so presetChanged
    // can follow it under its new name.
    const bool wasCurrent = processor.findCurrentProgram() == selectedPreset;
    if (!presets.renameUserPreset (selectedPreset, newName))
    {
        nameEditor.setText (oldName, false);
        // When a name clash caused the failure, the warning shows the clashing preset's name as
        // userPresetOwner returns it, not the typed text.
        if (presets.userPresetExists (newName, group))
            warnPresetExists ("Rename failed", presets.userPresetOwner (newName, group));
        else
            MessageBoxes::warn (this, "Rename failed",
                                "Couldn't rename " + MessageBoxes::quoted (oldName) + " to " +
                                    MessageBoxes::quoted (newName) + ".");
        return;
    }
    presetChanged (wasCurrent, newName, group);
}

void PresetBrowser::commitMove()
{
    auto& presets = processor.presetManager;
    if (selectedPreset < (int)presets.factoryCount || selectedPreset >= presets.getNumPresets())
        return;

    // Combo ids are 1-based positions in folderChoices, and 0 means nothing is selected. For
    // example, id 3 picks folderChoices[2].
    const int id = folderCombo.getSelectedId();
    if (id < 1 || id > (int)folderChoices.size())
        return;
    const auto target = folderChoices[(size_t)(id - 1)];
    // Choosing the preset's own folder does nothing and shows no warning.
    if (target == presets.getPresetGroup (selectedPreset))
        return;

    const auto name = presets.getPresetName (selectedPreset);
    const bool wasCurrent = processor.findCurrentProgram() == selectedPreset;
    if (!presets.moveUserPreset (selectedPreset, target))
    {
        warnPresetExists ("Move failed", name);
        // After a failed move the detail panel is filled again from the preset, which did not
        // change.
        refreshDetail();
        return;
    }
    presetChanged (wasCurrent, name, target);
}

void PresetBrowser::duplicateSelected()
{
    auto& presets = processor.presetManager;
    // Unlike rename and move, this accepts factory presets as well; only the range is checked.
    if (selectedPreset < 0 || selectedPreset >= presets.getNumPresets())
        return;
    // A negative result means no copy could be written.
    const int copy = presets.duplicatePreset (selectedPreset);
    if (copy < 0)
    {
        MessageBoxes::warn (this, "Duplicate failed",
                            "Couldn't write a copy of " +
                                MessageBoxes::quoted (presets.getPresetName (selectedPreset)) + " under a free name.");
        return;
    }
    // Selected before the lists are made again, which then show the copy as selected.
    selectedPreset = copy;
    reportLibraryChange();
}

void PresetBrowser::toggleFavorite (int presetIndex)
{
    auto& presets = processor.presetManager;
    // Here the lists are rebuilt before the owner is told, the reverse of the order in
    // reportLibraryChange.
    presets.setFavorite (presetIndex, !presets.isFavorite (presetIndex));
    rebuild();
    if (onLibraryChanged)
        onLibraryChanged();
}

//==============================================================================
bool PresetBrowser::performDrop (const juce::String& description, const juce::String& targetPath)
{
    auto& presets = processor.presetManager;
    // Drag descriptions are "p:" plus a preset index, or "f:" plus a user group path. Returns true
    // when the drop was done or had nothing to do, and false when it was refused.
    if (description.startsWith ("p:"))
    {
        const int index = description.substring (2).getIntValue();
        // Factory presets and indices out of range can't be moved. Dropping a preset on its own
        // group counts as done.
        if (index < (int)presets.factoryCount || index >= presets.getNumPresets())
            return false;
        if (presets.getPresetGroup (index) == targetPath)
            return true;
        const auto name = presets.getPresetName (index);
        const bool wasCurrent = processor.findCurrentProgram() == index;
        if (!presets.moveUserPreset (index, targetPath))
        {
            warnPresetExists ("Move failed", name);
            return false;
        }
        presetChanged (wasCurrent, name, targetPath);
        return true;
    }

    if (description.startsWith ("f:"))
    {
        const auto source = description.substring (2);
        // An empty source, or a folder dropped on itself, is refused without a message.
        if (source.isEmpty() || source == targetPath)
            return false;
        // Refuses a move into the folder's own subtree. For example, source "Keys" dropped on
        // "Keys/Pads" would have to become "Keys/Pads/Keys".
        if (targetPath.startsWith (source + "/"))
        {
            MessageBoxes::warn (this, "Move failed", "A folder can't be moved inside itself.");
            return false;
        }
        const auto leaf = leafOf (source);
        // An empty target is the user root. "Keys/Pads" dropped on the root becomes "Pads";
        // dropped on "Drums" it becomes "Drums/Pads".
        const auto newPath = targetPath.isEmpty() ? leaf : targetPath + "/" + leaf;
        // Dropping a folder on its own parent yields its current path, so nothing is renamed and
        // the drop counts as done.
        if (newPath == source)
            return true;

        juce::String currentName, currentGroup;
        const bool hadCurrent = currentUserPreset (currentName, currentGroup);
        if (!presets.renameUserGroup (source, newPath))
        {
            MessageBoxes::warn (this, "Move failed",
                                "A folder called " + MessageBoxes::quoted (leaf) + " already exists there.");
            return false;
        }
        // This uses the same rule as promptRenameFolder: a current preset inside the moved subtree
        // keeps the part of its group below the source path.
        if (hadCurrent && (currentGroup == source || currentGroup.startsWith (source + "/")))
            repointCurrentProgram (currentName, newPath + currentGroup.substring (source.length()));
        reportLibraryChange();
        return true;
    }
    return false;
}

//==============================================================================
void PresetBrowser::exportFolder (int folderIndex)
{
    // Empty folders and invalid indices return silently. The folder's name and indices are copied,
    // because folders may be rebuilt before the chooser answers.
    if (folderIndex < 0 || folderIndex >= (int)folders.size() || folders[(size_t)folderIndex].indices.empty())
        return;
    const auto name = folders[(size_t)folderIndex].name;
    const auto indices = folders[(size_t)folderIndex].indices;

    // The chooser is held in a member so it stays alive while it runs asynchronously. It starts at
    // the folder's name with the .veskbank extension on the desktop.
    chooser = ui::Platform::get().chooseFileToSave (
        *this, "Export Folder", ui::ChosenFile::onDesktop (name + ".veskbank"), "*.veskbank", true,
        [safe = juce::Component::SafePointer<PresetBrowser> (this), name, indices] (const juce::File& chosen)
        {
            // A default-constructed File means the dialog was cancelled.
            if (safe == nullptr || chosen == juce::File())
                return;
            // Both stages are asynchronous, so each callback checks its own safe pointer before it
            // uses the browser.
            ui::ChosenFile::completeAndWrite (safe.getComponent(), chosen, "veskbank",
                                              [safe, name, indices] (const juce::File& file)
                                              {
                                                  if (safe == nullptr)
                                                      return;
                                                  if (!safe->processor.presetManager.exportBank (name, indices, file))
                                                      MessageBoxes::warn (safe.getComponent(), "Export failed",
                                                                          "Couldn't write " + file.getFullPathName() +
                                                                              ".");
                                              });
        });
}

void PresetBrowser::backUpAll()
{
    auto& presets = processor.presetManager;
    // Collects every user preset, from factoryCount to the end, in index order.
    std::vector<int> indices;
    for (int i = (int)presets.factoryCount; i < presets.getNumPresets(); ++i)
        indices.push_back (i);
    if (indices.empty())
    {
        MessageBoxes::inform (this, "Nothing to back up", "You haven't saved any presets of your own yet.");
        return;
    }

    // The suggested file name carries today's date as year-month-day.
    const auto initial = ui::ChosenFile::onDesktop ("Brennik Presets " +
                                                    juce::Time::getCurrentTime().formatted ("%Y-%m-%d") + ".veskbank");
    chooser = ui::Platform::get().chooseFileToSave (
        *this, "Back Up Presets", initial, "*.veskbank", true,
        [safe = juce::Component::SafePointer<PresetBrowser> (this), indices] (const juce::File& chosen)
        {
            if (safe == nullptr || chosen == juce::File())
                return;
            ui::ChosenFile::completeAndWrite (
                safe.getComponent(), chosen, "veskbank",
                [safe, indices] (const juce::File& file)
                {
                    if (safe == nullptr)
                        return;
                    // All user presets are written into one bank titled "My Presets". The message
                    // that follows reports how many were saved.
                    if (!safe->processor.presetManager.exportBank ("My Presets", indices, file))
                    {
                        MessageBoxes::warn (safe.getComponent(), "Back up failed",
                                            "Couldn't write " + file.getFullPathName() + ".");
                        return;
                    }
                    MessageBoxes::inform (safe.getComponent(), "Backed up",
                                          juce::String ((int)indices.size()) + " presets saved to " +
                                              file.getFileName() +
                                              ".\nImport that file to restore them, folders and all.");
                });
        });
}
} // namespace vesk
