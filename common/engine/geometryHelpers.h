// Grid geometry for generated meshes and the sea, and the planar-segment and segment-triangle intersections.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/dx/DxMath.h"

// A flat rows x columns grid in the plane y = centre.y, rows along z and columns along x, as two triangles a
// cell; the alternate flag flips the diagonals of even rows. Positions and indices are replaced. Nothing is
// built (false, lists untouched) for fewer than 2 rows or columns or more vertices than 16-bit indices reach.
bool makeGridMesh(uint16_t rows, uint16_t columns, float size1, float size2, const plat::dx::Vector3& centre,
                  std::vector<plat::dx::Vector3>& positions, std::vector<uint16_t>& indices, bool alternate);
// A double-sided grid in the plane x = 0 hanging down from the origin towards -z: the vertices twice, the
// second copy wound the other way. Refused like makeGridMesh when its 2 x rows x columns vertices do not fit.
bool makeVerticalGridMesh(uint16_t rows, uint16_t columns, float size1, float size2,
                          std::vector<plat::dx::Vector3>& positions, std::vector<uint16_t>& indices);
// Crossing of segments P1-P2 and Q1-Q2; a shared end point counts, parallel segments never cross otherwise.
bool segmentIntersect2D(const plat::dx::Vector2& p1, const plat::dx::Vector2& p2, const plat::dx::Vector2& q1,
                        const plat::dx::Vector2& q2, plat::dx::Vector2& out);
// Crossing of segment S0-S1 with triangle V0 V1 V2: the point (also written when the point misses the
// triangle), the unit face normal and the segment end on the triangle's back side.
bool segmentTriangleIntersect(const plat::dx::Vector3& v0, const plat::dx::Vector3& v1,
                              const plat::dx::Vector3& v2, const plat::dx::Vector3& s0,
                              const plat::dx::Vector3& s1, plat::dx::Vector3& point,
                              plat::dx::Vector3& normal, plat::dx::Vector3& farEnd);
