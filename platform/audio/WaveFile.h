// The RIFF WAVE reader under the sound layer. Every file is untrusted: each size and count is checked
// against the file before it is used, and a damaged file is refused with one sentence saying why.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace plat::audio {

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// The format block of a wave file ("fmt " chunk): the PCM fields, then any extra bytes of other formats.
struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::vector<std::uint8_t> extra;
};

// A data chunk larger than this is refused: no sound of the game comes near it.
constexpr std::uint32_t kMaxWaveDataBytes = 256u << 20;

class WaveReader {
  public:
    WaveReader() = default;
    ~WaveReader();
    WaveReader(const WaveReader&) = delete;
    WaveReader& operator=(const WaveReader&) = delete;

    // Opens the file and reads its header: the RIFF WAVE frame, the format and where the data lies. On
    // failure the reader is closed and error holds what is wrong (without the file name).
    bool Open(const std::string& path, std::string& error);
    // Back to the first byte of the data.
    bool ResetFile(std::string& error);
    // Copies up to bytes of the data that is left; read gets the count (0 at the end of the data).
    bool Read(void* destination, std::uint32_t bytes, std::uint32_t* read, std::string& error);
    void Close();

    bool IsOpen() const { return file != nullptr; }
    const WaveFormat& Format() const { return format; }
    std::uint32_t DataSize() const { return dataSize; }

  private:
    std::FILE* file = nullptr;
    WaveFormat format;
    std::uint64_t dataOffset = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t dataRead = 0;
};

} // namespace plat::audio
