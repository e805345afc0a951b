// A RIFF WAVE file open for reading, shared by the sounds made from it through its use counter.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/WaveFile.h"
#include "platform/base/Result.h"

constexpr std::uint32_t WAVEFILE_READ = 1;

class CWaveFile {
  public:
    CWaveFile();
    ~CWaveFile();
    CWaveFile(const CWaveFile&) = delete;
    CWaveFile& operator=(const CWaveFile&) = delete;

    // Mode WAVEFILE_READ only. A damaged file is refused with one log line naming it and what is wrong.
    plat::HRESULT Open(const char* fileName, const plat::audio::WaveFormat* format, std::uint32_t mode);
    // With two or more users only the count goes down; otherwise the file is closed.
    plat::HRESULT Close();
    plat::HRESULT Read(std::uint8_t* buffer, std::uint32_t sizeToRead, std::uint32_t* sizeRead);
    plat::HRESULT ResetFile();
    std::uint32_t GetSize() const { return dataSize; }
    const plat::audio::WaveFormat* GetFormat() const { return format.get(); }
    const std::string& GetFileName() const { return fileName; }

    std::unique_ptr<plat::audio::WaveFormat> format;
    plat::audio::WaveReader reader;
    std::uint32_t dataSize = 0;
    std::uint32_t openMode = 0;
    std::uint32_t useCounter = 0;

  protected:
    plat::HRESULT ReadMMIO();

  private:
    std::string fileName;
    std::string pendingError; // what ReadMMIO found wrong, for Open's one line
};
