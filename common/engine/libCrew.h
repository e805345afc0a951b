// The crew figure library: one shared figure mesh and uniform texture per crew post and nation.
#pragma once
#include "platform/base/Result.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <deque>

namespace plat::gfx {
class Device;
}

struct crewFigure {
    std::uint8_t post = 0;
    std::int32_t nation = 0;     // 1 and 2 have uniforms of their own, any other wears set 0
    std::int32_t mesh = -1;      // handle in the system-mesh library
    std::int32_t references = 0; // 0: free
    std::int32_t texture = -1;   // handle in the texture library
};

class libCrew {
  public:
    libCrew() = default;
    ~libCrew();
    libCrew(const libCrew&) = delete;
    libCrew& operator=(const libCrew&) = delete;

    // The handle of the figure for the post and nation, shared by reference; -1 when its mesh cannot be
    // loaded (the entry then stays free).
    int Add(plat::gfx::Device* device, int post, int nation);
    // Drops one reference; the last one releases the mesh and the texture and frees the entry.
    void Release(int handle);
    // The entry of a handle 0..count-1, or null. Entries never move, so the pointer stays good while
    // the library lives.
    crewFigure* getItem(int handle);
    void Invalidate();
    void Restore(plat::gfx::Device* device);
    // Releases the mesh and the texture of every entry; references and count stay as they are.
    void Clear();
    int count() const;

    // The figure file ("gunner2.x") and uniform texture ("uniform10.tga") of a post and nation.
    static void figureNames(int post, int nation, std::string& meshFile, std::string& texture);

  private:
    // The loading thread adds figures while the main thread may restore or release them.
    mutable std::recursive_mutex lock;
    // A deque: entries stay where they are when the library grows, so getItem pointers stay good.
    std::deque<crewFigure> items;
};

extern libCrew crewLib;
