/*
 * Saves a copy of an existing file under a name the user chose. saveCopyAs adds a missing
 * extension and asks before replacing a file that the added extension lands on. copyOver writes a
 * hidden sibling and renames it onto the target, so a failed copy leaves the target as it was. A
 * failure shows a warning box, and done learns whether the copy was written.
 */
#include "ui/topbar/FileSaver.h"

#include "ui/shell/MessageBoxes.h"

namespace vesk::ui
{
bool FileSaver::copyOver (const juce::File& source, const juce::File& target)
{
    // A missing source, a default File as target or a folder as target fails before anything is
    // created.
    if (!source.existsAsFile() || target == juce::File() || target.isDirectory())
        return false;

    // The sibling goes when this scope ends, unless it was renamed into place.
    juce::TemporaryFile sibling (target, juce::TemporaryFile::useHiddenFile);
    {
        // The streams close at the end of this block, before the rename.
        juce::FileInputStream in (source);
        juce::FileOutputStream out (sibling.getFile());
        if (in.failedToOpen() || out.failedToOpen())
            return false;
        const auto size = in.getTotalLength();
        // Passing -1 copies to the end of the source. A count that differs from the source's
        // length means a short read or write.
        if (out.writeFromInputStream (in, -1) != size)
            return false;
        out.flush();
        if (!out.getStatus().wasOk())
            return false;
    }
    // On success the sibling has been moved onto target, so the TemporaryFile has nothing left to
    // delete.
    return sibling.getFile().replaceFileIn (target);
}

void FileSaver::askToReplace (juce::Component* from, const juce::File& target, std::function<void (bool)> answer)
{
    MessageBoxes::ask (from, juce::MessageBoxIconType::QuestionIcon, "Replace File?",
                       target.getFileName().quoted() + " already exists. Replace it?", "Replace", "Cancel",
                       std::move (answer));
}

void FileSaver::showSaveFailed (juce::Component* from, const juce::File& target)
{
    MessageBoxes::warn (from, "Save failed", "Couldn't write " + target.getFullPathName() + ".");
}

void FileSaver::saveCopyAs (juce::Component* from, const juce::File& source, const juce::File& chosen,
                            const juce::String& extension, std::function<void (bool)> done)
{
    // A default File is a cancelled dialog, so nothing is saved and done is not called.
    if (chosen == juce::File())
        return;

    // from can be deleted while the question box is open. The save lambda reaches it only through
    // this pointer, so a failure then shows its warning as for a null component.
    const juce::Component::SafePointer<juce::Component> safeFrom (from);
    const auto save = [source, done, safeFrom] (const juce::File& target)
    {
        const auto saved = copyOver (source, target);
        if (!saved)
            showSaveFailed (safeFrom.getComponent(), target);
        if (done)
            done (saved);
    };

    // Only a name without an extension is completed, and only with a non-empty extension.
    // Declining the replace reports false to done.
    if (chosen.getFileExtension().isEmpty() && extension.isNotEmpty())
    {
        const auto completed = chosen.withFileExtension (extension);
        if (completed.exists())
        {
            askToReplace (from, completed,
                          [save, completed, done] (bool replace)
                          {
                              if (replace)
                                  save (completed);
                              else if (done)
                                  done (false);
                          });
            return;
        }
        save (completed);
        return;
    }

    // A name that came with its own extension is written without asking.
    save (chosen);
}
} // namespace vesk::ui
