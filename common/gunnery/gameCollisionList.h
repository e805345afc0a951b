// Free-standing collision meshes placed in the world, tested against every step of a shell's flight
// before the sea and the ships. The battle never places any; the list is tested all the same.
#pragma once
#include <memory>
#include <vector>

#include "platform/dx/DxMath.h"
#include "platform/dx/Mesh.h"

class cHitList;
class XD3DMesh;

struct gameCollisionEntry {
    std::unique_ptr<XD3DMesh> mesh;              // drawn form; may be null
    std::shared_ptr<const plat::dx::Mesh> shape; // positions and normals the tests read
    float box[6] = {};                           // entry space: min x, y, z, max x, y, z
    float sphere[4] = {};                        // radius, centre x, y, z
    plat::dx::Matrix world, inverse;
};

class gameCollisionList {
  public:
    gameCollisionList();
    ~gameCollisionList();
    gameCollisionList(const gameCollisionList&) = delete;
    gameCollisionList& operator=(const gameCollisionList&) = delete;

    // Adds a mesh at a world matrix; its box and sphere come from the mesh.
    void add(std::shared_ptr<const plat::dx::Mesh> shape, const plat::dx::Matrix& world);
    bool testSegment(const plat::dx::Vector3& start, const plat::dx::Vector3& end,
                     cHitList& candidates) const;
    bool testEntry(const gameCollisionEntry& entry, const plat::dx::Vector3& start,
                   const plat::dx::Vector3& direction, float length, cHitList& candidates) const;
    void release();

    std::vector<gameCollisionEntry> entries;
};

extern gameCollisionList collisionList;
