/*
 * Adds a missing extension to a name picked in a save dialog, and asks before replacing another
 * existing file that the new name points to. It also replaces a file by copying into a hidden
 * sibling and renaming that over the target. completeAndWrite may call the write callback later,
 * from the message box answer, after it has returned.
 */
#include "ui/FileSaving.h"

#include "ui/MessageBoxes.h"

#include <cstdio>

namespace vesk::ui
{
juce::File FileSaving::withExtension (const juce::File& chosen, const juce::String& extension)
{
    return chosen.hasFileExtension ({}) ? chosen.withFileExtension (extension) : chosen;
}

void FileSaving::completeAndWrite (const juce::File& chosen, const juce::String& extension,
                                   std::function<void (const juce::File&)> write)
{
    const auto target = withExtension (chosen, extension);
    // An unchanged name was already confirmed in the dialog, and a completed name with no file
    // behind it has nothing to replace.
    if (target == chosen || !target.exists())
    {
        write (target);
        return;
    }

    MessageBoxes::ask (juce::MessageBoxIconType::QuestionIcon, "Replace File?",
                       MessageBoxes::quoted (target.getFileName()) + " already exists. Replace it?", "Replace",
                       "Cancel",
                       [target, write = std::move (write)] (bool replace)
                       {
                           if (replace)
                               write (target);
                       });
}

bool FileSaving::copyOver (const juce::File& source, const juce::File& target)
{
    if (source == target)
        return true;

    // The temporary sits in the target's own folder, so the rename only swaps names within one
    // directory.
    const auto temp = target.getSiblingFile ("." + target.getFileName() + ".part");
    // Clears any leftover file of that name before copying.
    temp.deleteFile();
    if (!source.copyFileTo (temp))
    {
        temp.deleteFile();
        return false;
    }
    // rename() replaces the target in one step; the framework's move deletes it first.
    if (std::rename (temp.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temp.deleteFile();
        return false;
    }
    return true;
}
} // namespace vesk::ui
