// Field-by-field reader of the little-endian binary data files (catalogues, ship data, scenarios).
// Every read names its field: the first read that runs past the end of the file logs the file and
// that field once, and every later read fails too, so a file cut short is never taken as loaded.
#pragma once
#include <cstdint>
#include <string>

class dataFileReader {
  public:
    // tag names the calling reader in log lines ("libDevice::LoadDevices").
    explicit dataFileReader(const char* tag);
    ~dataFileReader();
    dataFileReader(const dataFileReader&) = delete;
    dataFileReader& operator=(const dataFileReader&) = delete;

    // Opens through the log's data-file slot (binary); false when the file cannot be opened.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return opened; }

    bool readU8(std::uint8_t& v, const char* field);
    bool readI16(std::int16_t& v, const char* field);
    bool readU16(std::uint16_t& v, const char* field);
    bool readI32(std::int32_t& v, const char* field);
    bool readU32(std::uint32_t& v, const char* field);
    // Not-a-number and infinite values are replaced by 0 and logged.
    bool readF32(float& v, const char* field);
    bool readF64(double& v, const char* field);
    // Datafile strings: 8-bit and 16-bit length prefixes.
    bool readStr8(std::string& v, const char* field);
    bool readStr16(std::string& v, const char* field);

    // True once a read ran past the end of the file.
    bool failed() const { return cut; }
    // Nothing more to read: the file ended where the last read did (a part a file may go without).
    bool atEnd() const;
    const std::string& failedField() const { return cutField; }
    const std::string& path() const { return filePath; }
    const char* tag() const { return logTag; }

    // Logs "<file>: <field> <what>" under the reader's tag; text comes in as arguments only.
    void logBadValue(const char* field, const char* what) const;
    void logBadValue(const char* field, const char* what, long long value) const;

  private:
    bool readBytes(void* out, std::size_t n, const char* field);
    void markCut(const char* field);

    const char* logTag;
    std::string filePath;
    std::string cutField;
    bool opened = false;
    bool cut = false;
};
