#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE objects in the tests need the framework initialised and a message manager
// on the main thread, as a host provides it.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
