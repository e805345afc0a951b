// Wave files: good ones of every layout read whole; damaged and hostile ones refused with one log line
// naming the file and what is wrong, and no sound made from them.
#include <gtest/gtest.h>

#include "common/sound/CSound.h"
#include "common/sound/CWaveFile.h"
#include "tests/sound/SoundTestSupport.h"

using soundtest::put16;
using soundtest::put32;
using soundtest::waveBytes;

namespace {

// Builds one RIFF chunk: the four-byte id, the body's size as a little-endian 32-bit count, the
// body, and a zero pad byte when the body is odd. The size counts the body only, so chunk("LIST",
// "abc") is 12 bytes but says 3.
std::string chunk(const char* id, const std::string& body) {
    std::string s = id;
    put32(s, std::uint32_t(body.size()));
    s += body;
    if (body.size() & 1) s += '\0';
    return s;
}

// The RIFF size is 4 for "WAVE" plus the chunks' bytes. extraSize lets a case claim more than the
// file holds, as riffTooLong does with 5000.
std::string riff(const std::string& chunks, std::uint32_t extraSize = 0) {
    std::string s = "RIFF";
    put32(s, std::uint32_t(4 + chunks.size()) + extraSize);
    return s + "WAVE" + chunks;
}

// The 16-byte body of a format chunk, with the byte rate and block align worked out from the rest.
// For 22050 Hz, 1 channel and 16 bits, these are 44100 and 2. The tail follows as extra format
// bytes.
std::string fmt(int tag, int channels, int rate, int bits, const std::string& tail = "") {
    std::string s;
    put16(s, std::uint32_t(tag));
    put16(s, std::uint32_t(channels));
    put32(s, std::uint32_t(rate));
    put32(s, std::uint32_t(rate * channels * bits / 8));
    put16(s, std::uint32_t(channels * bits / 8));
    put16(s, std::uint32_t(bits));
    return s + tail;
}

class WaveFiles : public soundtest::SoundServiceFixture {};

TEST_F(WaveFiles, GoodFilesOfEveryLayoutAreReadWhole) {
    // Seven bytes is odd, so data8 also tests padding. Its 0x90 differs from data16's 0x11, so the
    // first byte read shows which data came back.
    const std::string data8(7, '\x90'), data16(400, '\x11');
    std::string extra;
    // A count of 2 and then two bytes, so the "extra" case expects two extra format bytes.
    put16(extra, 2);
    extra += "xy";
    struct Case {
        const char* name;
        std::string bytes;
        std::uint16_t channels, bits, extraBytes;
        std::uint32_t dataSize;
    };
    // waveBytes writes a 44-byte header (12 for RIFF, 24 for the format chunk, 8 for the data
    // header). Cutting at 44 + 7 drops only the pad byte.
    const Case cases[] = {
        {"mono8", waveBytes(data8, 1, 11025, 8), 1, 8, 0, 7},
        {"stereo16", waveBytes(data16, 2, 44100, 16), 2, 16, 0, 400},
        // Chunks before the format and between it and the data; an odd chunk is padded.
        {"chunks",
         riff(chunk("LIST", "abc") + chunk("fmt ", fmt(1, 1, 22050, 16)) + chunk("fact", "zzzz") +
              chunk("data", data16)),
         1, 16, 0, 400},
        {"extra", riff(chunk("fmt ", fmt(2, 1, 22050, 8, extra)) + chunk("data", data16)), 1, 8, 2, 400},
        // The data before the format; a final pad byte missing.
        {"dataFirst", riff(chunk("data", data8) + chunk("fmt ", fmt(1, 1, 8000, 8))), 1, 8, 0, 7},
        {"noPad", waveBytes(data8, 1, 11025, 8).substr(0, 44 + 7), 1, 8, 0, 7},
    };
    for (const Case& c : cases) {
        const std::string path = folder + c.name + ".wav";
        testsupport::writeWholeFile(path, c.bytes);
        CWaveFile wave;
        ASSERT_EQ(wave.Open(path.c_str(), nullptr, WAVEFILE_READ), 0) << c.name;
        EXPECT_EQ(wave.GetFormat()->channels, c.channels) << c.name;
        EXPECT_EQ(wave.GetFormat()->bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(wave.GetFormat()->extra.size(), c.extraBytes) << c.name;
        EXPECT_EQ(wave.GetSize(), c.dataSize) << c.name;
        // The buffer is ten bytes larger than the data, so Read must stop at the data's size.
        std::vector<std::uint8_t> out(c.dataSize + 10);
        std::uint32_t read = 0;
        ASSERT_EQ(wave.Read(out.data(), std::uint32_t(out.size()), &read), 0);
        EXPECT_EQ(read, c.dataSize) << c.name;
        EXPECT_EQ(out[0], std::uint8_t(c.bits == 8 && c.dataSize == 7 ? 0x90 : 0x11)) << c.name;
        // Rewinds to the start of the data. Reading three bytes again shows the file can be read
        // anew after a full read.
        ASSERT_EQ(wave.ResetFile(), 0);
        ASSERT_EQ(wave.Read(out.data(), 3, &read), 0);
        EXPECT_EQ(read, 3u);
    }
}

TEST_F(WaveFiles, DamagedAndHostileFilesAreRefusedWithOneLine) {
    start();
    const std::string data(100, '\0');
    // The count says 60000 extra format bytes, but none follow it.
    std::string hugeExtra;
    put16(hugeExtra, 60000);
    std::string lyingData = "data";
    // A data header claiming nearly 2 GiB, with only 100 bytes after it.
    put32(lyingData, 0x7FFFFFF0u);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    // "notWave" gives its length because of its zero bytes. "dataCutShort" keeps 90 of 144 bytes,
    // so 46 of the 100 data bytes are left.
    const Case cases[] = {
        {"empty", "", "too few for a RIFF header"},
        {"notRiff", "RIFX" + std::string(40, 'a'), "is not a RIFF file"},
        {"notWave", std::string("RIFF\x04\0\0\0AVI ", 12), "not WAVE"},
        {"riffTooLong", riff(chunk("fmt ", fmt(1, 1, 22050, 16)) + chunk("data", data), 5000),
         "is cut short"},
        {"dataCutShort", riff(chunk("fmt ", fmt(1, 1, 22050, 16)) + chunk("data", data)).substr(0, 90),
         "is cut short"},
        {"dataPastEnd", riff(chunk("fmt ", fmt(1, 1, 22050, 16)) + lyingData + data, 0), "runs past the end"},
        {"shortFormat", riff(chunk("fmt ", fmt(1, 1, 22050, 16).substr(0, 12)) + chunk("data", data)),
         "fewer than 16"},
        {"hugeExtra", riff(chunk("fmt ", fmt(2, 1, 22050, 16, hugeExtra)) + chunk("data", data)),
         "extra format bytes"},
        {"noChannels", riff(chunk("fmt ", fmt(1, 0, 22050, 16)) + chunk("data", data)), "no channels"},
        {"noData", riff(chunk("fmt ", fmt(1, 1, 22050, 16))), "no data chunk"},
        {"noFormat", riff(chunk("data", data)), "no format chunk"},
    };
    for (const Case& c : cases) {
        const std::string path = folder + c.name + ".wav";
        testsupport::writeWholeFile(path, c.bytes);
        // Only what this open adds to the log is measured. It must be exactly one line, naming the
        // path and the reason.
        const std::size_t before = log().size();
        CWaveFile* wave = service.manager->OpenWave(path.c_str());
        EXPECT_EQ(wave, nullptr) << c.name;
        delete wave;
        const std::string added = log().substr(before);
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << c.name << ": " << added;
        EXPECT_NE(added.find(path), std::string::npos) << c.name << ": " << added;
        EXPECT_NE(added.find(c.reason), std::string::npos) << c.name << ": " << added;
    }
    // A sound from a file of a format the mixer cannot play is refused too.
    const std::string adpcm = folder + "adpcm.wav";
    // The file reads well but has format tag 2, so creating a sound from it returns
    // plat::DSERR_BADFORMAT and leaves the pointer null.
    testsupport::writeWholeFile(adpcm, riff(chunk("fmt ", fmt(2, 1, 22050, 8)) + chunk("data", data)));
    CSound* sound = nullptr;
    EXPECT_EQ(service.manager->Create(&sound, adpcm.c_str(), nullptr, 0x80), plat::DSERR_BADFORMAT);
    EXPECT_EQ(sound, nullptr);
}

TEST_F(WaveFiles, AHostileEffectFileIsSaidOnceAndNeverPlayed) {
    start();
    const std::string path = sysFiles.soundFolder + "gunfire0.wav";
    testsupport::writeWholeFile(
        path, riff(chunk("fmt ", fmt(1, 1, 22050, 16)) + std::string("data\xff\xff\xff\x7f")));
    const std::int32_t gun = 1;
    const float at[3] = {0, 0, 10}, none[3] = {0, 0, 0}, size = 0.1f;
    // Five shots of the same kind: the log must still hold only one line for the file, and no slot
    // is created.
    for (int shot = 0; shot < 5; ++shot)
        service.sfx_Add3DSimple(&gun, at, none, &size);
    const std::string text = log();
    EXPECT_EQ(soundtest::countOf(text, "runs past the end"), 1) << text;
    EXPECT_EQ(soundtest::countOf(text, "Error: can't open wave file"), 1) << text;
    EXPECT_EQ(service.createdCount(), 0);
}

} // namespace
