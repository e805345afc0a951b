// Wave files for the sound layer: the header checks of the platform's reader, failures logged with
// their tag and the file's name.
#include "common/sound/CWaveFile.h"

#include "common/core/cSysFiles.h"

using plat::HRESULT;

CWaveFile::CWaveFile() = default;

CWaveFile::~CWaveFile() {
    // Destruction closes whatever the use counter says.
    reader.Close();
}

HRESULT CWaveFile::Open(const char* name, const plat::audio::WaveFormat*, std::uint32_t mode) {
    // Only read mode is accepted, and the format argument is not used.
    if (!name || !*name || mode != WAVEFILE_READ) return plat::E_INVALIDARG;
    // Reopening clears the old state, so a failed open leaves no format and a size of 0.
    reader.Close();
    format.reset();
    dataSize = 0;
    fileName = name;
    openMode = mode;
    const HRESULT hr = ReadMMIO();
    if (plat::FAILED(hr)) {
        sysFiles.logError("CWaveFile::Open", "Error on ReadMMIO: \"%s\" %s", fileName.c_str(),
                          pendingError.c_str());
        return hr;
    }
    // dataSize is set only after ReadMMIO succeeds.
    dataSize = reader.DataSize();
    return plat::S_OK;
}

HRESULT CWaveFile::ReadMMIO() {
    // reader.Open writes its reason into pendingError. Open then logs that reason with the file
    // name.
    if (!reader.Open(fileName, pendingError)) return plat::E_FAIL;
    try {
        format = std::make_unique<plat::audio::WaveFormat>(reader.Format());
    } catch (const std::bad_alloc&) {
        pendingError = "Error on new WAVWFORMATEX*";
        // The reader is closed, so a failed allocation leaves no file open.
        reader.Close();
        return plat::E_OUTOFMEMORY;
    }
    return plat::S_OK;
}

HRESULT CWaveFile::ResetFile() {
    std::string error;
    if (!reader.ResetFile(error)) {
        sysFiles.logError("CWaveFile::ResetFile", "Error on mmioSeek: \"%s\" %s", fileName.c_str(),
                          error.c_str());
        return plat::E_FAIL;
    }
    return plat::S_OK;
}

HRESULT CWaveFile::Read(std::uint8_t* buffer, std::uint32_t sizeToRead, std::uint32_t* sizeRead) {
    // If sizeRead is given, it reads 0 on every failure path.
    if (sizeRead) *sizeRead = 0;
    if (!buffer || !sizeRead) return plat::E_INVALIDARG;
    std::string error;
    if (!reader.Read(buffer, sizeToRead, sizeRead, error)) {
        sysFiles.logError("CWaveFile::Read", "Error on mmioAdvance: \"%s\" %s", fileName.c_str(),
                          error.c_str());
        return plat::E_FAIL;
    }
    return plat::S_OK;
}

HRESULT CWaveFile::Close() {
    // For example, a useCounter of 3 drops to 2 and the file stays open. At 1 or 0 the counter is
    // set to 0 and the reader is closed.
    if (useCounter >= 2) {
        --useCounter;
        return plat::S_OK;
    }
    useCounter = 0;
    reader.Close();
    return plat::S_OK;
}
