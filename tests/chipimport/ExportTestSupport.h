#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vesk::test
{

// Points the system's temporary folder (TMPDIR) at a fresh folder for the test's life, so that exported
// files land there and never in a folder shared with anything else.
class ScopedTempRoot
{
public:
    ScopedTempRoot()
        : root (juce::File::createTempFile ("brennik-export"))
    {
        root.createDirectory();
        if (const char* old = std::getenv ("TMPDIR"))
            previous = old;
        ::setenv ("TMPDIR", root.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTempRoot()
    {
        if (previous.isEmpty())
            ::unsetenv ("TMPDIR");
        else
            ::setenv ("TMPDIR", previous.toRawUTF8(), 1);
        root.deleteRecursively();
    }

    juce::File root;

private:
    juce::String previous;
};

class ExportFixture : public ::testing::Test
{
protected:
    ScopedTempRoot temp;
};

} // namespace vesk::test
