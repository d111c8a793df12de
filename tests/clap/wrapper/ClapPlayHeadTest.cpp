/*
 * Tests that ClapPlayHead turns the transport event given to update into a juce position, passing
 * on only the fields whose flags are set, and that it has no position before any update or after
 * update with null.
 */
#include <gtest/gtest.h>

#include "clap/ClapPlayHead.h"

using namespace vesk;

TEST (ClapPlayHead, GivesTheHostTransportOfTheBlock)
{
    ClapPlayHead head;
    EXPECT_FALSE (head.getPosition().hasValue()) << "before any block";

    clap::EventTransport transport{};
    transport.header = {sizeof (transport), 0, clap::coreEventSpaceId, clap::eventTransport, 0};
    transport.flags = clap::transportHasTempo | clap::transportHasBeatsTimeline | clap::transportHasSecondsTimeline |
                      clap::transportHasTimeSignature | clap::transportIsPlaying;
    transport.tempo = 132.5;
    // Positions are fixed point: 6 times fixedPointFactor plus half of it reads back as a PPQ
    // position of 6.5.
    transport.songPosBeats = 6 * clap::fixedPointFactor + clap::fixedPointFactor / 2;
    transport.songPosSeconds = 3 * clap::fixedPointFactor;
    transport.barStart = 4 * clap::fixedPointFactor;
    transport.barNumber = 1;
    transport.tsigNum = 7;
    transport.tsigDenom = 8;
    head.update (&transport);

    auto position = head.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_DOUBLE_EQ (*position->getBpm(), 132.5);
    EXPECT_DOUBLE_EQ (*position->getPpqPosition(), 6.5);
    EXPECT_DOUBLE_EQ (*position->getPpqPositionOfLastBarStart(), 4.0);
    EXPECT_DOUBLE_EQ (*position->getTimeInSeconds(), 3.0);
    EXPECT_EQ (position->getTimeSignature()->numerator, 7);
    EXPECT_EQ (position->getTimeSignature()->denominator, 8);
    EXPECT_TRUE (position->getIsPlaying());
    // Recording reads false because its flag is not among those set.
    EXPECT_FALSE (position->getIsRecording());

    // Only what the flags vouch for is passed on; a tempo that is not a number is none.
    transport.flags = clap::transportHasTempo;
    transport.tempo = NAN;
    head.update (&transport);
    position = head.getPosition();
    ASSERT_TRUE (position.hasValue());
    EXPECT_FALSE (position->getBpm().hasValue());
    EXPECT_FALSE (position->getPpqPosition().hasValue());
    EXPECT_FALSE (position->getIsPlaying());

    // A null transport clears what the last block gave, leaving no position as before any block.
    head.update (nullptr);
    EXPECT_FALSE (head.getPosition().hasValue());
}
