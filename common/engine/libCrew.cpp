// Crew figures shared by post and nation, their meshes and uniforms held in the mesh and texture libraries.
#include "common/engine/libCrew.h"

#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/libTex.h"

// The mesh and texture libraries clear themselves at exit; calling them from here could reach one that
// is already gone, as the order of the globals' teardown across files is not fixed.
libCrew::~libCrew() = default;

// Picks the figure and uniform from fixed post ranges, and any post outside them gets the sailor.
// Post 13 gives (13 - 10) % 4 = 3, so "gunner3.x". Post 27 for nation 1 gives "officer0.x" and
// "uniform11.tga". Post 41 gives (41 - 39) % 2 = 0, so "rfoperator0.x".
void libCrew::figureNames(int post, int nation, std::string& meshFile, std::string& texture) {
    const char* figure = "sailor";
    int variant = 0;
    const char* uniformPart = "0.tga";
    if (post >= 10 && post <= 25) {
        figure = "gunner";
        variant = (post - 10) % 4;
    } else if ((post >= 26 && post <= 29) || (post >= 45 && post <= 49)) {
        figure = "officer";
        uniformPart = "1.tga";
    } else if (post == 37 || post == 38) {
        figure = "steersman";
    } else if (post >= 39 && post <= 41) {
        figure = "rfoperator";
        variant = (post - 39) % 2;
    }
    meshFile = std::string(figure) + std::to_string(variant) + ".x";
    // Only nations 1 and 2 pick their own digit; every other value, negatives included, maps to
    // "0".
    texture = std::string("uniform") + (nation == 1 ? "1" : nation == 2 ? "2" : "0") + uniformPart;
}

// Shares a live entry with the same nation and post. Otherwise it reuses the first entry with no
// references, and grows the deque only when none is free.
int libCrew::Add(plat::gfx::Device* device, int post, int nation) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int free = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        crewFigure& e = items[i];
        // An entry counts only when its mesh loaded and it still has holders; released or failed
        // entries are skipped here and picked up as free ones.
        if (e.nation == nation && e.post == std::uint8_t(post) && e.mesh != -1 && e.references > 0) {
            ++e.references;
            return int(i);
        }
        if (free < 0 && e.references == 0) free = int(i);
    }
    if (free < 0) {
        try {
            items.emplace_back();
        } catch (const std::bad_alloc&) {
            // Running out of memory reports -1 like a failed load, and leaves the library
            // unchanged.
            return -1;
        }
        free = int(items.size()) - 1;
    }
    // The entry is reset before loading, so a failed load leaves references at 0 and the slot
    // reusable.
    crewFigure& e = items[std::size_t(free)];
    e.mesh = -1;
    e.references = 0;
    e.texture = -1;
    e.nation = nation;
    e.post = std::uint8_t(post);

    std::string meshFile, texture;
    figureNames(post, nation, meshFile, texture);
    int mesh = -1;
    sysMeshLib.Add2LibFromFile(device, meshFile, 7, &mesh);
    e.mesh = mesh;
    if (e.mesh == -1) return -1;
    int tex = -1;
    texLib.AddTex(device, texture.c_str(), tex, 2, 0, false, true, 0);
    e.texture = tex;
    ++e.references;
    sysMeshLib.RestoreMesh(device, e.mesh);
    return free;
}

// Negative or out-of-range handles are ignored. A count of 1 or of 0 both release the resources
// and leave references at 0.
void libCrew::Release(int handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (handle < 0 || handle >= int(items.size())) return;
    crewFigure& e = items[std::size_t(handle)];
    if (e.references > 1) {
        --e.references;
        return;
    }
    // The handles pass through local copies into the libraries' release calls and are written
    // back, so the entry holds whatever values those calls leave.
    int mesh = e.mesh, tex = e.texture;
    sysMeshLib.Release(&mesh);
    texLib.Release(tex);
    e.mesh = mesh;
    e.texture = tex;
    e.references = 0;
}

crewFigure* libCrew::getItem(int handle) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (handle < 0 || handle >= int(items.size())) return nullptr;
    return &items[std::size_t(handle)];
}

// Only entries in use with a loaded mesh are invalidated; Restore below uses the same test to
// restore them.
void libCrew::Invalidate() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const crewFigure& e : items)
        if (e.references != 0 && e.mesh != -1) sysMeshLib.InvalidateMesh(e.mesh);
}

void libCrew::Restore(plat::gfx::Device* device) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (const crewFigure& e : items)
        if (e.references != 0 && e.mesh != -1) sysMeshLib.RestoreMesh(device, e.mesh);
}

void libCrew::Clear() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (crewFigure& e : items) {
        int mesh = e.mesh, tex = e.texture;
        sysMeshLib.Release(&mesh);
        texLib.Release(tex);
        e.mesh = mesh;
        e.texture = tex;
    }
}

int libCrew::count() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return int(items.size());
}
