// Loading .x frame hierarchies and the shared list that keeps them by path.
#include "common/engine/CXFileEntity.h"

#include "common/core/cSysFiles.h"

#include <filesystem>

CXFileEntity::~CXFileEntity() {
    Release();
}

void CXFileEntity::Release() {
    CMeshHierarchy allocator;
    allocator.DestroyTree(rootFrame);
    rootFrame = nullptr;
}

bool CXFileEntity::Load(const std::string& filePath) {
    Release();
    path = cXFileEntityLib::normalisePath(filePath);
    std::size_t cut = path.rfind('/');
    fileName = cut == std::string::npos ? path : path.substr(cut + 1);
    CMeshHierarchy allocator;
    std::string why;
    plat::HRESULT hr = loadMeshHierarchyFromX(path, allocator, &rootFrame, &why);
    loadError.clear();
    if (plat::FAILED(hr)) {
        loadError = why;
        sysFiles.logDxError("CXFileEntity::Load", hr, "ошибка загрузки '%s': %s\n", filePath.c_str(),
                            why.c_str());
        rootFrame = nullptr;
        return false;
    }
    return true;
}

cXFileEntityLib::~cXFileEntityLib() {
    Clear();
}

std::string cXFileEntityLib::normalisePath(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return std::filesystem::path(p).lexically_normal().generic_string();
}

CXFileEntity* cXFileEntityLib::Find(const std::string& path) {
    const std::string key = normalisePath(path);
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const auto& e : entities)
        if (e->path == key) return e.get();
    return nullptr;
}

CXFileEntity* cXFileEntityLib::FindOrLoad(plat::gfx::Device* device, const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (CXFileEntity* found = Find(path)) return found;
    auto entity = std::make_unique<CXFileEntity>(device);
    if (!entity->Load(path)) {
        failedPath = entity->path;
        failedReason = entity->loadError;
        return nullptr;
    }
    if (failedPath == entity->path) failedPath.clear();
    entities.push_back(std::move(entity));
    return entities.back().get();
}

void cXFileEntityLib::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    entities.clear();
}

std::string cXFileEntityLib::failureReason(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return !failedPath.empty() && failedPath == normalisePath(path) ? failedReason : std::string();
}

std::size_t cXFileEntityLib::size() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return entities.size();
}
