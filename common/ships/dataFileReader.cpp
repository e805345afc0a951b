// Field-by-field reader of the binary data files.
#include "common/ships/dataFileReader.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/core/cSysFiles.h"

dataFileReader::dataFileReader(const char* tag) : logTag(tag) {}

dataFileReader::~dataFileReader() {
    close();
}

bool dataFileReader::open(const std::string& path) {
    close();
    filePath = path;
    cut = false;
    cutField.clear();
    opened = sysFiles.openDataFile(path, true) == plat::S_OK && sysFiles.getDataFile() != nullptr;
    return opened;
}

void dataFileReader::close() {
    if (opened) sysFiles.closeDataFile();
    opened = false;
}

void dataFileReader::markCut(const char* field) {
    if (cut) return;
    cut = true;
    cutField = field;
    sysFiles.logError(logTag, "%s: the file ends inside field \"%s\"", filePath.c_str(), field);
}

bool dataFileReader::atEnd() const {
    if (cut || !opened) return true;
    std::FILE* f = sysFiles.getDataFile();
    const int c = std::fgetc(f);
    if (c == EOF) return true;
    std::ungetc(c, f);
    return false;
}

bool dataFileReader::readBytes(void* out, std::size_t n, const char* field) {
    if (cut || !opened) {
        markCut(field);
        return false;
    }
    if (n == 0) return true;
    if (std::fread(out, 1, n, sysFiles.getDataFile()) != n) {
        markCut(field);
        return false;
    }
    return true;
}

bool dataFileReader::readU8(std::uint8_t& v, const char* field) {
    std::uint8_t b = 0;
    if (!readBytes(&b, 1, field)) return false;
    v = b;
    return true;
}

bool dataFileReader::readU16(std::uint16_t& v, const char* field) {
    unsigned char b[2];
    if (!readBytes(b, 2, field)) return false;
    v = std::uint16_t(b[0] | (b[1] << 8));
    return true;
}

bool dataFileReader::readI16(std::int16_t& v, const char* field) {
    std::uint16_t u = 0;
    if (!readU16(u, field)) return false;
    v = std::int16_t(u);
    return true;
}

bool dataFileReader::readU32(std::uint32_t& v, const char* field) {
    unsigned char b[4];
    if (!readBytes(b, 4, field)) return false;
    v = std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) |
        (std::uint32_t(b[3]) << 24);
    return true;
}

bool dataFileReader::readI32(std::int32_t& v, const char* field) {
    std::uint32_t u = 0;
    if (!readU32(u, field)) return false;
    v = std::int32_t(u);
    return true;
}

bool dataFileReader::readF32(float& v, const char* field) {
    std::uint32_t u = 0;
    if (!readU32(u, field)) return false;
    float f;
    std::memcpy(&f, &u, 4);
    if (!std::isfinite(f)) {
        logBadValue(field, "is not a finite number; 0 is used");
        f = 0.0f;
    }
    v = f;
    return true;
}

bool dataFileReader::readF64(double& v, const char* field) {
    unsigned char b[8];
    if (!readBytes(b, 8, field)) return false;
    std::uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = (u << 8) | b[i];
    double d;
    std::memcpy(&d, &u, 8);
    if (!std::isfinite(d)) {
        logBadValue(field, "is not a finite number; 0 is used");
        d = 0.0;
    }
    v = d;
    return true;
}

bool dataFileReader::readStr8(std::string& v, const char* field) {
    if (cut || !opened) {
        markCut(field);
        v.clear();
        return false;
    }
    if (!cSysFiles::readString8(sysFiles.getDataFile(), v)) {
        markCut(field);
        return false;
    }
    return true;
}

bool dataFileReader::readStr16(std::string& v, const char* field) {
    if (cut || !opened) {
        markCut(field);
        v.clear();
        return false;
    }
    if (!cSysFiles::readString16(sysFiles.getDataFile(), v)) {
        markCut(field);
        return false;
    }
    return true;
}

void dataFileReader::logBadValue(const char* field, const char* what) const {
    sysFiles.logError(logTag, "%s: field \"%s\" %s", filePath.c_str(), field, what);
}

void dataFileReader::logBadValue(const char* field, const char* what, long long value) const {
    sysFiles.logError(logTag, "%s: field \"%s\" %s (%lld)", filePath.c_str(), field, what, value);
}
