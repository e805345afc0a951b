// Loading .x frame hierarchies and the shared list that keeps them by path.
#include "common/engine/CXFileEntity.h"

#include "common/core/cSysFiles.h"
#include "common/engine/cSysD3Dmesh.h"
#include "platform/base/Threads.h"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace {

// Walks siblings in a loop and children by recursion, so the whole tree below `frame` is visited
// depth first. Only containers that hold a mesh are collected, in the order met.
void collectContainers(CMeshFrame* frame, std::vector<CMeshContainer*>& out) {
    for (; frame; frame = frame->pFrameSibling) {
        for (CMeshContainer* c = frame->pMeshContainer; c; c = c->pNextMeshContainer)
            if (c->pMesh) out.push_back(c);
        collectContainers(frame->pFrameFirstChild, out);
    }
}

} // namespace

CXFileEntity::~CXFileEntity() {
    Release();
}

// Called by the destructor and at the start of each Load. Clearing the pointer afterwards keeps a
// later call from destroying the same tree twice.
void CXFileEntity::Release() {
    CMeshHierarchy allocator;
    allocator.DestroyTree(rootFrame);
    rootFrame = nullptr;
}

bool CXFileEntity::Load(const std::string& filePath, bool logFailure) {
    Release();
    // The stored path is the normalised one, so it matches the keys Find compares. Example:
    // "models\ships\a.x" gives the path "models/ships/a.x" and the file name "a.x".
    path = cXFileEntityLib::normalisePath(filePath);
    std::size_t cut = path.rfind('/');
    fileName = cut == std::string::npos ? path : path.substr(cut + 1);
    CMeshHierarchy allocator;
    std::string why;
    plat::HRESULT hr = loadMeshHierarchyFromX(path, allocator, &rootFrame, &why);
    // Cleared only after the load, so a success leaves it empty and a failure overwrites it.
    loadError.clear();
    if (plat::FAILED(hr)) {
        loadError = why;
        if (logFailure)
            sysFiles.logDxError("CXFileEntity::Load", hr, "ошибка загрузки '%s': %s\n", filePath.c_str(),
                                why.c_str());
        // The entity holds no tree after a failure, whatever the loader left in the pointer.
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
    // Example: "models\..\ships\a.x" becomes "models/../ships/a.x", then "ships/a.x".
    return std::filesystem::path(p).lexically_normal().generic_string();
}

// A linear scan of the list. The key is built before the lock is taken.
CXFileEntity* cXFileEntityLib::Find(const std::string& path) {
    const std::string key = normalisePath(path);
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const auto& e : entities)
        if (e->path == key) return e.get();
    return nullptr;
}

CXFileEntity* cXFileEntityLib::FindOrLoad(plat::gfx::Device* device, const std::string& path) {
    // The mutex is recursive because Find takes the same lock again inside it.
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (CXFileEntity* found = Find(path)) return found;
    auto entity = std::make_unique<CXFileEntity>(device);
    if (!entity->Load(path)) {
        // Only one failure is remembered: a later failure of another file replaces this one.
        failedPath = entity->path;
        failedReason = entity->loadError;
        return nullptr;
    }
    // A success for the file that last failed clears the record, so failureReason gives an empty
    // string for it.
    if (failedPath == entity->path) failedPath.clear();
    entities.push_back(std::move(entity));
    return entities.back().get();
}

std::size_t cXFileEntityLib::Prefetch(plat::gfx::Device* device, const std::vector<std::string>& paths,
                                      const std::atomic<std::uint8_t>* abortFlag, unsigned threads) {
    std::vector<std::string> wanted;
    {
        // The list is locked only while choosing files and while adding them, not during the
        // loads. Duplicates in `paths`, files already loaded and files that do not exist are
        // dropped here.
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (const std::string& path : paths) {
            std::string key = normalisePath(path);
            if (Find(key) || std::find(wanted.begin(), wanted.end(), key) != wanted.end()) continue;
            if (cSysFiles::fileExists(key)) wanted.push_back(std::move(key));
        }
    }
    // Reading and building a hierarchy touches nothing shared, so files load side by side; the list takes
    // them afterwards in the order asked for.
    std::vector<std::unique_ptr<CXFileEntity>> loaded(wanted.size());
    // Example: hardware_concurrency returning 0 gives 1 worker; 16 cores give 8.
    const unsigned workers =
        threads > 0 ? threads : std::min(std::max(1u, std::thread::hardware_concurrency()), 8u);
    plat::parallelFor(wanted.size(), workers, [&](std::size_t i) {
        // The flag is read once per file, so loads already started still finish. A skipped index
        // leaves its slot in `loaded` null.
        if (abortFlag && abortFlag->load() != 0) return;
        auto entity = std::make_unique<CXFileEntity>(device);
        // Failures are not logged here and leave the slot null.
        if (entity->Load(wanted[i], false)) loaded[i] = std::move(entity);
    });
    std::size_t added = 0;
    std::vector<CMeshContainer*> containers;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (std::unique_ptr<CXFileEntity>& entity : loaded) {
            // Another thread may have loaded the same file meanwhile: the first one stays.
            if (!entity || Find(entity->path)) continue;
            entities.push_back(std::move(entity));
            ++added;
        }
        // The files loaded by an earlier battle too: their meshes' work went into that battle's slots.
        std::vector<const CXFileEntity*> seen;
        // Every requested path found in the list is collected, new or not. `seen` keeps two paths
        // that name one entity from adding its containers twice.
        for (const std::string& path : paths) {
            const CXFileEntity* entity = Find(path);
            if (!entity || std::find(seen.begin(), seen.end(), entity) != seen.end()) continue;
            seen.push_back(entity);
            collectContainers(entity->rootFrame, containers);
        }
    }
    // Preparation runs outside the lock and is skipped when aborted. The count returned covers
    // only the newly added entities.
    if (!abortFlag || abortFlag->load() == 0) sysMeshLib.PrepareContainers(containers, workers);
    return added;
}

void cXFileEntityLib::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    entities.clear();
}

std::string cXFileEntityLib::failureReason(const std::string& path) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The argument is normalised first, so any spelling of the failed file's path matches.
    return !failedPath.empty() && failedPath == normalisePath(path) ? failedReason : std::string();
}

std::size_t cXFileEntityLib::size() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return entities.size();
}
