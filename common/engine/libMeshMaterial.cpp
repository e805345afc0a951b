// The material library: shared records, paint-scheme variants and the texture maps of model materials.
#include "common/engine/libMeshMaterial.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "common/core/cSysFiles.h"
#include "common/engine/libTex.h"
#include "platform/gfx/Resource.h"

namespace {

// All colour channels are zero and the four alphas are 1.
plat::gfx::Material9 clearedColours() {
    plat::gfx::Material9 m{};
    m.Diffuse.a = m.Ambient.a = m.Specular.a = m.Emissive.a = 1.0f;
    return m;
}

// Compares 17 floats read in a row from Diffuse.r onward, so it depends on those members of
// Material9 being consecutive floats. The test is exact, so colours that differ only by rounding
// count as different.
bool coloursEqual(const plat::gfx::Material9& a, const plat::gfx::Material9& b) {
    const float* x = &a.Diffuse.r;
    const float* y = &b.Diffuse.r;
    for (int i = 0; i < 17; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// IsSame refuses to share a record that names one of these textures but holds no loaded file.
bool isStateTextureName(const std::string& n) {
    return n == "state_bbx.tga" || n == "state_fld.tga" || n == "bbox.tga";
}

} // namespace

// Example: "hull_c2_d.tga" with scheme 4 gives prefix "hull_c", suffix "_d" and base "hull_d.tga".
// It tries hull_c4_d, then c0, c1, c2, c3 and c5, then the original name. Without "_c" and a
// digit, a "_l" part is kept as the suffix: "deck_l.tga" tries "deck_c4_l.tga" first and keeps
// "deck_l.tga" as its base. Any other stem just gets "_c" and the digit appended.
std::vector<std::string> schemeTextureNames(const std::string& name, int scheme, std::string& baseName) {
    baseName = name;
    std::string stem, extension;
    cSysFiles::splitExtension(name, stem, extension);
    if (stem.empty() && name.find('.') == std::string::npos)
        stem = name; // no dot: the whole name is the stem
    std::string prefix, suffix;
    const auto c = stem.rfind("_c");
    // The "_c" must not start the stem and must be followed by a digit; only that one digit is
    // taken out.
    if (c != std::string::npos && c > 0 && c + 2 < stem.size() &&
        std::isdigit(static_cast<unsigned char>(stem[c + 2]))) {
        prefix = stem.substr(0, c + 2);
        suffix = stem.substr(c + 3);
        baseName = stem.substr(0, c) + stem.substr(c + 3) + "." + extension;
    } else {
        const auto l = stem.rfind("_l");
        if (l != std::string::npos) {
            prefix = stem.substr(0, l) + "_c";
            suffix = stem.substr(l);
        } else {
            prefix = stem + "_c";
        }
    }
    std::vector<std::string> names;
    auto variant = [&](int j) { return prefix + std::to_string(j) + suffix + "." + extension; };
    // The requested scheme comes first, then schemes 0 to 5 except that one, and the untouched
    // name last.
    names.push_back(variant(scheme));
    for (int j = 0; j <= 5; ++j)
        if (j != scheme) names.push_back(variant(j));
    names.push_back(name);
    return names;
}

// A null name matches any texture name, so sharing then rests on kind, folder kind and scheme,
// plus the colours for any kind but 2. A kind 2 record is shared only when its texture loaded.
bool gameMeshMaterial::IsSame(int kind, const plat::gfx::Material9& colour, const char* textureName,
                              int scheme, int folderKind) const {
    const std::string n = textureName ? textureName : "";
    if (isStateTextureName(n) && n == name && fileName.empty()) return false;
    if (materialKind != kind || textureFolderKind != folderKind || schemeParameter != scheme) return false;
    if (!n.empty() && name != n) return false;
    if (kind == 2) return !fileName.empty();
    return coloursEqual(colours, colour);
}

bool gameMeshMaterial::Set(plat::gfx::Device* device, int kind, const plat::gfx::Material9& colour,
                           const char* textureName, int scheme, int folderKind) {
    // Everything is reset first, so a failed load leaves no handles from the record's previous
    // use.
    diffuseTexture = normalTexture = specularTexture = -1;
    colours = clearedColours();
    textureFolderKind = std::uint8_t(folderKind);
    schemeParameter = scheme;
    // A colour-only material: any diffuse alpha other than 1 makes it blended (transparency kind
    // 2).
    if (kind == 0 || !textureName) {
        colours = colour;
        materialKind = 0;
        transparencyKind = colour.Diffuse.a != 1.0f ? 2 : 0;
        ++references;
        return true;
    }
    materialKind = std::uint8_t(kind);
    const std::string requested = textureName;
    std::string baseName = requested;
    std::vector<std::string> candidates;
    // Scheme -1 means no paint scheme: only the requested name is tried, and it also serves as the
    // base name.
    if (scheme == -1)
        candidates.push_back(requested);
    else
        candidates = schemeTextureNames(requested, scheme, baseName);
    std::string loaded;
    for (const auto& candidate : candidates) {
        if (texLib.AddTex(device, candidate.c_str(), diffuseTexture, folderKind, 0, true, true, 0) >= 0) {
            loaded = candidate;
            break;
        }
    }
    // No reference is taken on failure, so the record stays free for the next Add.
    if (loaded.empty()) {
        materialKind = 0;
        return false;
    }
    fileName = loaded;
    name = requested;
    // Alpha textures that the texture library marks as cut-out are alpha-tested (1); other alpha
    // textures are blended (2).
    if (!texLib.hasAlpha(diffuseTexture))
        transparencyKind = 0;
    else
        transparencyKind = texLib.isAlphaCutout(diffuseTexture) ? 1 : 2;
    // Roles 1 and 2 make the texture library insert "n" or "s" before the extension, so base
    // "hull_d.tga" gives "hull_dn.tga" and "hull_ds.tga".
    if (kind == 2) {
        // Missing maps leave their handles at -1 without failing the material.
        texLib.AddTex(device, baseName.c_str(), normalTexture, folderKind, 1, false, true, 0);
        texLib.AddTex(device, baseName.c_str(), specularTexture, folderKind, 2, false, true, 0);
    }
    colours = colour;
    ++references;
    return true;
}

// Returns the number of holders left. With two or more it just decrements. The last holder
// releases the textures of a record that loaded one and clears its names. At 0 nothing changes.
int gameMeshMaterial::Release() {
    if (references >= 2) return --references;
    if (references == 1) {
        if (materialKind == 2 || !fileName.empty()) {
            texLib.Release(diffuseTexture);
            texLib.Release(normalTexture);
            texLib.Release(specularTexture);
            fileName.clear();
            materialKind = 0;
        }
        name.clear();
        references = 0;
    }
    return references;
}

libMeshMaterial::libMeshMaterial() {
    fallback.colours = clearedColours();
    // Handles of -1: a subset drawn with the fallback has no texture, never the texture in slot 0.
    fallback.diffuseTexture = fallback.normalTexture = fallback.specularTexture = -1;
}

libMeshMaterial::~libMeshMaterial() {
    // The texture library is torn down before this one and has freed every texture already; releasing
    // the records through it would reach an object that is gone, so only the records are dropped.
    std::lock_guard<std::recursive_mutex> lock(mutex);
    records.clear();
    recordCount = recordCapacity = 0;
}

// Shares an equal record that is in use, else reuses the first free one below the count, else
// takes the next new one.
int libMeshMaterial::Add(plat::gfx::Device* device, int kind, const plat::gfx::Material9& colour,
                         const char* textureName, int scheme, int folderKind) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (int i = 0; i < recordCount; ++i) {
        gameMeshMaterial& r = *records[std::size_t(i)];
        if (r.references > 0 && r.IsSame(kind, colour, textureName, scheme, folderKind)) {
            ++r.references;
            return i;
        }
    }
    int index = -1;
    for (int i = 0; i < recordCount; ++i)
        if (records[std::size_t(i)]->references < 1) {
            index = i;
            break;
        }
    if (index < 0) {
        // Growth starts as soon as the count reaches capacity - 1, doubling from 256. With 255
        // records and capacity 256, the next new record grows the array to 512. Every record up to
        // the capacity is allocated at once, so indexing below recordCount never reaches a missing
        // record.
        if (recordCount + 1 >= recordCapacity) {
            const int grown = recordCapacity == 0 ? 256 : recordCapacity * 2;
            try {
                records.reserve(std::size_t(grown));
                while (int(records.size()) < grown)
                    records.push_back(std::make_unique<gameMeshMaterial>());
            } catch (const std::bad_alloc&) {
                return -1;
            }
            recordCapacity = grown;
        }
        index = recordCount++;
    }
    gameMeshMaterial& r = *records[std::size_t(index)];
    // A failed Set still leaves recordCount raised, but the record has no references, so the
    // second loop reuses it.
    if (!r.Set(device, kind, colour, textureName, scheme, folderKind)) return -1;
    return index;
}

bool libMeshMaterial::AddRef(int handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (handle < 0 || handle >= recordCount || records[std::size_t(handle)]->references < 1) return false;
    ++records[std::size_t(handle)]->references;
    return true;
}

// The caller's handle is always set to -1, even when it was out of range.
void libMeshMaterial::Release(int& handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (handle >= 0 && handle < recordCount) records[std::size_t(handle)]->Release();
    handle = -1;
}

// Handles at or past recordCount get the fallback, never an allocated record beyond the count.
const gameMeshMaterial& libMeshMaterial::getItem(int handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (handle >= 0 && handle < recordCount) return *records[std::size_t(handle)];
    return fallback;
}

// Each record drops only one reference before all records are destroyed. Both counts return to 0,
// so the next Add grows to 256 again.
void libMeshMaterial::Clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    for (int i = 0; i < recordCount; ++i)
        records[std::size_t(i)]->Release();
    records.clear();
    recordCount = recordCapacity = 0;
}

// The device object is released only when owned is set. The buffer is freed either way, and
// std::free of null does nothing.
cGameDXbbox::~cGameDXbbox() {
    if (owned && object) {
        object->Release();
        object = nullptr;
        owned = 0;
    }
    std::free(buffer);
    buffer = nullptr;
}
