// The texture library: folder search by kind, sharing by name, the "green.tga" stand-in for missing files.
#include "common/engine/libTex.h"

#include <algorithm>

#include "common/core/cSysFiles.h"
#include "common/core/userSettings.h"
#include "platform/base/Paths.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Texture.h"
#include "platform/gfx/TextureFile.h"

using namespace plat::gfx;

namespace {

// Names are cut to kNameBuffer - 1 = 259 characters.
constexpr std::size_t kNameBuffer = 260;
// Loaded in place of a missing base texture, using kind 3.
const char* kFallbackName = "green.tga";

// Lower-cased, cut to the working buffer, and without any folder part: a name from a model or material
// file never reaches outside the texture folders.
std::string plainName(const char* name) {
    // The cut comes before the folder part is stripped, so a long path keeps only what follows the
    // last slash within its first 259 characters.
    std::string s(name);
    if (s.size() > kNameBuffer - 1) s.resize(kNameBuffer - 1);
    const auto slash = s.find_last_of("\\/");
    if (slash != std::string::npos) s = s.substr(slash + 1);
    return plat::toLowerAscii(s);
}

// Turns the library's mip setting into a load request. -1 asks for the loader's default chain and
// -3 for the count stored in the file. Any other value is raised to at least 1, so 0 or -2 become
// one level.
std::uint32_t mipRequest(int mipLevels) {
    if (mipLevels == -1) return MIP_DEFAULT;
    if (mipLevels == -3) return MIP_FROM_FILE;
    return std::uint32_t(std::max(mipLevels, 1));
}

// Formats that carry an alpha channel; AddTex then decides between alpha-tested and blended.
bool isAlphaFormat(std::uint32_t f) {
    return f == FMT_A8R8G8B8 || f == FMT_A1R5G5B5 || f == FMT_DXT2 || f == FMT_DXT3 || f == FMT_DXT4 ||
           f == FMT_DXT5;
}

} // namespace

// The generation is raised so that handles to the old content no longer match.
void libTexItem::clear() {
    references = 0;
    path.clear();
    name.clear();
    safeRelease(cubeTexture);
    safeRelease(texture);
    ++generation;
}

libTex::libTex() = default;

// Owners torn down later find no live handle and release nothing.
libTex::~libTex() {
    // used is zeroed after Reset, so slotOf rejects every handle from then on.
    Reset();
    used = 0;
}

// Handles are the slot index while a slot is filled for the first time; later fills add the slot's
// generation above the slot bits, so stale handles are told apart.
int libTex::handleOf(int slot) const {
    // Slot 5 with generation 3 gives 3 * 2048 + 5 = 6149, and slotOf recovers 6149 % 2048 = 5. The
    // modulo keeps gen * kSlots + slot within a positive int, so the generation wraps instead of
    // overflowing.
    const std::uint32_t gen = items[slot].generation % (0x7fffffffu / kSlots);
    return int(gen * kSlots + std::uint32_t(slot));
}

int libTex::slotOf(int handle) const {
    if (handle < 0) return -1;
    const int slot = handle % kSlots;
    // A handle is live only when its slot is below the used count, filled, and issued under the
    // slot's present generation.
    if (std::uint32_t(slot) >= used || items[slot].name.empty() || handleOf(slot) != handle) return -1;
    return slot;
}

// Example: "units/models" becomes "units/models/", with textures in "units/textures/". "models"
// alone gives "./textures/". "../" has no usable last part and gives "../../textures/".
void libTex::setModelFolder(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    modelFolder = folder;
    modelTexturesFolder.clear();
    // An empty folder clears both, which switches folderOf back to the fixed folders of each kind.
    if (folder.empty()) return;
    if (modelFolder.back() != '/') modelFolder += '/';
    // The parent of the model's folder, lexically: "units/models/" gives "units/textures/".
    std::string parent = modelFolder.substr(0, modelFolder.size() - 1);
    const std::size_t slash = parent.find_last_of('/');
    const std::string last = slash == std::string::npos ? parent : parent.substr(slash + 1);
    if (last.empty() || last == "." || last == "..")
        parent = modelFolder + "../";
    else
        parent = slash == std::string::npos ? std::string() : parent.substr(0, slash + 1);
    modelTexturesFolder = (parent.empty() ? std::string("./") : parent) + "textures/";
}

// Returns the folder for each search step of a kind, and an empty string to end the search. With a
// model folder set, kind 8 looks beside the model, then in its textures folder, then in the common
// folder, and kind 9 tries the relief then the interface folder. Without one, kind 8 takes the
// relief folder and kind 9 the default order.
std::string libTex::folderOf(int kind, int step) const {
    const cSysFiles& f = sysFiles;
    if (!modelFolder.empty() && kind == 8)
        return step == 0   ? modelFolder
               : step == 1 ? modelTexturesFolder
               : step == 2 ? f.commonTexturesFolder
                           : "";
    if (!modelFolder.empty() && kind == 9)
        return step == 0 ? f.relifsFolder : step == 1 ? f.uiTexturesFolder : "";
    switch (kind) {
    case 1:
        return step == 0   ? f.weaponTexturesFolder
               : step == 1 ? f.unitTexturesFolder
               : step == 2 ? f.commonTexturesFolder
                           : "";
    case 2:
        return step == 0 ? f.commonTexturesFolder : step == 1 ? f.unitTexturesFolder : "";
    case 3:
        return step <= 1 ? f.uiTexturesFolder : "";
    case 4:
        return step == 0 ? f.seaDataFolder : step == 1 ? f.uiTexturesFolder : "";
    case 5:
    case 6:
    case 7:
        return step == 0 ? f.unitTexturesFolder : step == 1 ? f.uiTexturesFolder : "";
    case 8:
        return step == 0 ? f.relifsFolder : step == 1 ? f.uiTexturesFolder : "";
    default:
        return step == 0   ? f.unitTexturesFolder
               : step == 1 ? f.commonTexturesFolder
               : step == 2 ? f.uiTexturesFolder
                           : "";
    }
}

// Matches on name, kind, mip setting and managed flag together, so one file loaded with other
// settings gets a slot of its own. A hit takes a reference and returns the slot, not a handle.
int libTex::find(const std::string& name, int kind, int mipLevels, bool managed) {
    for (std::uint32_t i = 0; i < used; ++i) {
        libTexItem& it = items[i];
        if (it.name.empty() || it.kind != kind || it.mipLevels != mipLevels || (it.managed != 0) != managed)
            continue;
        // Callers pass lower-cased names and stored names are lower-cased too; the length test
        // skips the comparison for most names.
        if (it.name.size() != name.size() || plat::compareNoCase(it.name, name) != 0) continue;
        ++it.references;
        return int(i);
    }
    return -1;
}

// A slot freed below the used count is taken before the table grows; -1 when all 2048 are in use.
int libTex::nextFreeSlot() {
    for (std::uint32_t i = 0; i < used; ++i)
        if (items[i].name.empty()) return int(i);
    // used never shrinks except in the destructor.
    if (used >= std::uint32_t(kSlots)) return -1;
    return int(used++);
}

// Resolves the name and shares a loaded texture with equal settings; otherwise it searches the
// kind's folders and loads into a free slot. Roles 1 and 2 load the "n" and "s" variants of the
// name, and role 4 a cube texture. Only a missing role-0 texture without noFallback falls back to
// "green.tga".
plat::HRESULT libTex::AddTex(Device* device, const char* requested, int& handle, int kind, int role,
                             bool noFallback, bool managed, int mipLevels) {
    // The handle reads -1 on every failure path.
    handle = -1;
    // With low detail set, every role but 0 is refused before any lookup.
    if (UseLowLOD && role != 0) return plat::E_FAIL;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::string name = plainName(requested && *requested ? requested : kFallbackName);
    if (!plat::isPlainFileName(name)) {
        sysFiles.logError("libTex::AddTex", "ERROR: can't find file '%s'", name.c_str());
        return plat::E_FAIL;
    }
    const auto dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const bool isDds = extension == "dds";
    const bool stemEndsWithA = !stem.empty() && (stem.back() == 'a' || stem.back() == 'A');
    // Example: "hull.tga" asked for with role 1 becomes "hulln.tga", and with role 2 "hulls.tga".
    if (role == 1 || role == 2) name = stem + (role == 1 ? "n." : "s.") + extension;
    // A mip setting of 0 means automatic: DDS files keep their own chain (-3), kind 3 gets one
    // level, and all others get the default chain (-1).
    if (mipLevels == 0) mipLevels = isDds ? -3 : kind == 3 ? 1 : -1;

    const int hit = find(name, kind, mipLevels, managed);
    if (hit >= 0) {
        handle = handleOf(hit);
        return plat::S_OK;
    }
    // The table is full only when no slot at all is free.
    const int slot = nextFreeSlot();
    if (slot < 0) {
        sysFiles.logError("libTex::AddTex", "ERROR: OVERLOADING at loading (%s)\n",
                          requested ? requested : "");
        return plat::E_FAIL;
    }
    // The slot's old objects are released and its counts zeroed. The name stays empty until the
    // load succeeds, so a failed load leaves the slot free for the next request.
    libTexItem& it = items[slot];
    safeRelease(it.texture);
    safeRelease(it.cubeTexture);
    it.references = 0;
    it.alpha = it.alphaCutout = 0;

    std::string path;
    for (int step = 0;; ++step) {
        const std::string folder = folderOf(kind, step);
        if (folder.empty()) break;
        const std::string candidate = plat::resolveFile(folder, name);
        if (plat::fileExists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (path.empty()) {
        if (role == 0 && !noFallback) {
            sysFiles.logError("libTex::AddTex", "ERROR: can't find file '%s'", name.c_str());
            if (name != kFallbackName) return AddTex(device, kFallbackName, handle, 3, 0, false, true, 0);
        }
        return plat::E_FAIL;
    }

    ImageInfo info;
    plat::HRESULT hr;
    // Role 4 creates a cube texture in the default pool with the file's mip count, whatever
    // mipLevels and managed say.
    if (role == 4) {
        hr = createCubeTextureFromFileEx(device, path, MIP_FROM_FILE, 0, FMT_UNKNOWN, POOL_DEFAULT, &info,
                                         &it.cubeTexture);
    } else {
        hr = createTextureFromFileEx(device, path, TEXSIZE_DEFAULT, TEXSIZE_DEFAULT, mipRequest(mipLevels), 0,
                                     FMT_UNKNOWN, managed ? POOL_MANAGED : POOL_DEFAULT, &info, &it.texture);
    }
    if (plat::FAILED(hr)) {
        // Failures of role 1 and 2 maps are not logged; only base and cube textures report.
        if (role == 0 || role == 4)
            sysFiles.logError("libTex::AddTex", "ERROR: texture load '%s' %s (%i)", path.c_str(),
                              plat::resultName(hr), int(hr));
        return plat::E_FAIL;
    }
    it.name = name;
    // Only unmanaged textures keep their file path.
    it.path = managed ? "" : path;
    if (isAlphaFormat(info.format)) {
        it.alpha = 1;
        // The state views' textures are blended; both spellings of the armour texture are meant. The
        // game also blends a stem ending in "a" from the relief folder; the model viewer does not.
        const std::string req = plainName(requested && *requested ? requested : kFallbackName);
        const bool blended = req == "state_fld.tga" || req == "armour.tga" || req == "armor.tga" ||
                             req == "state_bbx.tga" || (stemEndsWithA && kind == 0 && modelFolder.empty());
        // Any other alpha texture is alpha-tested.
        it.alphaCutout = blended ? 0 : 1;
    }
    it.references = 1;
    it.mipLevels = mipLevels;
    it.role = std::uint8_t(role);
    it.kind = std::uint8_t(kind);
    it.width = int(info.Width);
    it.height = int(info.Height);
    it.managed = managed ? 1 : 0;
    handle = handleOf(slot);
    return plat::S_OK;
}

// Loads a file into system memory from one fixed folder per kind: 2 common, 3 interface, 8 relief,
// and any other the sea data folder. There is no fallback and no role suffix. fullChain selects
// the default chain (-1), else one level.
plat::HRESULT libTex::AddTexAsData(Device* device, const char* requested, int& handle, int kind,
                                   bool fullChain) {
    handle = -1;
    if (!requested || !*requested) return plat::E_FAIL;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const std::string name = plainName(requested);
    if (!plat::isPlainFileName(name)) return plat::E_FAIL;
    const int mipLevels = fullChain ? -1 : 1;
    const int hit = find(name, kind, mipLevels, true);
    if (hit >= 0) {
        handle = handleOf(hit);
        return plat::S_OK;
    }
    const int slot = nextFreeSlot();
    if (slot < 0) {
        sysFiles.logError("libTex::AddTexAsData", "ERROR: OVERLOADING at loading (%s)\n", requested);
        return plat::E_FAIL;
    }
    libTexItem& it = items[slot];
    safeRelease(it.texture);
    safeRelease(it.cubeTexture);
    it.references = 0;
    const std::string folder = kind == 2   ? sysFiles.commonTexturesFolder
                               : kind == 3 ? sysFiles.uiTexturesFolder
                               : kind == 8 ? sysFiles.relifsFolder
                                           : sysFiles.seaDataFolder;
    const std::string path = plat::resolveFile(folder, name);
    if (!plat::fileExists(path)) {
        sysFiles.logError("libTex::AddTexAsData", "ERROR: can't find file '%s'", path.c_str());
        return plat::E_FAIL;
    }
    ImageInfo info;
    const plat::HRESULT hr =
        createTextureFromFileEx(device, path, TEXSIZE_DEFAULT, TEXSIZE_DEFAULT, mipRequest(mipLevels), 0,
                                FMT_UNKNOWN, POOL_SYSTEMMEM, &info, &it.texture);
    if (plat::FAILED(hr)) {
        sysFiles.logError("libTex::AddTexAsData", "ERROR: texture '%s' loading (%i)", path.c_str(), int(hr));
        return plat::E_FAIL;
    }
    it.name = name;
    it.path = path;
    // Role 5 is shared with the textures that addCreated makes.
    it.role = 5;
    it.kind = std::uint8_t(kind);
    // Four formats count as alpha here. A1R5G5B5 and DXT3 are treated as alpha-tested, and the
    // other two as blended.
    it.alpha = (info.format == FMT_A8R8G8B8 || info.format == FMT_DXT5 || info.format == FMT_A1R5G5B5 ||
                info.format == FMT_DXT3)
                   ? 1
                   : 0;
    it.alphaCutout = (info.format == FMT_A1R5G5B5 || info.format == FMT_DXT3) ? 1 : 0;
    it.mipLevels = mipLevels;
    it.references = 1;
    it.width = int(info.Width);
    it.height = int(info.Height);
    handle = handleOf(slot);
    return plat::S_OK;
}

// Creates an empty texture instead of loading a file. The name is only cut and lower-cased, not
// stripped of folders, and serves as the key for sharing. russianMessage picks which of two log
// wordings is used.
plat::HRESULT libTex::addCreated(Device* device, const char* requested, int width, int height, int kind,
                                 int mipLevels, std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                                 const char* tag, bool russianMessage, int& handle) {
    auto logFailure = [&](const std::string& what, plat::HRESULT result) {
        if (russianMessage)
            sysFiles.logError(tag, "ERROR: создание '%s' (%i)", what.c_str(), int(result));
        else
            sysFiles.logError(tag, "ERROR: creation '%s' (%i)", what.c_str(), int(result));
    };
    handle = -1;
    if (!requested || !*requested) return plat::E_FAIL;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::string name(requested);
    if (name.size() > kNameBuffer - 1) name.resize(kNameBuffer - 1);
    name = plat::toLowerAscii(name);
    const int hit = find(name, kind, mipLevels, true);
    if (hit >= 0) {
        handle = handleOf(hit);
        return plat::S_OK;
    }
    const int slot = nextFreeSlot();
    if (slot < 0) {
        logFailure(name, plat::E_FAIL);
        return plat::E_FAIL;
    }
    libTexItem& it = items[slot];
    safeRelease(it.texture);
    safeRelease(it.cubeTexture);
    it.references = 0;
    plat::HRESULT hr = plat::E_FAIL;
    // Without a device, or with a zero or negative size, creation counts as failed and is logged
    // with E_FAIL. mipLevels -1 asks the device for a full chain (level count 0); any other value
    // asks for one level.
    if (device && width > 0 && height > 0)
        hr = device->CreateTexture(std::uint32_t(width), std::uint32_t(height), mipLevels == -1 ? 0 : 1,
                                   usage, format, pool, &it.texture);
    if (plat::FAILED(hr)) {
        logFailure(name, hr);
        return plat::E_FAIL;
    }
    it.name = name;
    it.path.clear();
    it.kind = std::uint8_t(kind);
    it.role = 5;
    // Every created texture except an R32F one is marked as having alpha, and none as cut-out.
    it.alpha = format == FMT_R32F ? 0 : 1;
    it.alphaCutout = 0;
    it.references = 1;
    it.mipLevels = mipLevels;
    it.width = width;
    it.height = height;
    if (usage & USAGE_RENDERTARGET && format != FMT_R32F) it.managed = 0;
    handle = handleOf(slot);
    return plat::S_OK;
}

// A drawing surface: kind 5, one level, A8R8G8B8, no usage flags, in the caller's pool.
plat::HRESULT libTex::AddTexAsDraw(Device* device, const char* name, int width, int height,
                                   std::uint32_t pool, int& handle) {
    return addCreated(device, name, width, height, 5, 1, 0, FMT_A8R8G8B8, pool, "libTex::AddTexAsDraw", true,
                      handle);
}

// A shadow surface: kind 6, a single-channel R32F render target in the default pool.
plat::HRESULT libTex::AddTexAsShadowCaster(Device* device, const char* name, int width, int height,
                                           int& handle) {
    return addCreated(device, name, width, height, 6, 1, USAGE_RENDERTARGET, FMT_R32F, POOL_DEFAULT,
                      "libTex::AddTexAsShadowCaster", true, handle);
}

// A colour render target of kind 5, with a full mip chain when fullChain is set.
plat::HRESULT libTex::AddTexAsTarget(Device* device, const char* name, int width, int height, bool fullChain,
                                     int& handle) {
    return addCreated(device, name, width, height, 5, fullChain ? -1 : 1, USAGE_RENDERTARGET, FMT_A8R8G8B8,
                      POOL_DEFAULT, "libTex::AddTexAsTarget", false, handle);
}

// The caller's handle is cleared before the lock is taken, so it reads -1 even when nothing is
// freed. The last reference empties the slot and raises its generation through clear.
void libTex::Release(int& handle) {
    if (handle == -1) return;
    const int old = handle;
    handle = -1;
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // A handle that is negative, out of range or older than its slot's present occupant frees nothing.
    const int slot = slotOf(old);
    if (slot < 0) return;
    libTexItem& it = items[slot];
    if (it.references > 1)
        --it.references;
    else if (it.references == 1)
        it.clear();
}

// Like the two getters below, returns null for any stale or out-of-range handle, through slotOf.
Texture* libTex::getTexture(int handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const int slot = slotOf(handle);
    return slot < 0 ? nullptr : items[slot].texture;
}

CubeTexture* libTex::getCubeTexture(int handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const int slot = slotOf(handle);
    return slot < 0 ? nullptr : items[slot].cubeTexture;
}

libTexItem* libTex::getItem(int handle) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    const int slot = slotOf(handle);
    return slot < 0 ? nullptr : &items[slot];
}

// These three answer false or 0 for a dead handle.
bool libTex::hasAlpha(int handle) {
    const libTexItem* it = getItem(handle);
    return it && it->alpha;
}

bool libTex::isAlphaCutout(int handle) {
    const libTexItem* it = getItem(handle);
    return it && it->alphaCutout;
}

int libTex::referencesOf(int handle) {
    const libTexItem* it = getItem(handle);
    return it ? it->references : 0;
}

// Empties every slot; the handles that owners still hold become stale and release nothing later.
void libTex::Reset() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    // Runs over all kSlots slots, not just those below used. used is left as it is, so
    // nextFreeSlot reuses the emptied slots below it before growing.
    for (int i = 0; i < kSlots; ++i) {
        libTexItem& it = items[i];
        // Empty slots keep their generation; only slots that held something invalidate their
        // handles.
        const bool filled = !it.name.empty() || it.texture || it.cubeTexture;
        it.references = 0;
        it.path.clear();
        it.name.clear();
        safeRelease(it.cubeTexture);
        safeRelease(it.texture);
        if (filled) ++it.generation;
    }
}
