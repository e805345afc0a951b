// A loaded .x frame hierarchy, and the shared list of loaded hierarchies found again by their path.
#pragma once
#include "common/engine/CMeshHierarchy.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace plat::gfx {
class Device;
}

class CXFileEntity {
  public:
    explicit CXFileEntity(plat::gfx::Device* device) : device(device) {}
    ~CXFileEntity();
    CXFileEntity(const CXFileEntity&) = delete;
    CXFileEntity& operator=(const CXFileEntity&) = delete;

    // Loads the hierarchy; texture names resolve from the file's own folder, the process's current
    // folder is left alone. False after logging what is wrong (unless `logFailure` is false).
    bool Load(const std::string& path, bool logFailure = true);
    // Destroys the frame tree.
    void Release();

    CMeshFrame* rootFrame = nullptr;
    void* animationController = nullptr; // animations are not read
    plat::gfx::Device* device = nullptr;
    std::string fileName;  // the part of the path after its last separator
    std::string path;      // the normalised full path: the key of the list
    std::string loadError; // why the last Load failed, as the log has it; empty after a success
};

class cXFileEntityLib {
  public:
    cXFileEntityLib() = default;
    ~cXFileEntityLib();
    cXFileEntityLib(const cXFileEntityLib&) = delete;
    cXFileEntityLib& operator=(const cXFileEntityLib&) = delete;

    // The entity loaded from the same file (compared by normalised full path, so one name in two folders
    // gives two entities), or null.
    CXFileEntity* Find(const std::string& path);
    // The found entity, or a new one loaded and appended; null when loading fails. Loads run under the
    // list's lock, so two threads asking for one file get one entity.
    CXFileEntity* FindOrLoad(plat::gfx::Device* device, const std::string& path);
    // Loads the files of the list that exist and are not loaded yet, several at a time on worker threads
    // (`threads` of them, 0 for one a core up to 8), and prepares their meshes for the mesh library, so
    // that the FindOrLoad calls that follow find them. A file that fails is left to FindOrLoad, which
    // reports it. Stops starting loads once the abort flag is set. Returns how many were added.
    std::size_t Prefetch(plat::gfx::Device* device, const std::vector<std::string>& paths,
                         const std::atomic<std::uint8_t>* abortFlag = nullptr, unsigned threads = 0);
    void Clear();
    std::size_t size() const;
    // Why the last load of that file failed (the reader's own words, as logged); empty when its last
    // load did not fail or it was never loaded.
    std::string failureReason(const std::string& path) const;

    // '\' becomes '/', and "." and ".." steps are resolved.
    static std::string normalisePath(const std::string& path);

  private:
    mutable std::recursive_mutex lock;
    std::vector<std::unique_ptr<CXFileEntity>> entities;
    std::string failedPath, failedReason;
};

extern cXFileEntityLib xFileEntityLib;
