// The RIFF WAVE reader: a walk over the file's chunks with every size held against the file's length.
#include "platform/audio/WaveFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace plat::audio {

namespace {

// More chunks than this in one sound file is a hostile file, not a sound.
constexpr int kMaxChunks = 1024;

// Assembles four bytes least significant first; the bytes 01 02 00 00 give 0x201, which is 513.
std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) {
    // The OR is done in int and narrowed, so only the two given bytes count.
    return std::uint16_t(p[0] | p[1] << 8);
}

// A chunk id as printable text for the error ("fmt ", or "\x01..." shown as dots).
std::string idText(const std::uint8_t* p) {
    // Each byte outside printable ASCII (0x20 to 0x7E) keeps its '.', so the error text never
    // carries control or high bytes from the file.
    std::string s(4, '.');
    for (int i = 0; i < 4; ++i)
        if (p[i] >= 0x20 && p[i] < 0x7F) s[std::size_t(i)] = char(p[i]);
    return s;
}

std::string textf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Text longer than 255 characters is cut off, and vsnprintf always ends it with a NUL.
std::string textf(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

// Both the seek and the full read must succeed; a short read near the end of the file counts as
// failure, so callers never see half-filled buffers as data.
bool readAt(std::FILE* f, std::uint64_t offset, void* out, std::size_t bytes) {
    return fseeko(f, off_t(offset), SEEK_SET) == 0 && std::fread(out, 1, bytes, f) == bytes;
}

} // namespace

WaveReader::~WaveReader() {
    Close();
}

// Clears the data bounds but leaves format as it is; Open resets format itself before reading a
// new header.
void WaveReader::Close() {
    if (file) std::fclose(file);
    file = nullptr;
    dataOffset = 0;
    dataSize = dataRead = 0;
}

bool WaveReader::Open(const std::string& path, std::string& error) {
    // Closing first means a second Open on the same reader drops the earlier file and its bounds.
    Close();
    format = WaveFormat{};
    file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = textf("cannot be opened: %s", std::strerror(errno));
        return false;
    }
    // Every refusal below goes through here, so on failure the reader is closed and Read or
    // ResetFile report "is not open".
    auto fail = [&](std::string text) {
        error = std::move(text);
        Close();
        return false;
    };
    // The file's length comes from seeking to its end; every chunk size below is held against it.
    if (fseeko(file, 0, SEEK_END) != 0) return fail("cannot be read to its end");
    const off_t length = ftello(file);
    if (length < 0) return fail("cannot be read to its end");
    const std::uint64_t fileSize = std::uint64_t(length);

    std::uint8_t header[12];
    if (fileSize < 12 || !readAt(file, 0, header, 12))
        return fail(textf("holds %llu bytes, too few for a RIFF header", (unsigned long long)fileSize));
    if (std::memcmp(header, "RIFF", 4) != 0) return fail("is not a RIFF file");
    if (std::memcmp(header + 8, "WAVE", 4) != 0)
        return fail("is a RIFF file of type '" + idText(header + 8) + "', not WAVE");
    // The RIFF size field excludes the 8-byte "RIFF"+size prefix, hence the added 8.
    const std::uint64_t riffEnd = 8ull + le32(header + 4);
    // One missing pad byte at the very end is a common slip of writers and costs nothing.
    if (riffEnd > fileSize + 1)
        return fail(textf("is cut short: its RIFF header gives %llu bytes, the file has %llu",
                          (unsigned long long)riffEnd, (unsigned long long)fileSize));
    // A 1001-byte file whose header gives 994 has riffEnd 1002, which passes the check above;
    // limit is 1001, so no read goes past the real end.
    const std::uint64_t limit = std::min(riffEnd, fileSize);

    bool haveFormat = false, haveData = false;
    std::uint64_t pos = 12;
    // The walk stops once fewer than 8 bytes remain for a chunk header or once both chunks are
    // found, so chunks after them are never looked at.
    for (int chunks = 0; pos + 8 <= limit && !(haveFormat && haveData); ++chunks) {
        if (chunks == kMaxChunks) return fail(textf("has more than %d chunks", kMaxChunks));
        std::uint8_t chunk[8];
        if (!readAt(file, pos, chunk, 8)) return fail("cannot be read");
        const std::uint32_t size = le32(chunk + 4);
        // Done in 64 bits, so a size near 0xFFFFFFFF cannot wrap end back below limit.
        const std::uint64_t body = pos + 8, end = body + size;
        if (end > limit)
            return fail(
                textf("has a '%s' chunk of %u bytes that runs past the end of the file (%llu bytes left)",
                      idText(chunk).c_str(), size, (unsigned long long)(limit - body)));
        // Only the first "fmt " chunk is taken; later ones fall through and are skipped like
        // unknown chunks.
        if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size < 16) return fail(textf("has a format chunk of %u bytes, fewer than 16", size));
            std::uint8_t pcm[18] = {};
            // The buffer starts zeroed, so a 16-byte chunk leaves the extra-size field at 0.
            if (!readAt(file, body, pcm, size >= 18 ? 18 : 16)) return fail("cannot be read");
            format.formatTag = le16(pcm);
            format.channels = le16(pcm + 2);
            format.samplesPerSec = le32(pcm + 4);
            format.avgBytesPerSec = le32(pcm + 8);
            format.blockAlign = le16(pcm + 12);
            format.bitsPerSample = le16(pcm + 14);
            // Only non-PCM formats keep extra bytes; for PCM the two bytes after the fields are
            // ignored.
            if (format.formatTag != WAVE_FORMAT_PCM && size >= 18) {
                const std::uint16_t extra = le16(pcm + 16);
                // The count must fit in the chunk after its 18 fixed bytes: a chunk of 18 bytes
                // claiming 2 extra is refused.
                if (extra > size - 18)
                    return fail(textf("has %u extra format bytes that run past its %u-byte format chunk",
                                      unsigned(extra), size));
                format.extra.resize(extra);
                if (extra && !readAt(file, body + 18, format.extra.data(), extra))
                    return fail("cannot be read");
            }
            // These fields are checked after reading because later code divides by them or builds
            // buffers from them.
            if (format.channels == 0) return fail("has a format with no channels");
            if (format.blockAlign == 0) return fail("has a format with a block size of 0");
            if (format.samplesPerSec == 0) return fail("has a format with a sample rate of 0");
            haveFormat = true;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            if (size > kMaxWaveDataBytes)
                return fail(
                    textf("has a data chunk of %u bytes, beyond the limit of %u", size, kMaxWaveDataBytes));
            // The data is only located here; Read fetches it later from dataOffset.
            dataOffset = body;
            dataSize = size;
            haveData = true;
        }
        // Chunk bodies are padded to an even length: a chunk at 12 with size 5 has its body at 20,
        // ends at 25, and the next header is read at 26.
        pos = end + (size & 1u);
    }
    if (!haveFormat) return fail("has no format chunk");
    if (!haveData) return fail("has no data chunk");
    std::string ignored;
    // ResetFile's own message is dropped, so a failure here is reported with this text.
    return ResetFile(ignored) || fail("cannot be read");
}

bool WaveReader::ResetFile(std::string& error) {
    // Seeking back to dataOffset and zeroing dataRead is also how Open leaves the reader ready for
    // the first Read.
    if (!file || fseeko(file, off_t(dataOffset), SEEK_SET) != 0) {
        error = file ? "cannot seek to its data" : "is not open";
        return false;
    }
    dataRead = 0;
    return true;
}

bool WaveReader::Read(void* destination, std::uint32_t bytes, std::uint32_t* read, std::string& error) {
    if (read) *read = 0;
    if (!file) {
        error = "is not open";
        return false;
    }
    // The request is clipped to what remains: with dataSize 1000, dataRead 900 and 256 bytes
    // asked, 100 are read.
    const std::uint32_t wanted = std::min(bytes, dataSize - dataRead);
    // At the end of the data this succeeds with a count of 0 before the destination is even looked
    // at.
    if (wanted == 0) return true;
    if (!destination) {
        error = "was given no place to read into";
        return false;
    }
    const std::size_t got = std::fread(destination, 1, wanted, file);
    // Partial bytes are still counted, so the error below can say how far into the data the file
    // ended.
    dataRead += std::uint32_t(got);
    if (read) *read = std::uint32_t(got);
    if (got != wanted) {
        // The file changed under us since its header was read.
        error = textf("ends %u bytes into its data, short of the %u its header gives", dataRead, dataSize);
        return false;
    }
    return true;
}

} // namespace plat::audio
