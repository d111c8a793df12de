/*
 * Completes a save-dialog name with an extension and hands it to the caller's write function. When
 * the added extension lands on an existing file, FileSaver's question comes first.
 */
#include "ui/topbar/ChosenFile.h"

#include "ui/topbar/FileSaver.h"

namespace vesk::ui
{
juce::File ChosenFile::onDesktop (const juce::String& fileName)
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory)
        .getChildFile (juce::File::createLegalFileName (fileName));
}

juce::File ChosenFile::withExtension (const juce::File& chosen, const juce::String& extension)
{
    return chosen.getFileExtension().isEmpty() ? chosen.withFileExtension (extension) : chosen;
}

void ChosenFile::completeAndWrite (juce::Component* from, const juce::File& chosen, const juce::String& extension,
                                   std::function<void (const juce::File&)> write)
{
    const auto target = withExtension (chosen, extension);
    // target equals chosen when the picked name already had an extension, so nothing is asked. For
    // example, "bank" with "fxb" becomes bank.fxb, which is asked about only if bank.fxb exists.
    if (target == chosen || !target.exists())
    {
        write (target);
        return;
    }

    FileSaver::askToReplace (from, target,
                             [target, write = std::move (write)] (bool replace)
                             {
                                 // Cancel, Escape or a closed box writes nothing and gives write
                                 // no call at all.
                                 if (replace)
                                     write (target);
                             });
}
} // namespace vesk::ui
