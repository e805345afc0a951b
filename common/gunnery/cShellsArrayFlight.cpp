// The flight of every record of the shells array, one battle step at a time: sub-steps under gravity, the
// sea, the collision meshes and the ships each step meets, the plate hits in order of distance, fuses, the
// torpedo run with its wake, and every way a record ends; then the shock waves age.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "common/core/cSysFiles.h"
#include "common/core/coreUtils.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/cShellsArray.h"
#include "common/gunnery/gameCollisionList.h"
#include "common/sea/cBbdSystem.h"
#include "common/sea/cGameEnvironment.h"
#include "common/sea/cSeaPlane.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/gameCalendar.h"
#include "common/ships/gameUnitMesh.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Random.h"

namespace dx = plat::dx;

namespace {

constexpr float kGravity = 9.80665f; // m/s^2
constexpr int kLastSubStep = 25;     // a record's 27th sub-step in one update is an overstep
// A fragment turned away this often in one slice is caught between faces close together (two decks, a
// wall and a plate, the faces of a plate it was thrown into): it is lodged there.
constexpr int kFragmentLodged = 8;
constexpr float kTooFastSq = 1e7f;            // (m/s)^2
constexpr float kFragmentCeiling = 200;       // m
constexpr float kDeepest = -15;               // m
constexpr float kShockDecay = 17;             // strength per second
constexpr float kShockGrowth = 25;            // m per second and unit of strength
constexpr float kLongestSlice = 1.0f / 30.0f; // s
constexpr int kMostSlices = 48;
constexpr float kMountReach = 25.0f; // m: barrels and mounts beyond the hull's sphere

bool finite(const dx::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Whether a candidate is the face by which the record leaves the armour plate it last came through: it lies
// within the plate's thickness behind the face the record entered by (a centimetre's play for the model).
bool backOfPlate(const cOneShell& s, const hitRecord& c) {
    if (c.meshKind != 1 || !c.leaving || !(s.plateDepth > 0.0f)) return false;
    const float depth = dx::Vec3Dot(c.point - s.plateEntry, s.plateInward);
    return depth >= -0.01f && depth <= s.plateDepth + 0.01f;
}

// The fraction of a step at which it meets the sea: the height above the sea runs from hs to he along
// the chord, and the flight's arc lies c * tau * (1 - tau) above the chord (c = g t^2 / 2), so the point
// where the shell meets the water does not depend on how long the steps are.
float crossingFraction(float hs, float he, float c) {
    if (!(c > 0.0f)) return hs / (hs - he);
    const float b = he - hs + c;
    const float root = std::sqrt(b * b + 4.0f * c * hs);
    const float tau = b <= 0.0f ? 2.0f * hs / (root - b) : (b + root) / (2.0f * c);
    return std::clamp(tau, 0.0f, 1.0f);
}

// The sphere of a ship's model in the world, widened by what its mounts may reach beyond the hull; a ship
// without a model has none (radius below 0). The ships stand still while the shells fly, so it is taken
// once a step.
struct shipSphere {
    dx::Vector3 centre{0, 0, 0};
    float radius = -1.0f;
};

shipSphere sphereOf(const cGameOneUnitData& u) {
    shipSphere s;
    if (!u.model || !u.model->model || !u.model->model->roots[0]) return s;
    const gameMeshFrame* root = u.model->model->roots[0];
    s.centre =
        dx::Vec3TransformCoord(dx::Vec3TransformCoord(root->sphereCentre, root->modelMatrix), u.worldMatrix);
    s.radius = root->sphereRadius + kMountReach;
    return s;
}

// Whether a step can come near a ship at all: the segment against the ship's sphere. Most steps of a
// battle pass far from every ship, and the ship's own hit test is dear.
bool reaches(const shipSphere& sphere, const dx::Vector3& start, const dx::Vector3& dir, float length) {
    if (sphere.radius < 0.0f) return true;
    const dx::Vector3& centre = sphere.centre;
    const float radius = sphere.radius;
    const dx::Vector3 toCentre = centre - start;
    const float along = std::clamp(dx::Vec3Dot(toCentre, dir), 0.0f, length);
    return dx::Vec3LengthSq(toCentre - dir * along) <= radius * radius;
}

// The ships' spheres filed in a coarse grid over the water, built once a step: a step of a shell tests only
// the ships in the cells its segment touches, not every ship of the battle. The candidates come in the order
// of the ship list, so the hits are met and merged as a test of every ship would meet them.
class shipGrid {
  public:
    void build(const std::vector<shipSphere>& spheres) {
        always.clear();
        cellStart.clear();
        entries.clear();
        shipCount = spheres.size();
        float loX = FLT_MAX, loZ = FLT_MAX, hiX = -FLT_MAX, hiZ = -FLT_MAX, widest = 0.0f;
        bool filed = false;
        for (std::size_t n = 0; n < spheres.size(); ++n) {
            const shipSphere& s = spheres[n];
            if (!fileable(s)) {
                always.push_back(std::int32_t(n));
                continue;
            }
            const float r = s.radius + kMargin;
            loX = std::min(loX, s.centre.x - r), hiX = std::max(hiX, s.centre.x + r);
            loZ = std::min(loZ, s.centre.z - r), hiZ = std::max(hiZ, s.centre.z + r);
            widest = std::max(widest, r);
            filed = true;
        }
        columns = rows = 0;
        if (!filed) return;
        // A cell about a ship across; the grid never grows past kMostCells a side however far apart the
        // ships are.
        cell =
            std::max({2.0f * widest, (hiX - loX) / float(kMostCells), (hiZ - loZ) / float(kMostCells), 1.0f});
        originX = loX, originZ = loZ, endX = hiX, endZ = hiZ;
        columns = std::clamp(int((hiX - loX) / cell) + 1, 1, kMostCells + 1);
        rows = std::clamp(int((hiZ - loZ) / cell) + 1, 1, kMostCells + 1);
        cellStart.assign(std::size_t(columns) * std::size_t(rows) + 1, 0);
        // Twice over the ships: the count of each cell, then the entries in ship order.
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                for (std::size_t c = 1; c < cellStart.size(); ++c)
                    cellStart[c] += cellStart[c - 1];
                entries.assign(std::size_t(cellStart.back()), 0);
                fill.assign(cellStart.begin(), cellStart.end() - 1);
            }
            for (std::size_t n = 0; n < spheres.size(); ++n) {
                const shipSphere& s = spheres[n];
                if (!fileable(s)) continue;
                const float r = s.radius + kMargin;
                const int c0 = column(s.centre.x - r), c1 = column(s.centre.x + r);
                const int r0 = row(s.centre.z - r), r1 = row(s.centre.z + r);
                for (int z = r0; z <= r1; ++z)
                    for (int x = c0; x <= c1; ++x) {
                        const std::size_t k = std::size_t(z) * std::size_t(columns) + std::size_t(x);
                        if (pass == 0)
                            ++cellStart[k + 1];
                        else
                            entries[std::size_t(fill[k]++)] = std::int32_t(n);
                    }
            }
        }
    }

    // The ships (their places in the list, ascending) whose spheres the segment from a to b may reach.
    const std::vector<std::int32_t>& candidates(const dx::Vector3& a, const dx::Vector3& b) {
        found.clear();
        const float loX = std::min(a.x, b.x), hiX = std::max(a.x, b.x);
        const float loZ = std::min(a.z, b.z), hiZ = std::max(a.z, b.z);
        if (!std::isfinite(loX) || !std::isfinite(hiX) || !std::isfinite(loZ) || !std::isfinite(hiZ)) {
            // A segment that is not a number: every ship, as the plain test takes them.
            for (std::size_t n = 0; n < shipCount; ++n)
                found.push_back(std::int32_t(n));
            return found;
        }
        found = always;
        if (columns > 0 && hiX >= originX && loX <= endX && hiZ >= originZ && loZ <= endZ) {
            const int c0 = column(loX), c1 = column(hiX), r0 = row(loZ), r1 = row(hiZ);
            for (int z = r0; z <= r1; ++z)
                for (int x = c0; x <= c1; ++x) {
                    const std::size_t k = std::size_t(z) * std::size_t(columns) + std::size_t(x);
                    found.insert(found.end(), entries.begin() + cellStart[k],
                                 entries.begin() + cellStart[k + 1]);
                }
        }
        if (found.size() > 1) {
            std::sort(found.begin(), found.end());
            found.erase(std::unique(found.begin(), found.end()), found.end());
        }
        return found;
    }

  private:
    // Metres added round each sphere, so that rounding in the exact test never meets a ship not filed.
    static constexpr float kMargin = 1.0f;
    static constexpr int kMostCells = 128;
    // A sphere with a place and a size; one without (no model) may meet any segment.
    static bool fileable(const shipSphere& s) {
        return s.radius >= 0.0f && std::isfinite(s.radius) && std::isfinite(s.centre.x) &&
               std::isfinite(s.centre.z);
    }
    // Clamped before the conversion: a point far off the grid gives a ratio past any int.
    static int clampedCell(float at, int count) {
        return at <= 0.0f ? 0 : at >= float(count - 1) ? count - 1 : int(at);
    }
    int column(float x) const { return clampedCell(std::floor((x - originX) / cell), columns); }
    int row(float z) const { return clampedCell(std::floor((z - originZ) / cell), rows); }

    float originX = 0.0f, originZ = 0.0f, endX = 0.0f, endZ = 0.0f, cell = 1.0f;
    int columns = 0, rows = 0;
    std::size_t shipCount = 0;
    std::vector<std::int32_t> cellStart; // per cell, where its entries start; one more at the end
    std::vector<std::int32_t> entries;
    std::vector<std::int32_t> fill;
    std::vector<std::int32_t> always; // ships without a sphere: every segment may meet them
    std::vector<std::int32_t> found;
};

// Clears the busy flag however the update is left.
struct busyFlag {
    explicit busyFlag(std::uint8_t& f) : flag(f) { flag = 1; }
    ~busyFlag() { flag = 0; }
    busyFlag(const busyFlag&) = delete;
    busyFlag& operator=(const busyFlag&) = delete;
    std::uint8_t& flag;
};

} // namespace

// One update's view of the battle: the step, the sea band, the time text and the ships that take part.
struct shellFlight {
    explicit shellFlight(cShellsArray& array) : a(array) {}
    cShellsArray& a;
    float dt = 0.0f, seaLow = 0.0f, seaHigh = 0.0f;
    dx::Vector3 waterStop{0, 0, 0}; // where a record that meets the sea in this step ends
    std::string timeText;
    std::vector<std::int32_t> ships;
    std::vector<shipSphere> spheres; // of the ships, in their order
    shipGrid grid;                   // of the spheres

    void fly(std::int32_t i);
    // One slice of the step; false when the record ended.
    bool flySlice(std::int32_t i, float t, int& counter);

  private:
    void burst(std::int32_t i, cOneShell& s, bool underWater);
    // Whether a point lies in the hull box of the ship the record is in.
    static bool insideCarrier(const cOneShell& s, const dx::Vector3& point);
    void reportNonFinite(const cOneShell& s, int line);
    // The sea: may shorten the step and add the water candidate.
    void seaTest(cOneShell& s, const shellRec& rec, const dx::Vector3& start, const dx::Vector3& end, float t,
                 bool gravity, float& segLen);
    // The ships the step meets; the best (nearest) ship or -1.
    std::int32_t shipSearch(const cOneShell& s, const dx::Vector3& start, float segLen);
    void heightChecks(std::int32_t i, const cOneShell& s, const dx::Vector3& start, const dx::Vector3& end,
                      float segLen, float b);
    // The end of a torpedo's step; false when it ended.
    bool torpedoRun(std::int32_t i, cOneShell& s, const shellRec& rec, const dx::Vector3& start, float segLen,
                    float t);
};

void shellFlight::burst(std::int32_t i, cOneShell& s, bool underWater) {
    hitRecord r;
    burstHitRecord(s.carrierShip, s, r);
    if (s.inRoom) {
        r.frameType = 4;
        r.compartmentKind = s.roomGroup;
        r.linkNumber = s.roomNumber;
    }
    const std::uint8_t off = 0, on = 1, water = underWater ? 1 : 0;
    const std::int32_t ship = s.carrierShip;
    a.HitEffects(&i, &ship, &off, &off, &on, &water, &r);
}

bool shellFlight::insideCarrier(const cOneShell& s, const dx::Vector3& point) {
    if (s.carrierShip < 0 || s.carrierShip >= kMaxUnits || !gameUnits[s.carrierShip].active) return false;
    const cGameOneUnitData& u = gameUnits[s.carrierShip];
    const dx::Vector3 p = dx::Vec3TransformCoord(point, u.inverseWorldMatrix);
    const dx::Vector3 &lo = u.physics.hullBoxMin, &hi = u.physics.hullBoxMax;
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

void shellFlight::reportNonFinite(const cOneShell& s, int line) {
    if (a.nonFiniteReported) return;
    a.nonFiniteReported = 1;
    const char* expression = !std::isfinite(s.vel.x)   ? "!_isnan(pshl.vel.x)"
                             : !std::isfinite(s.vel.y) ? "!_isnan(pshl.vel.y)"
                             : !std::isfinite(s.vel.z) ? "!_isnan(pshl.vel.z)"
                                                       : "!_isnan(pshl.pos)";
    sysFiles.logError("cShellsArray::Update", "assertion failed: %s, file %s, line %d; the record ends",
                      expression, __FILE__, line);
}

void shellFlight::seaTest(cOneShell& s, const shellRec& rec, const dx::Vector3& start, const dx::Vector3& end,
                          float t, bool gravity, float& segLen) {
    float f = 0.0f, splashR = 0.0f;
    bool crossing = false;
    if (start.y * end.y < 0.0f || std::fabs(start.y) <= seaHigh || std::fabs(end.y) <= seaHigh) {
        const float hs = start.y - seaPlane.HeightAt(start.x, start.z);
        const float he = end.y - seaPlane.HeightAt(end.x, end.z);
        if (he < 0.0f) {
            const float product = s.shellType == 0 ? s.fragSize * s.mass : rec.weight * rec.calibre * 0.001f;
            splashR = (product > 0.0f ? std::cbrt(product) : 0.0f) * std::pow(s.speed0, 0.2f);
            // A step that starts on the surface meets it at its start.
            f = hs >= 0.0f ? crossingFraction(hs, he, gravity ? 0.5f * kGravity * t * t : 0.0f) : -1.0f;
            crossing = true;
        }
    } else if (start.y < -seaHigh && end.y < -seaHigh) {
        if (!s.torpedo && !insideCarrier(s, start)) {
            splashR = std::sqrt(std::max(0.0f, s.speedFactor * s.speed0)) * rec.calibreTerm * 33.0f;
            f = -1.0f;
            crossing = true;
        }
    }
    if (!crossing || s.torpedo) return;

    // The sea is met in open water: a record inside the hull of the ship it is in meets none, however long
    // its steps are. In open water it ends a splash radius past where it met the sea.
    dx::Vector3 point = start;
    float waterDist = 0.0f;
    bool hit = false;
    if (f >= 0.0f) {
        point = start + (end - start) * f;
        const dx::Vector3 offset = point - start;
        waterDist = dx::Vec3Length(offset);
        const bool against =
            offset.x * s.dir.x < 0.0f || offset.y * s.dir.y < 0.0f || offset.z * s.dir.z < 0.0f;
        if (!against && waterDist <= segLen && !insideCarrier(s, point)) {
            hit = true;
            s.pos = start + s.dir * (waterDist + splashR);
            segLen = std::min(segLen, waterDist + splashR);
        }
    } else if (!insideCarrier(s, start)) {
        hit = true;
        s.pos = start + s.dir * splashR;
        segLen = std::min(segLen, splashR);
    }
    if (!hit) return;
    waterStop = s.pos;
    hitRecord r;
    pointHitRecord(r, point, waterDist, dx::Vector3(0, 1, 0));
    a.hitList.add(&r);
}

std::int32_t shellFlight::shipSearch(const cOneShell& s, const dx::Vector3& start, float segLen) {
    std::int32_t best = -1;
    float bestDistance = FLT_MAX;
    const bool unsorted = false, world = false;
    // Only the step's segment is tested: what lies beyond it is met by a later step. A metre more than the
    // segment keeps the candidates the merge compares with those at its end.
    const float reach = segLen + 1.0f;
    for (const std::int32_t n : grid.candidates(start, start + s.dir * segLen)) {
        const std::int32_t j = ships[std::size_t(n)];
        if (j == s.firerShip && s.clearance > 0.0) continue;
        cGameOneUnitData& u = gameUnits[j];
        if (!u.active || !reaches(spheres[std::size_t(n)], start, s.dir, segLen)) continue;
        const int before = a.hitList.count;
        u.intersectRay(&reach, &s.dir, &start, &a.hitList, &unsorted, &world, true);
        for (int k = before; k < a.hitList.count; ++k) {
            hitRecord& r = a.hitList[k];
            r.shipIndex = j;
            // The ship the shell is in is one it has reached.
            if (r.distance <= segLen && r.distance <= bestDistance) {
                bestDistance = r.distance;
                best = j;
            }
        }
    }
    return best;
}

void shellFlight::heightChecks(std::int32_t i, const cOneShell& s, const dx::Vector3& start,
                               const dx::Vector3& end, float segLen, float b) {
    for (int k = 0; k < a.hitList.count; ++k) {
        const hitRecord& c = a.hitList[k];
        if (!(c.distance > 0.0f && c.distance < segLen)) continue;
        const char* line = nullptr;
        if (s.dir.y >= 0.0f) {
            if (c.point.y < start.y - b)
                line = "%s !! OUT OF CALC DIR UP: shell id (%d) - hit lower start point\n";
            else if (c.point.y > end.y + b)
                line = "%s !! OUT OF CALC DIR UP: shell id (%d) - hit higher final point\n";
        } else {
            if (c.point.y > start.y + b)
                line = "%s !! OUT OF CALC DIR DOWN: shell id (%d) - hit higher start point\n";
            else if (c.point.y < end.y - b)
                line = "%s !! OUT OF CALC DIR DOWN: shell id (%d) - hit lower final point\n";
        }
        if (line) sysFiles.logPrintf(line, timeText.c_str(), i);
    }
}

bool shellFlight::torpedoRun(std::int32_t i, cOneShell& s, const shellRec& rec, const dx::Vector3& start,
                             float segLen, float t) {
    s.travelled -= segLen;
    if (s.travelled <= 0.0) {
        float factor = 0.00025f;
        std::uint8_t kind = 1;
        switch (rec.explosiveKind) {
        case 1:
            factor = 0.0175f, kind = 2;
            break;
        case 2:
            factor = 0.02375f, kind = 3;
            break;
        case 3:
            factor = 0.025f, kind = 4;
            break;
        default:
            break;
        }
        const float size = factor * std::sqrt(std::max(0.0f, rec.charge)) + rec.calibre * 0.00025f;
        const std::uint8_t water = 1, off = 0;
        a.AddExplosionEffects(&s.pos, &water, &off, &kind, &size, &off, &off);
        a.KillShell(i, -1);
        return false;
    }
    const bool low = s.pos.y <= seaLow;
    if (low) s.wakeRun += segLen;
    const float spacing = 0.002f * rec.calibre;
    if (low && s.clearance <= 0.0 && spacing > 0.0f && s.wakeRun > spacing) {
        const int n = int(s.wakeRun / spacing);
        s.wakeRun -= float(n) * spacing;
        dx::Vector3 back(-s.vel.x, 0.0f, -s.vel.z);
        const float length = dx::Vec3Length(back);
        back = length > 0.0f ? back / length : dx::Vector3(0, 0, 0);
        for (int k = 0; k < n; ++k) {
            const float r = plat::random01();
            dx::Vector3 at = s.pos + back * (5.2f + float(k) * spacing);
            at.y = 0.0f;
            bbdFoam.Add(at, s.vel * -(3e-5f + r * 7e-5f),
                        dx::Vector3(rec.calibre * 0.01f + 1.5f * r, 0.25f, 273.78f + 77.22f * r), 31, 0.0f);
        }
    }
    if (low && start.y > seaLow) {
        // Entering the water: spray along the track, then the torpedo moves with its own velocity.
        for (int k = 0; k < 10; ++k) {
            const dx::Vector3 at = s.pos + s.dir * (-3.5f + float(k));
            const float kv = 0.1f + 0.3f * plat::random01();
            const dx::Vector3 v(s.vel.x * kv, std::sqrt(std::fabs(s.vel.y)) * kv * 3.0f, s.vel.z * kv);
            const float size = 0.75f + 0.75f * plat::random01();
            const std::uint8_t kind = std::uint8_t(19 + int(5.4f * plat::random01()));
            const float last = plat::random01() / 2.0f;
            bbdParticles.Add(at, v, dx::Vector3(size, 1.0f, 0.1f), kind, last);
        }
        s.vel.y -= kGravity * t;
        s.dropping = 0;
    } else if (low && s.dropping) {
        // Launched under water: once clear of its tube it runs at its own speed.
        if (s.clearance <= 0.0) s.dropping = 0;
    } else if (low) {
        if (s.pos.y < s.depth) s.vel.y = 0.0f; // at its running depth it runs level
    }
    if (!low && s.clearance <= 0.0) {
        s.vel.y -= kGravity * t;
        s.runVel.y -= kGravity * t;
    }
    if (dx::Vec3LengthSq(s.vel) < 0.01f) {
        if (s.fuseLit && s.fuseTime <= 0.0f && !s.inert) burst(i, s, s.pos.y < 0.0f && s.carrierShip != -1);
        a.KillShell(i, s.carrierShip);
        return false;
    }
    return true;
}

void shellFlight::fly(std::int32_t i) {
    cOneShell& s = a.shl[i];
    if (s.carrierDrift) {
        if (s.carrierShip >= 0 && s.carrierShip < kMaxUnits)
            s.pos += gameUnits[s.carrierShip].physics.velocity * dt;
        s.carrierDrift = 0;
    }
    if (!finite(s.pos) || !finite(s.vel) || !finite(s.runVel)) {
        reportNonFinite(s, __LINE__);
        a.KillShell(i, -1);
        return;
    }
    if (dx::Vec3LengthSq(s.vel) > kTooFastSq) {
        a.KillShell(i, -1);
        return;
    }
    // A long step is flown in slices: each is tested along its chord, which strays from the arc by an
    // eighth of g t^2, so the plates and the sea are met where they would be at any frame rate.
    // A stalled frame at a high game speed is flown in no more slices than a tenth of a second at 16 times.
    const int slices = std::clamp(int(std::ceil(dt / kLongestSlice - 1e-4f)), 1, kMostSlices);
    for (int k = 0; k < slices; ++k) {
        // Each slice has the sub-steps of a step of its own: a long frame does not use them up sooner.
        int counter = 0;
        if (!flySlice(i, dt / float(slices), counter)) return;
    }
    if (s.shellType == 0)
        ++a.fragmentsAlive;
    else if (s.torpedo)
        ++a.torpedoesAlive;
    else
        ++a.shellsAlive;
}

bool shellFlight::flySlice(std::int32_t i, float t, int& counter) {
    cOneShell& s = a.shl[i];
    const shellRec* rec = &a.shellRecord(s.shellType);
    const bool fragment = s.shellType == 0;
    const float b = (fragment ? s.fragSize : rec->calibre) * 0.001f + 0.0001f;

    for (;;) { // a sub-step; a deflection or a stop starts another from where the shell then is
        const float speedSq = dx::Vec3LengthSq(s.vel);
        if (fragment && speedSq < 10.0f) {
            a.KillShell(i, -1);
            return false;
        }
        if (fragment && counter >= kFragmentLodged) {
            a.KillShell(i, s.carrierShip);
            return false;
        }
        if (counter > kLastSubStep) {
            sysFiles.logPrintf("%s !! overstep(%i): id(%d), type(%d), crd(%0.3f, %0.3f, %0.3f), vel(%0.1f), "
                               "dir(%0.3f, %0.3f, "
                               "%0.3f)\n",
                               timeText.c_str(), counter, i, s.shellType, double(s.pos.x), double(s.pos.y),
                               double(s.pos.z), double(std::sqrt(speedSq)), double(s.dir.x), double(s.dir.y),
                               double(s.dir.z));
            a.KillShell(i, -1);
            return false;
        }
        // A slow record ends; one brought to a stop inside a ship bursts there when its fuse burns.
        if (speedSq < (s.torpedo ? 0.01f : 100.0f) && (!s.fuseLit || s.fuseTime > 0.0f)) {
            if (!s.inert) {
                s.pos -= s.dir * b;
                if (s.fuseLit) burst(i, s, false);
            }
            a.KillShell(i, s.carrierShip);
            return false;
        }
        if (fragment && s.pos.y > kFragmentCeiling) {
            a.KillShell(i, -1);
            return false;
        }
        const dx::Vector3 start = s.pos;
        // A burning fuse: a burst now, or a step that ends when the fuse does.
        float stepTime = t;
        if (s.fuseLit) {
            if (s.fuseTime <= 0.0f) {
                s.fuseTime = 0.0f;
                burst(i, s, s.pos.y < 0.0f && s.carrierShip != -1);
                a.KillShell(i, s.carrierShip);
                return false;
            }
            stepTime = std::min(t, s.fuseTime);
        }
        float fuseLeft = s.fuseTime; // while lit: the time to the burst from where the shell is

        // Exactly under constant gravity, so the arc does not depend on the step length.
        const bool gravity = !s.torpedo || (s.dropping && s.clearance <= 0.0 && start.y > seaLow);
        const dx::Vector3 v0 = s.dropping ? s.runVel : s.vel;
        dx::Vector3 end = start + v0 * stepTime;
        if (gravity) end.y -= 0.5f * kGravity * stepTime * stepTime;
        if (fragment && s.carrierShip >= 0 && s.carrierShip < kMaxUnits && s.clearance > 0.0) {
            end += gameUnits[s.carrierShip].physics.velocity * stepTime;
            s.clearance = 0.0;
        }
        a.hitList.count = 0;
        collisionList.testSegment(start, end, a.hitList);
        s.pitch = std::atan2(-v0.y, std::sqrt(v0.x * v0.x + v0.z * v0.z));
        s.yaw = std::atan2(v0.x, v0.z);
        s.roll = 0.0f;
        s.pos = end;
        const float chord = dx::Vec3Length(end - start);
        s.dir = chord > 0.0f ? (end - start) / chord : dx::Vector3(0, 0, 0);
        float segLen = chord;
        seaTest(s, *rec, start, end, stepTime, gravity, segLen);

        // The velocity takes the step's gravity up to the moment it is read: at each plate, or at the end.
        float accounted = 0.0f;
        auto gravityUntil = [&](float elapsed) {
            if (s.torpedo || !(stepTime > 0.0f)) return;
            const float fraction = std::clamp(elapsed / stepTime, 0.0f, 1.0f);
            s.vel.y -= kGravity * stepTime * (fraction - accounted);
            accounted = fraction;
        };

        const std::int32_t best = shipSearch(s, start, segLen);
        if (a.hitList.count > 0) {
            a.MergeHitCandidates(a.hitList, b * 0.001f);
            // What lies beyond the step is met by a later step, if at all.
            int within = 0;
            while (within < a.hitList.count && a.hitList[within].distance <= segLen)
                ++within;
            a.hitList.count = within;
        }

        // The candidates in order, each when the shell gets there: it goes on at the speed a plate leaves
        // it, and a fuse burns while it flies, so where it ends does not depend on how long the steps are.
        bool met = false, newSubStep = false;
        float elapsed = 0.0f, along = 0.0f;
        float pace = stepTime > 0.0f ? chord / stepTime : 0.0f; // m/s along the step
        dx::Vector3 here = start;
        if (a.hitList.count > 0) {
            met = true;
            if (best != s.carrierShip) s.carrierShip = best;
            heightChecks(i, s, start, end, segLen, b);
            for (int k = 0; k < a.hitList.count; ++k) {
                const hitRecord c = a.hitList[k];
                const float gap = std::max(0.0f, c.distance - along);
                const float arrival = pace > 0.0f ? elapsed + gap / pace : (gap > 0.0f ? FLT_MAX : elapsed);
                if (arrival > stepTime * 1.00001f) break; // not reached in this step
                if (s.fuseLit && fuseLeft < arrival - elapsed) {
                    // The fuse runs out on the way to it.
                    s.pos = here + s.dir * (pace * fuseLeft);
                    gravityUntil(elapsed + fuseLeft);
                    s.fuseTime = 0.0f;
                    burst(i, s, s.pos.y < 0.0f && s.carrierShip != -1);
                    a.KillShell(i, s.carrierShip);
                    return false;
                }
                // The back face of the plate it came through is that plate again: counted once a crossing.
                if (backOfPlate(s, c)) {
                    s.plateDepth = 0.0f;
                    continue;
                }
                gravityUntil(arrival);
                fuseLeft -= arrival - elapsed;
                elapsed = std::min(arrival, stepTime);
                if (c.meshKind == 7) s.pos = waterStop;
                const bool wasLit = s.fuseLit;
                const float speedBefore = dx::Vec3Length(s.vel);
                std::uint8_t tested = 0, passed = 0;
                if (a.PlateHit(i, s, c, stepTime - elapsed, tested, passed)) return false;
                if (!wasLit && s.fuseLit) fuseLeft = s.fuseTime;
                if (segLen <= 0.0f) break;
                here = s.pos;
                along = dx::Vec3Dot(here - start, s.dir);
                const float speedAfter = dx::Vec3Length(s.vel);
                // Through the plate and still moving: on to the next candidate.
                if (passed && speedAfter * speedAfter >= 10.0f) {
                    pace *= speedBefore > 0.0f ? speedAfter / speedBefore : 0.0f;
                    continue;
                }
                // Turned off the plate, or stopped in it: a new sub-step from here with the time left.
                t = stepTime - elapsed;
                if (s.fuseLit) s.fuseTime = fuseLeft;
                if (!s.torpedo && !fragment) s.travelled += c.distance;
                ++counter;
                rec = &a.shellRecord(s.shellType);
                if (dx::Vec3LengthSq(s.vel) > kTooFastSq) {
                    a.KillShell(i, -1);
                    return false;
                }
                newSubStep = true;
                break;
            }
        }
        if (newSubStep) continue;
        // The rest of the step beyond the last plate passed, or up to the moment the fuse runs out.
        float rest = stepTime - elapsed;
        if (s.fuseLit && fuseLeft < rest) rest = std::max(0.0f, fuseLeft);
        if (met) s.pos = here + s.dir * (pace * rest);
        gravityUntil(elapsed + rest);
        // What the float steps leave of a fuse that ran out with the step is no delay.
        if (s.fuseLit) s.fuseTime = fuseLeft - rest > 1e-6f ? fuseLeft - rest : 0.0f;
        const float flown = dx::Vec3Dot(s.pos - start, s.dir);

        // The end of the step.
        if (s.clearance > 0.0) s.clearance -= segLen;
        if (!met && s.fuseLit && s.fuseTime <= 0.0f && !s.inert) {
            s.pos -= s.dir * b;
            burst(i, s, false);
            a.KillShell(i, s.carrierShip);
            return false;
        }
        if (s.torpedo) return torpedoRun(i, s, *rec, start, segLen, stepTime);
        if (!s.inert && s.fuseLit && s.fuseTime <= 0.0f) {
            burst(i, s, false);
            a.KillShell(i, s.carrierShip);
            return false;
        }
        if (s.pos.y < kDeepest) {
            a.KillShell(i, -1);
            return false;
        }
        if (!finite(s.vel) || !finite(s.pos)) {
            reportNonFinite(s, __LINE__);
            a.KillShell(i, -1);
            return false;
        }
        const float endSpeedSq = dx::Vec3LengthSq(s.vel);
        if (endSpeedSq < 100.0f) {
            if (s.fuseLit) burst(i, s, false);
            a.KillShell(i, s.carrierShip);
            return false;
        }
        if (endSpeedSq > kTooFastSq) {
            a.KillShell(i, s.carrierShip);
            return false;
        }
        if (!fragment) s.travelled += std::max(0.0f, flown);
        return true;
    }
}

void cShellsArray::Update(const float* step) {
    if (!step || !(*step > 0.0f) || busy) return;
    busyFlag running(busy);
    shellFlight flight(*this);
    flight.dt = *step;
    const float w = gameEnvironment.waveHeight; // the wave value: the wave length over pi
    flight.seaLow = -0.4f * w;
    flight.seaHigh = 0.6f * w;
    gameTimeToString(flight.timeText, battleCalendar.localTime());
    fragmentsAlive = shellsAlive = torpedoesAlive = 0;
    for (std::int32_t j = 0; j < kMaxUnits; ++j)
        if (gameUnits[j].active) {
            flight.ships.push_back(j);
            flight.spheres.push_back(sphereOf(gameUnits[j]));
        }
    flight.grid.build(flight.spheres);

    updateCookOffs(flight.dt);
    allocateShl();
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (std::int32_t i = 0; i < shl.count; ++i) {
            if (shl[i].shellType == -1) {
                if (i == shl.count - 1) --shl.count;
                continue;
            }
            flight.fly(i);
        }
    }

    const float dt = flight.dt;
    for (std::int32_t i = 0; i < shkW.count; ++i) {
        cShockWave& wave = shkW[i];
        if (wave.strength > 0.0f) {
            // The radius grows with the strength as it decays: the mean strength over the step, or over
            // what was left of its life.
            const float next = wave.strength - kShockDecay * dt;
            if (next <= 0.0f) {
                wave.radius += kShockGrowth * wave.strength * wave.strength / (2.0f * kShockDecay);
                wave.strength = 0.0f;
            } else {
                wave.radius += kShockGrowth * dt * 0.5f * (wave.strength + next);
                wave.strength = next;
            }
        }
        if (!(wave.strength > 0.0f) && i == shkW.count - 1) {
            --shkW.count;
            break;
        }
    }
}

void cShellsArray::MergeHitCandidates(cHitList& candidates, float tolerance) const {
    const int n = candidates.count;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            hitRecord& first = candidates[i];
            hitRecord& second = candidates[j];
            if (first.shipIndex != second.shipIndex || second.distance == FLT_MAX) continue;
            if (std::fabs(first.distance - second.distance) > tolerance) continue;
            if (first.frameType == 4 && second.frameType == 4) {
                // Two room walls met at one place: one candidate carrying both rooms.
                const bool otherRoom =
                    first.compartmentKind != second.compartmentKind || first.linkNumber != second.linkNumber;
                const float alignment =
                    std::fabs(dx::Vec3Dot(dx::Vec3Normalize(first.normal), dx::Vec3Normalize(second.normal)));
                if (first.linkNumber >= 0 && otherRoom && alignment >= 0.9848077f) {
                    first.mergedFlag = 1;
                    first.mergedNumber = second.linkNumber;
                    first.mergedGroup = second.compartmentKind;
                    second.distance = FLT_MAX;
                }
            } else if (first.frameType != second.frameType &&
                       (first.meshKind == 1) != (second.meshKind == 1)) {
                // What lies behind an armour plate is met after it.
                const hitRecord& armour = first.meshKind == 1 ? first : second;
                hitRecord& other = first.meshKind == 1 ? second : first;
                if (other.distance <= armour.distance) other.distance = armour.distance + 0.01f;
            }
        }
    std::stable_sort(candidates.records, candidates.records + n,
                     [](const hitRecord& x, const hitRecord& y) { return x.distance < y.distance; });
}

void pointHitRecord(hitRecord& r, const dx::Vector3& point, float distance, const dx::Vector3& normal) {
    r = hitRecord{};
    r.distance = distance;
    r.frameType = 9;
    r.meshKind = 7;
    r.linkNumber = -1;
    r.point = point;
    r.normal = normal;
    r.mergedNumber = r.mountIndex = r.visualIndex = r.shipIndex = -1;
    r.armourClass = 0;
    r.armourThickness = 0.0f;
}
