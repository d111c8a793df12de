/*
 * Writes an executable Python script that appends one JSON line per run to a record file, holding
 * its argv, pid, session id, open descriptors and stdin target. runs() parses that file, and
 * waitForRuns() polls it every 10 ms until enough lines exist or time runs out.
 */
#include "services/RecordingProgram.h"

#include "services/LocalServer.h"

RecordingProgram::RecordingProgram (const juce::File& folder, const juce::String& name)
    : program (folder.getChildFile (name))
    , record (folder.getChildFile (name + ".runs"))
{
    folder.createDirectory();
    // Written without a byte-order mark and with "\n" line endings, so the file starts with "#!"
    // and the interpreter line has no stray carriage return.
    program.replaceWithText (scriptText (record), false, false, "\n");
    program.setExecutePermission (true);
}

juce::String RecordingProgram::scriptText (const juce::File& recordFile)
{
    return "#!/usr/bin/env python3\n"
           "import json, os, sys\n"
           "entry = {'argv': sys.argv, 'pid': os.getpid(), 'sid': os.getsid(0),\n"
           "         'fds': sorted(int(f) for f in os.listdir('/proc/self/fd')),\n"
           "         'stdin': os.readlink('/proc/self/fd/0')}\n"
           "with open(" +
           juce::JSON::toString (recordFile.getFullPathName()) +
           ", 'a') as f:\n"
           "    f.write(json.dumps(entry) + '\\n')\n";
}

juce::Array<juce::var> RecordingProgram::runs() const
{
    return readJsonLines (record);
}

bool RecordingProgram::waitForRuns (int count, int timeoutMs) const
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (runs().size() < count)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}
