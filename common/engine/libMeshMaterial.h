// Mesh materials shared by reference count: a colour record and up to three textures, with the paint
// schemes of ship textures ("_c" and a digit) resolved to the variant that exists.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/ResourceTypes.h"

namespace plat::gfx {
class Device;
class Resource;
} // namespace plat::gfx

struct gameMeshMaterial {
    plat::gfx::Material9 colours{};
    std::int32_t references = 0;
    std::int32_t schemeParameter = -1;
    std::string name;     // the texture name as requested; empty when absent
    std::string fileName; // the texture file loaded; empty when absent
    std::int32_t diffuseTexture = -1;
    std::int32_t normalTexture = -1;
    std::int32_t specularTexture = -1;
    std::uint8_t materialKind = 0;     // 0 colour only, 1 state texture, 2 model texture
    std::uint8_t transparencyKind = 0; // 0 opaque, 1 alpha-tested, 2 blended
    std::uint8_t textureFolderKind = 0;

    bool IsSame(int kind, const plat::gfx::Material9& colour, const char* textureName, int scheme,
                int folderKind) const;
    bool Set(plat::gfx::Device* device, int kind, const plat::gfx::Material9& colour, const char* textureName,
             int scheme, int folderKind);
    int Release();
};

class libMeshMaterial {
  public:
    libMeshMaterial();
    ~libMeshMaterial();

    int Add(plat::gfx::Device* device, int kind, const plat::gfx::Material9& colour, const char* textureName,
            int scheme, int folderKind);
    void Release(int& handle);
    // One more holder of a record in use, as an equal Add would be; false for a handle not in use.
    bool AddRef(int handle);
    // The record of a handle in 0 .. count - 1, else the fallback record (no textures, black colours).
    const gameMeshMaterial& getItem(int handle);
    // Releases every record once and empties the library.
    void Clear();

    int count() const { return recordCount; }
    int capacity() const { return recordCapacity; }

  private:
    // Records keep their addresses when the array grows, so a reader on the main thread is never left
    // with a freed record while the loading thread adds materials.
    std::vector<std::unique_ptr<gameMeshMaterial>> records;
    int recordCount = 0;
    int recordCapacity = 0;
    gameMeshMaterial fallback;
    std::recursive_mutex mutex;
};

extern libMeshMaterial meshMaterialLib;

// The texture names tried for a paint scheme, in order, and the base name the maps are derived from.
std::vector<std::string> schemeTextureNames(const std::string& name, int scheme, std::string& baseName);

// A holder of one device object and one buffer; the application keeps a hull box of its own kind.
class cGameDXbbox {
  public:
    cGameDXbbox() = default;
    virtual ~cGameDXbbox();
    cGameDXbbox(const cGameDXbbox&) = delete;
    cGameDXbbox& operator=(const cGameDXbbox&) = delete;

    plat::gfx::Resource* object = nullptr;
    std::uint8_t owned = 0;
    void* buffer = nullptr; // allocated with std::malloc
    std::uint32_t value = 0;
};

class cGameDXhullBbox : public cGameDXbbox {
  public:
    ~cGameDXhullBbox() override = default;
};
