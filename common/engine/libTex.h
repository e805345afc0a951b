// The game's one texture library: 2048 reference-counted slots of file, drawing and target textures,
// shared by name, folder kind, mip request and pool, known to their users by integer handles (-1 none).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/Result.h"

namespace plat::gfx {
class Device;
class Texture;
class CubeTexture;
} // namespace plat::gfx

struct libTexItem {
    std::string name;
    std::string path;
    std::uint8_t kind = 0;
    std::uint8_t role = 0;
    std::uint8_t alpha = 0;
    std::uint8_t alphaCutout = 0;
    std::uint8_t managed = 0;
    std::int32_t references = 0;
    std::int32_t mipLevels = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    plat::gfx::Texture* texture = nullptr;
    plat::gfx::CubeTexture* cubeTexture = nullptr;
    // Counts the times the slot was emptied; handles carry it, so a handle kept past its slot's release
    // cannot reach the slot's next occupant.
    std::uint32_t generation = 0;

    void clear();
};

class libTex {
  public:
    static constexpr int kSlots = 2048;

    libTex();
    ~libTex();
    libTex(const libTex&) = delete;
    libTex& operator=(const libTex&) = delete;

    plat::HRESULT AddTex(plat::gfx::Device* device, const char* name, int& handle, int folderKind, int role,
                         bool noFallback, bool managed, int mipLevels);
    plat::HRESULT AddTexAsData(plat::gfx::Device* device, const char* name, int& handle, int folderKind,
                               bool fullChain);
    plat::HRESULT AddTexAsDraw(plat::gfx::Device* device, const char* name, int width, int height,
                               std::uint32_t pool, int& handle);
    plat::HRESULT AddTexAsShadowCaster(plat::gfx::Device* device, const char* name, int width, int height,
                                       int& handle);
    plat::HRESULT AddTexAsTarget(plat::gfx::Device* device, const char* name, int width, int height,
                                 bool fullChain, int& handle);
    void Release(int& handle);
    plat::gfx::Texture* getTexture(int handle);
    plat::gfx::CubeTexture* getCubeTexture(int handle);
    // The slot of a live handle; null otherwise. The record stays the library's.
    libTexItem* getItem(int handle);
    bool hasAlpha(int handle);
    bool isAlphaCutout(int handle);
    void Reset();

    // The model viewer's textures lie beside the model it loaded: folder kind 8 then searches the model's
    // folder, the "textures" folder beside it and the common textures, and kind 9 the relief folder and
    // the UI textures. Empty (the game's library): kind 8 is the relief folder.
    void setModelFolder(const std::string& folder);
    const std::string& getModelFolder() const { return modelFolder; }

    std::uint32_t usedCount() const { return used; }
    // The references of a live handle's slot; 0 otherwise (tests and statistics).
    int referencesOf(int handle);

  private:
    int find(const std::string& name, int kind, int mipLevels, bool managed);
    int nextFreeSlot();
    int slotOf(int handle) const;
    int handleOf(int slot) const;
    std::string folderOf(int kind, int step) const;
    plat::HRESULT addCreated(plat::gfx::Device* device, const char* name, int width, int height, int kind,
                             int mipLevels, std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                             const char* tag, bool russianMessage, int& handle);

    libTexItem items[kSlots];
    std::uint32_t used = 0;
    std::string modelFolder, modelTexturesFolder;
    // The loading thread and the main thread both add and release textures.
    std::recursive_mutex mutex;
};

extern libTex texLib;
