// Music: tracks played in turn from the loading worker, the fade from one to the next, a track that
// cannot be read skipped, the music volume, and a shut-down while the worker runs.
#include <gtest/gtest.h>

#include "common/sound/CSound.h"
#include "tests/sound/SoundTestSupport.h"

using soundtest::mixFor;

namespace {

const double kToneRms = 0.5 / std::sqrt(2.0);

class Music : public soundtest::SoundServiceFixture {
  protected:
    void writeTrack(const std::string& name, const std::string& bytes) {
        testsupport::writeWholeFile(sysFiles.musicFolder + name, bytes);
    }
    // Frames of the music upkeep and the mixer together until the condition holds (or 20 s of frames).
    // Each frame starts once the loader is done, so a track takes the same frames on any machine.
    template <class Done> soundtest::Output runUntil(Done done, float frame = 0.02f) {
        soundtest::Output o;
        for (int frames = 0; !done(o) && frames < int(20.0f / frame); ++frames) {
            service.waitForMusicLoader();
            service.sfx_UpdateMus(frame);
            o = mixFor(device(), int(frame * 22050.0f));
            played += frame;
        }
        return o;
    }
    bool playingTone(const soundtest::Output& o, double hz) {
        return service.music.created && o.rmsLeft > 0.1 * kToneRms && std::fabs(o.pitch - hz) < 30.0;
    }
    double played = 0.0;
};

TEST_F(Music, TracksFadeIntoEachOtherAndADamagedOneIsSkipped) {
    writeTrack("a.wav", soundtest::toneWave(441.0, 0.5, 6.0));
    writeTrack("b.wav", soundtest::toneWave(882.0, 0.5, 2.0));
    writeTrack("c.wav", "RIFF-damaged");
    testsupport::writeWholeFile(sysFiles.musicFolder + "notes.txt", "not a track");
    start();
    service.sfx_ListMusic();
    ASSERT_EQ(service.musicList, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));

    service.sfx_PlayMusByName("a.wav");
    auto o = runUntil([&](const soundtest::Output& out) { return playingTone(out, 441.0); });
    ASSERT_TRUE(playingTone(o, 441.0));
    EXPECT_NEAR(o.rmsLeft, kToneRms, 0.02 * kToneRms);

    // Asked for b while a plays: a fades out at 30 dB a second, then b follows.
    service.sfx_PlayMusByName("b.wav");
    played = 0.0;
    o = runUntil([&](const soundtest::Output&) { return played >= 1.0; });
    EXPECT_NEAR(20.0 * std::log10(o.rmsLeft / kToneRms), -30.0, 1.5);
    runUntil([&](const soundtest::Output&) { return !service.musicFading; });
    EXPECT_NEAR(played, 10000.0 / 3000.0, 0.05);
    o = runUntil([&](const soundtest::Output& out) { return playingTone(out, 882.0); });
    ASSERT_TRUE(playingTone(o, 882.0));

    // b ends; c cannot be read (said once) and is passed over for a.
    played = 0.0;
    o = runUntil([&](const soundtest::Output& out) { return playingTone(out, 441.0); });
    EXPECT_TRUE(playingTone(o, 441.0));
    EXPECT_GT(played, 1.5);
    EXPECT_EQ(soundtest::countOf(log(), "c.wav"), 1) << log();

    // The music volume: 0.5 is 50 dB down.
    musicVolume = 0.5f;
    service.sfx_SetMusVolume();
    EXPECT_NEAR(mixFor(device(), 2205).rmsLeft, std::pow(10.0, -2.5) * kToneRms,
                0.03 * std::pow(10.0, -2.5) * kToneRms);
}

TEST_F(Music, AFadeEndsAtAnyFrameRateAndOneTrackRepeats) {
    writeTrack("only.wav", soundtest::toneWave(441.0, 0.5, 1.0));
    start();
    service.sfx_ListMusic();
    service.sfx_PlayMusByName("only.wav");
    ASSERT_TRUE(
        playingTone(runUntil([&](const soundtest::Output& out) { return playingTone(out, 441.0); }), 441.0));
    service.sfx_PlayMus(1);
    ASSERT_EQ(service.musicFading, 1);
    // A tenth of a millisecond a frame still fades: the fraction of a hundredth of a decibel is kept.
    const std::int32_t before = service.music.volume;
    for (int i = 0; i < 100; ++i)
        service.sfx_UpdateMus(0.0001f);
    EXPECT_NEAR(service.music.volume, before - 30, 1);
    // The same track comes again after the fade.
    played = 0.0;
    auto o = runUntil(
        [&](const soundtest::Output& out) { return !service.musicFading && playingTone(out, 441.0); });
    EXPECT_TRUE(playingTone(o, 441.0));
    EXPECT_EQ(service.currentTrack, 0);
}

TEST_F(Music, ATrackIsReadWholeOnTheLoaderNotWhenItStarts) {
    writeTrack("a.wav", soundtest::toneWave(441.0, 0.5, 3.0));
    start();
    service.sfx_ListMusic();
    service.sfx_PlayMusByName("a.wav");
    service.waitForMusicLoader();
    ASSERT_EQ(service.music.created, 0) << "no frame has started it yet";
    // The file is silent from here on: a track still read at its start would play silence.
    writeTrack("a.wav", soundtest::toneWave(441.0, 0.0, 3.0));
    const auto o = runUntil([&](const soundtest::Output& out) { return playingTone(out, 441.0); });
    EXPECT_TRUE(playingTone(o, 441.0));
}

TEST_F(Music, ShutDownAndRequestsWhileTheLoaderRuns) {
    // A long track keeps the loader busy for a moment.
    writeTrack("long.wav", soundtest::toneWave(441.0, 0.5, 60.0));
    writeTrack("short.wav", soundtest::toneWave(882.0, 0.5, 1.0));
    for (int round = 0; round < 10; ++round) {
        start();
        service.sfx_ListMusic();
        service.sfx_PlayMusByName("long.wav");
        // Requests pile up while it loads: still one loader, one track.
        service.sfx_PlayMusByName("short.wav");
        service.sfx_PlayMus(0);
        service.sfx_UpdateMus(0.02f);
        if (round % 2) {
            runUntil([&](const soundtest::Output&) { return service.music.created != 0; });
            EXPECT_TRUE(service.music.created);
        }
        // Freed at once: it waits for the loader, and nothing it made is left.
        service.ds_Free();
        EXPECT_FALSE(service.musicLoaderRunning());
        EXPECT_FALSE(service.nextWave);
    }
    // With the sound off no music operation does anything.
    start();
    service.sfx_ListMusic();
    soundOff = 1;
    service.sfx_PlayMusByName("short.wav");
    service.sfx_PlayMus(0);
    service.sfx_UpdateMus(0.1f);
    EXPECT_FALSE(service.musicLoaderRunning());
    EXPECT_EQ(service.music.created, 0);
}

} // namespace
