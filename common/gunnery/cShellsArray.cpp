// The shells array's storage: the three growable arrays, the launch every firer calls, the merge of the
// records launched during a frame, the end of a record and the floating-origin shift.
#include "common/gunnery/cShellsArray.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>

#include "common/core/cSysFiles.h"
#include "common/engine/XD3DMesh.h"
#include "common/gunnery/cBattleRecord.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Random.h"

namespace dx = plat::dx;

cShellsArray::cShellsArray() = default;

cShellsArray::~cShellsArray() {
    // The battle's end deletes the meshes; at exit the mesh and texture libraries they would return
    // their handles to are already gone, so any left are let go unreleased.
    (void)meshShell.release();
    (void)meshTorpedo.release();
    (void)meshShockWave.release();
}

// A new block of 256 records when empty, else of twice the capacity; the old records copied, the rest
// filled with the template. False (logged) when the block cannot be had.
template <typename T> bool cShellsArray::grow(shellSlots<T>& a, const T& fill, const char* tag) {
    const std::uint32_t old = a.capacity();
    const std::uint32_t wanted = old == 0 ? kFirstCapacity : old * 2u;
    if (wanted == 0 || wanted < old || wanted > capacityLimit) {
        sysFiles.logError(tag, "ERROR: can't allocate array with elem count %u", wanted);
        return false;
    }
    std::vector<T> bigger;
    try {
        bigger.reserve(wanted);
    } catch (const std::exception&) { // bad_alloc or length_error
        sysFiles.logError(tag, "ERROR: can't allocate array with elem count %u", wanted);
        return false;
    }
    bigger.assign(a.slots.begin(), a.slots.end());
    bigger.resize(wanted, fill);
    a.slots.swap(bigger);
    return true;
}

std::int32_t cShellsArray::allocateShlnew() {
    for (std::int32_t i = 0; i < shlnew.count; ++i)
        if (shlnew[i].shellType == -1) return i;
    if (std::uint32_t(shlnew.count) >= shlnew.capacity() &&
        !grow(shlnew, shellTemplate, "cShellsArray::allocateShlnew"))
        return -1; // the records already waiting stay: only the new one is lost
    return shlnew.count++;
}

void cShellsArray::allocateShl() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    for (std::int32_t n = 0; n < shlnew.count; ++n) {
        std::int32_t slot = std::min(firstFreeShl, shl.count);
        while (slot < shl.count && shl[slot].shellType != -1)
            ++slot;
        if (slot == shl.count) {
            if (std::uint32_t(shl.count) >= shl.capacity() &&
                !grow(shl, shellTemplate, "cShellsArray::allocateShl"))
                continue; // this record is dropped; the next may still find a free slot
            ++shl.count;
        }
        shl[slot] = shlnew[n];
        firstFreeShl = slot + 1;
    }
    shlnew.count = 0;
}

std::int32_t cShellsArray::allocateShkW() {
    for (std::int32_t i = 0; i < shkW.count; ++i)
        if (!(shkW[i].strength > 0.0f)) return i;
    if (std::uint32_t(shkW.count) >= shkW.capacity() &&
        !grow(shkW, shockTemplate, "cShellsArray::allocateShkW"))
        return -1;
    return shkW.count++;
}

void cShellsArray::AddShell(const std::int32_t* shellType, const dx::Vector3* position,
                            const dx::Vector3* velocity, const dx::Vector3* runVelocity,
                            const std::int32_t* firerShip, const std::int32_t* firerWeapon,
                            const std::uint8_t* rangingMark, const std::uint8_t* isTorpedo,
                            const float* depth, const double* range, float speedFactor,
                            const std::int32_t* carrierShip) {
    if (!shellType || !position || !velocity || !runVelocity || !firerShip || !firerWeapon || !rangingMark ||
        !isTorpedo || !depth || !range || !carrierShip)
        return;
    if (launch(*shellType, *position, *velocity, *runVelocity, *firerShip, *firerWeapon, *rangingMark,
               *isTorpedo, *depth, *range, speedFactor, *carrierShip) >= 0 &&
        *firerShip >= 0 && *firerShip < kShipsCounted)
        ++shellsFiredBy[*firerShip];
}

std::int32_t cShellsArray::launch(std::int32_t id, const dx::Vector3& position, const dx::Vector3& velocity,
                                  const dx::Vector3& runVelocity, std::int32_t firerShip,
                                  std::int32_t firerWeapon, std::uint8_t rangingMark, std::uint8_t isTorpedo,
                                  float depth, double range, float speedFactor, std::int32_t carrierShip) {
    const shellRec& rec = shellRecord(id);
    const std::int32_t slot = allocateShlnew();
    if (slot < 0) return -1;

    // Every field starts from the template, so nothing of the slot's earlier record is left over.
    cOneShell s = shellTemplate;
    s.shellType = id;
    s.pos = s.launchPos = position;
    s.vel = velocity;
    s.runVel = runVelocity;
    s.carrierDrift = id == 0 && carrierShip >= 0 ? 1 : 0;
    s.dropping = isTorpedo;
    s.historyDone = 0;
    if (isTorpedo) {
        s.travelled = range;
        s.invRange = 1.0;
    } else {
        s.travelled = 0.0;
        s.invRange = id != 0 && range != 0.0 ? 1.0 / range : 0.0;
    }
    const float speed = dx::Vec3Length(velocity);
    s.dir = speed > 0.0f ? velocity / speed : velocity;
    s.pitch = std::atan2(-s.dir.y, std::sqrt(s.dir.x * s.dir.x + s.dir.z * s.dir.z));
    s.yaw = std::atan2(s.dir.x, s.dir.z);
    s.roll = 0.0f;
    s.firerShip = firerShip;
    s.firerWeapon = firerWeapon;
    s.carrierShip = carrierShip;
    s.torpedo = isTorpedo;
    s.depth = depth;
    s.fuseLit = 0;
    s.inRoom = 0;
    s.rangingMark = rangingMark;
    s.wakeRun = 0.0f;
    s.speed0 = speed;
    if (id != 0) {
        // A speed factor of 0 would make an infinite or undefined delay.
        s.fuseTime = speedFactor > 0.0f ? rec.fuseValue / speedFactor : rec.fuseValue;
        s.inert = rec.explosiveKind == 0 || !(rec.charge > 0.0f) ? 1 : 0;
        s.calibre = rec.calibre * 0.001f;
        s.clearance = isTorpedo ? 12.0 : double(depth) + 1.0;
        s.mass = 0.0f;
        s.seed = std::int32_t(float(plat::random15()) * 0.91552734f);
        s.speedFactor = speedFactor;
    } else {
        // A fragment carries its mass in the run velocity's x; the speed factor becomes its y.
        s.mass = runVelocity.x;
        s.fragSize = s.mass > 0.0f ? 0.06485863f * std::cbrt(s.mass) : 0.0f;
        s.calibre = s.fragSize;
        s.clearance = s.fragSize;
        s.invRange = s.fragSize > 0.0f ? 0.1 / double(s.fragSize) : 1.0;
        s.runVel = dx::Vector3(0.0f, speedFactor * 0.1f, 0.0f);
        s.fuseTime = 1.0f;
        s.inert = 1;
        s.seed = 0;
        s.speedFactor = 1.0f;
    }
    if (record) record->launched(s);
    shlnew[slot] = s;
    return slot;
}

void cShellsArray::KillShell(std::int32_t index, std::int32_t ship) {
    if (index < 0 || index >= shl.count) return;
    cOneShell& s = shl[index];
    if (s.shellType > 0) ReportFallOfShot(&index, &ship);
    if (record) record->ended(s);
    s.shellType = -1;
    s.rangingMark = 0;
    s.firerShip = s.firerWeapon = -1;
    s.vel = dx::Vector3(0, 0, 0);
    if (index < firstFreeShl) firstFreeShl = index;
}

void cShellsArray::FreeArrays() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    clear();
    shl = {};
    shlnew = {};
    shkW = {};
}

void cShellsArray::ShiftOrigin(const dx::Vector3& shift) {
    // Only across the sea: heights and launch points stay.
    auto move = [&](dx::Vector3& p) {
        p.x += shift.x;
        p.z += shift.z;
    };
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        for (std::int32_t i = 0; i < shl.count; ++i)
            if (shl[i].shellType != -1) move(shl[i].pos);
    }
    for (std::int32_t i = 0; i < shlnew.count; ++i)
        if (shlnew[i].shellType != -1) move(shlnew[i].pos);
    for (std::int32_t i = 0; i < shkW.count; ++i)
        if (shkW[i].strength > 0.0f) move(shkW[i].position);
    // Rounds waiting in a magazine whose ship is unknown wait at a world point.
    for (shellCookOff& c : cookOffs)
        if (c.ship < 0) move(c.point);
}

void cShellsArray::clear() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    shl.count = shlnew.count = shkW.count = 0;
    firstFreeShl = 0;
    cookOffs.clear();
    fragmentsAlive = shellsAlive = torpedoesAlive = 0;
    std::fill(std::begin(shellsFiredBy), std::end(shellsFiredBy), 0);
    nonFiniteReported = 0;
    if (observer) observer->cleared();
}

std::size_t cShellsArray::inFlight() const {
    std::size_t n = 0;
    for (const shellSlots<cOneShell>* a : {&shl, &shlnew})
        for (std::int32_t i = 0; i < a->count; ++i)
            n += (*a)[i].shellType != -1 ? 1 : 0;
    return n;
}

int formatBuffer512(char* buffer, const char* format, ...) {
    if (!buffer || !format) return -1;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, 512, format, args);
    va_end(args);
    return n < 0 || n >= 512 ? -1 : n;
}
