// A ship built from its model: compartments, device sizes and places, mounts, device visuals, flags,
// camera and spray points read from the hull's frames.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "common/core/cSysFiles.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/gameModelLod.h"
#include "common/sea/cEmtSystem.h"
#include "common/ships/cGameOneUnitData.h"
#include "common/ships/libUnitTech.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Clock.h"

namespace dx = plat::dx;

namespace {

// Tag that every log line written by LoadXmodel carries.
const char* const kTag = "cGameOneUnitData::LoadXmodel";

// The 1-based index of the lowest set bit among bits 0 to 4, or 0 when none of them is set. Higher
// bits are ignored. For example, 0x0C gives 3 and 0x20 gives 0.
std::int32_t variantFromByte(std::uint8_t b) {
    for (int bit = 0; bit < 5; ++bit)
        if (b & (1u << bit)) return bit + 1;
    return 0;
}

// The translation of a control point's model matrix; false when the model has no such point.
bool controlPoint(const gameModelLod& m, std::uint8_t subType, std::int32_t n, dx::Vector3& out,
                  gameMeshFrame** frame = nullptr) {
    // On any failure, out and *frame are left as the caller had them, so callers that ignore the
    // result keep their defaults.
    gameMeshFrame* f = nullptr;
    dx::Matrix matrix;
    if (!m.FindFrame(kFrameCtrlPoint, subType, n, f) || !gameMeshFrame::GetMatrix(f, false, matrix))
        return false;
    // Row four of the matrix holds its translation, so this is the point's position in model
    // space.
    out = dx::Vector3(matrix._41, matrix._42, matrix._43);
    if (frame) *frame = f;
    return true;
}

// Members for a machinery space: size figures of the space's volume, at least one.
void crewFor(cUnitCrew& crew, plat::gfx::Device* device, std::uint8_t post, std::int32_t number,
             std::int32_t nation, float volume, float density, std::vector<std::int32_t>& list) {
    // A volume that is not finite gives a single member. Otherwise the product is clamped to
    // 1..200. For example, volume 300 at density 0.06 gives 18.
    const float wanted = std::isfinite(volume) ? std::clamp(volume * density, 1.0f, 200.0f) : 1.0f;
    // The cast truncates, so 18.9 still gives 18 members.
    const int size = std::max(1, int(wanted));
    // Every member is placed at the same small offset from the device.
    static const float kAt[8] = {0.001f, 0.001f, 0.001f, 0, 0, 0, 0, 0};
    for (int k = 0; k < size; ++k) {
        const int member = crew.add(device, post, number, nation, kAt, false);
        // A negative result from add means no member was made, so it is not recorded in the
        // device's list.
        if (member >= 0) list.push_back(member);
    }
}

} // namespace

// Load-time totals shared by every ship, added to by each call of LoadXmodel.
cGameOneUnitData::modelSeconds cGameOneUnitData::loadSeconds;

void cGameOneUnitData::LoadXmodel(plat::gfx::Device* device, const float ammunition[5]) {
    // Kept at 0 while loading; updateMovement returns at once for an inactive ship.
    active = 0;
    // The mesh object is made once and reused; Release empties it before each reload.
    if (!model) model = std::make_unique<gameUnitMesh>();
    model->Release();
    model->centre = dx::Vector3(0, 0, 0);

    initFromTechData(shipFileName, ammunition);
    // The tech entry is fetched after initFromTechData, which runs first with the ship file and
    // the ammunition.
    const unitTechData& D = unitTechLib.get(techDataIndex);

    const std::string& shipName = D.shipName(nameId);
    // The name is replaced only when the tech data has one, and then stored in quotes.
    if (!shipName.empty()) name = "\"" + shipName + "\"";

    for (cUnitWeapon& w : weapons) {
        // A weapon whose magazine index is outside the magazine list keeps the shells it already
        // had.
        if (w.magazine < 0 || std::size_t(w.magazine) >= magazines.size()) continue;
        // Loaded and chosen shell start equal. A negative barrel id is read as barrel 0.
        w.loadedShell = w.chosenShell = magazines[std::size_t(w.magazine)].chooseShell(
            weaponLib.getBarrel(std::uint32_t(std::max(w.barrelId, 0))), 5);
    }

    if (!D.modelName.empty()) {
        sysFiles.logInfo(kTag, "Try to load model '%s' of file '%s'", D.modelName.c_str(),
                         shipFileName.c_str());
        // A paint variant outside the table gives byte 0, and so texture variant 0.
        const std::uint8_t variantByte =
            paintVariant >= 0 && paintVariant < unitTechData::kMaxVariants ? D.variantBytes[paintVariant] : 0;
        const double hullStart = plat::secondsSinceStart();
        const bool built = !plat::FAILED(model->Create(device, D.modelName, variantFromByte(variantByte)));
        // The time is added even when the load fails.
        loadSeconds.hull += plat::secondsSinceStart() - hullStart;
        if (!built) {
            sysFiles.logError(kTag, "FAILED load model '%s' of file '%s'", D.modelName.c_str(),
                              shipFileName.c_str());
            // The battle goes on without this ship: nothing of it stays behind in the slot.
            Clear();
            return;
        }
    } else {
        // A type without a model (or whose data could not be read) has no body to fight with: a ship of zero
        // size would divide by its dimensions later, so the slot stays out of the battle.
        sysFiles.logError(kTag, "FAILED load model '%s' of file '%s'", D.modelName.c_str(),
                          shipFileName.c_str());
        Clear();
        return;
    }
    // From here on m is the loaded hull; the two failed paths above return before reaching this.
    gameModelLod& m = *model->model;
    sysFiles.logInfo(kTag, "Try to parse geometry of model '%s'", D.modelName.c_str());
    heelTrimMatrix = dx::Matrix();
    const float L = physics.halfLength, B = physics.halfBeam, T = physics.draught;
    const float extent = std::sqrt(L * L + B * B + T * T);
    // The reciprocal of the half-diagonal of the hull's box: L 12, B 4, T 3 gives extent 13 and k
    // = 1/13. A zero-sized hull uses 1 to avoid dividing by zero.
    const float k = extent > 0.0f ? 1.0f / extent : 1.0f;

    const double roomsStart = plat::secondsSinceStart();
    // Room kinds 0 to 16 and numbers 0 to 31 are scanned. The compartments are added in this
    // kind-then-number order, so their positions in physics.compartments do not equal the numbers.
    for (std::uint8_t c = 0; c <= 16; ++c) {
        for (std::int32_t n = 0; n < 32; ++n) {
            dx::Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
            // Rooms the model lacks are skipped, so gaps in the numbering are allowed.
            if (!m.GetRoomBox(c, n, lo, hi)) continue;
            gameMeshFrame* frame = nullptr;
            float area = 0, volume = 0;
            dx::Vector3 centre(0, 0, 0);
            // When the mesh cannot be measured, the model's stored per-room figures are used
            // instead; each one it lacks becomes zero. frame may still be set here even if the
            // measurement failed.
            if (!m.GetRoomFrame(c, n, frame) || !gameMeshFrame::GetMeshCentre(frame, area, volume, centre)) {
                if (!m.GetRoomPosition(c, n, centre)) centre = dx::Vector3(0, 0, 0);
                if (!m.GetVisibleRoomArea(c, n, area)) area = 0;
                if (!m.GetVisibleRoomVolume(c, n, volume)) volume = 0;
            }
            // How the room's volume stands over its height, where its mesh gives it; else even.
            static_assert(cUnitCompartment::kVolumeSteps == sysMeshMeasures::kVolumeSteps,
                          "the rooms read the volume shares their meshes measure");
            float shares[cUnitCompartment::kVolumeSteps + 1];
            // Shares are used only when the room has a frame and its mesh gave them; otherwise
            // nullptr is passed.
            const bool shaped = frame && gameMeshFrame::GetMeshVolumeShares(
                                             frame, shares, cUnitCompartment::kVolumeSteps + 1);
            physics.addCompartment(&c, &n, &hi, &lo, frame, &centre, &area, &volume, &k,
                                   shaped ? shares : nullptr);
        }
    }
    loadSeconds.rooms += plat::secondsSinceStart() - roomsStart;
    // The world matrix is identity here, so the compartment totals are taken in model space.
    worldMatrix = dx::Matrix();
    physics.initCompartmentTotals(worldMatrix);
    // The bow spray and wake emitters set up with the pumping order read their ship through this index.
    physics.ownerIndex = ownIndex;
    physics.buildDamageControlOrder();
    model->setRotation(0.0f, physics.heading, 0.0f);
    // This world matrix, with the heading applied, is the one the funnel emitters below are placed
    // with.
    worldMatrix = model->worldMatrix();

    cameraPointCount = 0;
    for (int n = 0; n < kCameraPoints; ++n) {
        // Camera points count only up to the first one missing: points 0, 1 and 3 give a count of
        // 2.
        if (!controlPoint(m, 75, n, cameraPoints[n])) break;
        ++cameraPointCount;
    }

    const double mountsStart = plat::secondsSinceStart();
    for (std::size_t i = 0; i < weapons.size(); ++i) {
        cUnitWeapon& w = weapons[i];
        // A weapon beyond the end of the mount list reuses the last entry.
        const unitTechMount& entry = D.mounts[std::min<std::size_t>(i, D.mounts.size() - 1)];
        const std::uint8_t b = paintVariant >= 0 && paintVariant < 8 ? entry.variantBytes[paintVariant] : 0;
        w.textureVariant = variantFromByte(b);
        dx::Vector3 p(0, 0, 0);
        gameMeshFrame* frame = nullptr;
        // Without a control point, the mount sits at the model origin with no frame.
        if (!controlPoint(m, 55, std::int32_t(i), p, &frame))
            sysFiles.logInfo(kTag, "Can't find frmCPt_Wpn %i point", int(i));
        w.shipFrame = frame;
        w.LoadModel(device);
        // Set again after LoadModel, so the control point's frame replaces whatever LoadModel left
        // there.
        w.shipFrame = frame;
        const float at[3] = {p.x, p.y, p.z};
        w.setMountPosition(at);
        w.prepareModel(device, crew);
        if (w.model) w.model->RestoreD3Dobj(device);
    }
    loadSeconds.mounts += plat::secondsSinceStart() - mountsStart;
    // Classification runs only after every mount has loaded its model.
    classifyWeapons();

    devices.enginePoint = dx::Vector3(0, 0, 0);
    int enginesFound = 0;
    for (std::size_t i = 0; i < devices.steamEngines.size(); ++i) {
        cUnitSteamEngine& e = devices.steamEngines[i];
        const int n = int(i);
        // An engine without a frame gets no health or crew and does not count towards the engine
        // point.
        if (!m.FindFrame(kFrameObject, 3, n, e.frame)) {
            sysFiles.logInfo(kTag, "Can't find frmSteam %i onject", n);
            continue;
        }
        devices.enginePoint += e.frame->sphereCentre;
        ++enginesFound;
        float v = 0;
        // An engine with a frame but no volume still counts towards the engine point, but gets no
        // health or crew.
        if (!m.GetObjectVolume(3, n, v)) {
            sysFiles.logInfo(kTag, "Can't find frmSteam %i volume", n);
            continue;
        }
        e.health = 5.0f * v, e.damage = 0, e.condition = 1;
        // Only a positive volume sets the turning rate: a volume of 25 gives 5/5 = 1.
        if (v > 0) e.turningRate = 5.0f / std::sqrt(v);
        // Engine types 1 and 4 use 0.06 crew per unit of volume, types 2 and 5 use 0.05, and any
        // other type 0.1.
        const float density = e.engineType == 1 || e.engineType == 4   ? 0.06f
                              : e.engineType == 2 || e.engineType == 5 ? 0.05f
                                                                       : 0.1f;
        crewFor(crew, device, 36, n, nation, v, density, e.crew);
    }
    // The mean of the engines found: a missing frame must not pull the point towards the origin.
    if (enginesFound > 0) devices.enginePoint = devices.enginePoint * (1.0f / float(enginesFound));

    for (std::size_t i = 0; i < devices.boilers.size(); ++i) {
        cUnitBoiler& b = devices.boilers[i];
        const int n = int(i);
        float v = 0;
        // The frame is looked up under object kind 2; the position below is read even when this or
        // the volume fails.
        if (!m.FindFrame(kFrameObject, 2, n, b.frame))
            sysFiles.logInfo(kTag, "Can't find frmBoiler %i bbox", n);
        else if (!m.GetObjectVolume(2, n, v))
            sysFiles.logInfo(kTag, "Can't find frmBoiler %i volume", n);
        else {
            b.health = 5.0f * v, b.damage = 0, b.condition = 1;
            // Boiler types 3 to 5 use density 0.15, types 6 to 9 use 0.06, and the rest 0.1.
            const float density = b.boilerType >= 3 && b.boilerType <= 5   ? 0.15f
                                  : b.boilerType >= 6 && b.boilerType <= 9 ? 0.06f
                                                                           : 0.1f;
            crewFor(crew, device, 35, n, nation, v, density, b.crew);
        }
        dx::Matrix matrix;
        if (m.GetFrameMatrix(2, n, false, matrix))
            b.position[0] = matrix._41, b.position[1] = matrix._42, b.position[2] = matrix._43;
        else {
            // Without its frame matrix, the boiler is placed at the model origin.
            b.position[0] = b.position[1] = b.position[2] = 0;
            sysFiles.logInfo(kTag, "Can't find frmBoiler %i frame", n);
        }
    }

    for (std::size_t i = 0; i < devices.bunkers.size(); ++i) {
        cUnitBunker& b = devices.bunkers[i];
        const int n = int(i);
        float v = 0;
        // Bunkers are rooms of kind 4, not objects. Their health is the bare volume, with no
        // factor applied.
        if (!m.GetRoomFrame(4, n, b.frame)) {
            // A missing frame leaves health and damage as they were.
            sysFiles.logInfo(kTag, "Can't find frrCoal %i bbox", n);
        } else if (m.GetRoomVolume(4, n, v)) {
            b.health = v, b.damage = 0, b.condition = 1;
        } else {
            b.health = 0, b.damage = 0;
            sysFiles.logInfo(kTag, "Can't find frrCoal %i volume", n);
        }
    }

    for (std::size_t i = 0; i < devices.screws.size(); ++i) {
        cUnitScrew& s = devices.screws[i];
        const int n = int(i);
        // The frames are filled for every level of detail; slot 3 receives the first one and is
        // the frame the screw uses.
        m.FindFramesAllLods(4, n, s.frames[3], s.frames[0], s.frames[1], s.frames[2]);
        s.frame = s.frames[3];
        dx::Vector3 p(0, 0, 0);
        // The result is ignored: a missing point leaves the screw at the origin.
        controlPoint(m, 54, n, p);
        s.position[0] = p.x, s.position[1] = p.y, s.position[2] = p.z;
        float v = 0;
        // Screws get 30 times their volume as health, six times what most other devices get.
        if (m.GetObjectVolume(4, n, v))
            s.health = 30.0f * v, s.damage = 0, s.condition = 1;
        else
            sysFiles.logInfo(kTag, "Can't find frmScrew %i volume", n);
    }

    // Exactly one of the two vector pointers is set in each entry. count and the element reference
    // pick whichever one is not null.
    struct SimpleKind {
        std::vector<cUnitSimpleDevice>* simple;
        std::vector<cUnitSteeringEngine>* steering;
        std::uint8_t kind;
        const char* bbox;
        const char* volume;
    };
    const SimpleKind simpleKinds[] = {
        {&devices.dynamos, nullptr, 5, "Can't find frmDynamo %i bbox", "Can't find frmDynamo %i volume"},
        {nullptr, &devices.steeringEngines, 6, "Can't find frmStearEng %i bbox",
         "Can't find frmStearEng %i volume"},
        {&devices.coolers, nullptr, 33, "Can't find frmCooler %i bbox", "Can't find frmCooler %i volume"},
        {&devices.radioTelegraphs, nullptr, 14, "Can't find frmRadioTLG %i bbox",
         "Can't find frmRadioTLG %i volume"},
    };
    for (const SimpleKind& sk : simpleKinds) {
        const std::size_t count = sk.simple ? sk.simple->size() : sk.steering->size();
        for (std::size_t i = 0; i < count; ++i) {
            // Both element types are handled through their common unitDeviceHead part.
            unitDeviceHead& h = sk.simple ? static_cast<unitDeviceHead&>((*sk.simple)[i])
                                          : static_cast<unitDeviceHead&>((*sk.steering)[i]);
            const int n = int(i);
            float v = 0;
            if (!m.FindFrame(kFrameObject, sk.kind, n, h.frame))
                sysFiles.logInfo(kTag, sk.bbox, n);
            else if (!m.GetObjectVolume(sk.kind, n, v))
                sysFiles.logInfo(kTag, sk.volume, n);
            else
                h.health = v, h.damage = 0, h.condition = 1;
        }
    }

    // Taken after every room has been added, so each pump lists all compartments.
    const std::int32_t compartmentCount = std::int32_t(physics.compartments.size());
    for (std::size_t i = 0; i < devices.pumps.size(); ++i) {
        cUnitPump& p = devices.pumps[i];
        const int n = int(i);
        float v = 0;
        if (!m.FindFrame(kFrameObject, 22, n, p.frame)) {
            sysFiles.logInfo(kTag, "Can't find frmPump %i bbox", n);
        } else if (m.GetObjectVolume(22, n, v)) {
            p.health = v, p.damage = 0, p.condition = 1;
        } else {
            p.health = 0, p.damage = 0;
            sysFiles.logInfo(kTag, "Can't find frmPump %i volume", n);
        }
        // Each pump starts with the compartments in index order. That order is kept when the pump
        // has no frame matrix.
        p.compartments.resize(std::size_t(compartmentCount));
        for (std::int32_t c = 0; c < compartmentCount; ++c)
            p.compartments[std::size_t(c)] = c;
        dx::Matrix matrix;
        if (p.frame && gameMeshFrame::GetMatrix(p.frame, false, matrix)) {
            const dx::Vector3 at(matrix._41, matrix._42, matrix._43);
            auto distance = [&](std::int32_t c) {
                return dx::Vec3LengthSq(physics.compartments[std::size_t(c)].centre - at);
            };
            // Nearest first; rooms at equal distance keep their order.
            std::stable_sort(p.compartments.begin(), p.compartments.end(),
                             [&](std::int32_t a, std::int32_t b) { return distance(a) < distance(b); });
        }
    }

    for (std::size_t i = 0; i < devices.funnels.size(); ++i) {
        cUnitFunnel& f = devices.funnels[i];
        const int n = int(i);
        // -1 stands for no emitter until the top point is found.
        f.emitter = -1;
        m.FindFramesAllLods(21, n, f.frames[3], f.frames[0], f.frames[1], f.frames[2]);
        f.frame = f.frames[3];
        dx::Vector3 top(0, 0, 0);
        if (controlPoint(m, 52, n, top)) {
            f.topPoint[0] = top.x, f.topPoint[1] = top.y, f.topPoint[2] = top.z;
            dx::Matrix base;
            // The base comes from frame kind 42 under the same number; without it, the base sits
            // at the origin.
            if (m.GetFrameMatrix(42, n, false, base))
                f.basePoint[0] = base._41, f.basePoint[1] = base._42, f.basePoint[2] = base._43;
            else {
                f.basePoint[0] = f.basePoint[1] = f.basePoint[2] = 0;
                sysFiles.logInfo(kTag, "Can't find SystemFunnel %i point", n);
            }
            f.smokePoint[0] = top.x, f.smokePoint[1] = top.y, f.smokePoint[2] = top.z;
            // Emitters live in world space, so the top point goes through the world matrix built
            // above.
            const dx::Vector3 world = dx::Vec3TransformCoord(top, worldMatrix);
            f.emitter =
                emtSystem.addEmitter(ownIndex, 2, f.size, world, dx::Vector3(0, 5, 0), 0.0f, 1, -1, -1, 1);
        } else {
            sysFiles.logInfo(kTag, "Can't find frmCPt_Funnel %i point", n);
        }
        float a = 0;
        // falling, damage and condition are reset only when the funnel's area is found.
        if (m.GetObjectArea(21, n, a))
            f.falling = 0, f.damage = 0, f.condition = 1, f.health = 5.0f * a;
        else
            sysFiles.logInfo(kTag, "Can't find frmFunnel %i area", n);
    }

    for (std::size_t i = 0; i < devices.rudders.size(); ++i) {
        cUnitRudder& r = devices.rudders[i];
        const int n = int(i);
        float a = 0;
        // A rudder without an area is skipped entirely, so its frames and position stay unset.
        if (!m.GetObjectArea(7, n, a)) continue;
        r.health = 5.0f * a, r.damage = 0, r.condition = 1;
        m.FindFramesAllLods(7, n, r.frames[3], r.frames[0], r.frames[1], r.frames[2]);
        r.frame = r.frames[3];
        dx::Matrix local;
        // The rudder's own frame matrix is used first, and the model's frame of kind 7 is the
        // fallback.
        if ((r.frame && gameMeshFrame::GetMatrix(r.frame, false, local)) ||
            m.GetFrameMatrix(7, n, false, local)) {
            r.local = local;
            r.position[0] = local._41, r.position[1] = local._42, r.position[2] = local._43;
            // A rudder whose z is positive is taken as lying in front of the model origin.
            r.forwardFacing = local._43 > 0.0f;
            if (i > 0) {
                // Every rudder after the first copies the angle limits, turning rate and along
                // from rudder 0.
                r.minimumAngle = devices.rudders[0].minimumAngle,
                r.maximumAngle = devices.rudders[0].maximumAngle;
                r.turningRate = devices.rudders[0].turningRate, r.along = devices.rudders[0].along;
            }
        } else {
            sysFiles.logInfo(kTag, "Can't find frmRudder %i frame", n);
            // The fallback puts the rudder at half draught below and 0.49 hull lengths aft: T 8
            // and hull length 100 give (0, -4, -49).
            r.position[0] = 0, r.position[1] = -0.5f * T, r.position[2] = -0.49f * physics.hullLength;
            r.local = dx::MatrixTranslation(r.position[0], r.position[1], r.position[2]);
        }
    }

    // Masts are not taken from the tech data but rebuilt from the frames the model has.
    devices.masts.clear();
    int highest = -1;
    // The first pass finds the highest mast frame among 0 to 63. The second adds only those
    // present and logs the gaps: frames 0 and 2 give two masts and a log line for 1.
    for (int n = 0; n < 64; ++n) {
        dx::Matrix matrix;
        if (m.GetFrameMatrix(43, n, false, matrix)) highest = n;
    }
    for (int n = 0; n <= highest; ++n) {
        dx::Matrix matrix;
        if (!m.GetFrameMatrix(43, n, false, matrix)) {
            sysFiles.logInfo(kTag, "Can't find frmSystemMast %i frame", n);
            continue;
        }
        cUnitMast& mast = devices.masts.emplace_back();
        mast.falling = 0;
        mast.position[0] = matrix._41, mast.position[1] = matrix._42, mast.position[2] = matrix._43;
        // Masts keep their frame number here, where the devices further down keep an index into
        // deviceVisuals.
        mast.visualOrFrame = n;
        float a = 0;
        if (m.GetObjectArea(20, n, a)) mast.damage = 0, mast.health = 5.0f * a;
    }

    for (std::size_t i = 0; i < devices.deflectors.size(); ++i) {
        cUnitDeflector& d = devices.deflectors[i];
        const int n = int(i);
        m.FindFramesAllLods(31, n, d.frames[3], d.frames[0], d.frames[1], d.frames[2]);
        d.frame = d.frames[3];
        dx::Matrix matrix;
        // Without its frame matrix, the deflector keeps its frames but gets no position or health.
        if (!m.GetFrameMatrix(31, n, false, matrix)) continue;
        d.position[0] = matrix._41, d.position[1] = matrix._42, d.position[2] = matrix._43;
        d.visualOrFrame = n;
        d.falling = 0;
        float a = 0;
        if (m.GetObjectArea(31, n, a))
            d.health = 5.0f * a, d.damage = 0, d.condition = 1;
        else
            sysFiles.logInfo(kTag, "Can't find frmVentil %i area", n);
    }

    sysFiles.logInfo(kTag, "Init model '%s' subsystems", D.modelName.c_str());

    // Tech entries beyond deviceCount are not used, even when the list holds more.
    const int deviceEntries = std::min<int>(D.deviceCount, int(D.devices.size()));
    auto addVisual = [&](unitDeviceHead& head, std::int32_t number, std::int32_t catalogueId,
                         std::int32_t variant, const float* bearing) {
        // A device whose tech entry is negative or out of range gets no visual and keeps its
        // visualOrFrame and health.
        if (head.techEntry < 0 || head.techEntry >= deviceEntries) return;
        cUnitDeviceVisual v;
        v.create(device, model.get(), crew, D.devices[std::size_t(head.techEntry)], number, catalogueId,
                 variant, nation);
        if (bearing) v.bearing = *bearing;
        // The index the visual will have once it is pushed below.
        head.visualOrFrame = std::int32_t(deviceVisuals.size());
        head.health = v.health;
        deviceVisuals.push_back(std::move(v));
    };
    const double visualsStart = plat::secondsSinceStart();
    for (std::size_t i = 0; i < devices.rangefinderPosts.size(); ++i) {
        cUnitRangefinderPost& r = devices.rangefinderPosts[i];
        addVisual(r, std::int32_t(i), r.catalogueId, r.paintVariant, &r.bearing);
    }
    for (std::size_t i = 0; i < devices.searchlights.size(); ++i) {
        cUnitSearchlight& s = devices.searchlights[i];
        addVisual(s, std::int32_t(i), s.catalogueId, s.paintVariant, &s.bearing);
    }
    // These five lists hold the same element type and so go through one loop, without a bearing.
    for (auto* list : {&devices.rudderPosts, &devices.boats, &devices.launches, &devices.compasses,
                       &devices.engineTelegraphs})
        for (std::size_t i = 0; i < list->size(); ++i) {
            cUnitDeckDevice& d = (*list)[i];
            addVisual(d, std::int32_t(i), d.catalogueId, d.paintVariant, nullptr);
        }
    loadSeconds.visuals += plat::secondsSinceStart() - visualsStart;

    // Device compartments: from the technical data's list to the ship's own rooms.
    const int techCompartments = std::min<int>(D.compartmentCount, int(D.compartments.size()));
    auto remap = [&](unitDeviceHead& h) {
        // Converts a tech-data compartment index into the position of the ship's room with the
        // same kind and number. When no room matches, the tech index is left as it was.
        if (h.compartment < 0 || h.compartment >= techCompartments) return;
        const unitTechCompartment& c = D.compartments[std::size_t(h.compartment)];
        for (std::size_t r = 0; r < physics.compartments.size(); ++r)
            if (physics.compartments[r].kind == c.kind && physics.compartments[r].number == c.index) {
                h.compartment = std::int32_t(r);
                return;
            }
    };
    for (auto& d : devices.steamEngines)
        remap(d);
    for (auto& d : devices.boilers)
        remap(d);
    for (auto& d : devices.bunkers)
        remap(d);
    for (auto& d : devices.dynamos)
        remap(d);
    for (auto& d : devices.rudderPosts)
        remap(d);
    for (auto& d : devices.steeringEngines)
        remap(d);

    // The first argument is half the second coefficient, and the last two are fixed at 1.
    devices.initPowerPlant(D.secondCoefficient * 0.5f, D.secondCoefficient, D.driveCoefficient, 1.0f, 1.0f);

    // Flags are made only for armed ships or ship type 12. Unarmed ships of that type get flag
    // kind 8 instead of 1.
    if (!weapons.empty() || D.shipType == 12) {
        const std::uint8_t flagKind = weapons.empty() ? 8 : 1;
        for (int n = 0; n <= 5; ++n) {
            gameMeshFrame* frame = nullptr;
            if (!m.FindFrame(kFrameCtrlPoint, 51, n, frame)) continue;
            dx::Matrix matrix;
            if (!gameMeshFrame::GetMatrix(frame, false, matrix)) continue;
            float t[3], angles[3], scale[3];
            matrixToAngles(matrix, t, angles, scale);
            cUnitFlag flag;
            flag.pitch = angles[0], flag.yaw = angles[1], flag.roll = angles[2];
            // The flag size is the mean of the y and z scales divided by 3, capped: scales 3 and 3
            // give 1.
            flag.size = std::min((scale[1] + scale[2]) / 6.0f, cUnitFlag::kMaxSize);
            flag.Create(device, &flagKind, &D.nationId);
            flag.frame = frame;
            flag.setLocalPosition(t);
            flags.push_back(std::move(flag));
        }
    }

    dx::Vector3 aft(0, 0, FLT_MAX), fore(0, 0, -FLT_MAX);
    // Spray control points 0 to 19: the one furthest aft and the one furthest forward along z are
    // kept.
    for (int n = 0; n < 20; ++n) {
        dx::Vector3 p;
        if (!controlPoint(m, 53, n, p)) continue;
        if (p.z < aft.z) aft = p;
        if (p.z > fore.z) fore = p;
    }
    // Only when the points straddle the model origin, so the hull is found to extend both ways.
    if (aft.z < 0.0f && fore.z > 0.0f) {
        const dx::Vector3 d = aft - fore;
        physics.sprayPoints[0] = fore;
        physics.sprayPoints[1] = fore;
        // With fore at z 50 and aft at z -50, d.z is -100: points 0 and 1 sit at 50, point 2 at 40
        // and point 3 at -40.
        physics.sprayPoints[2] = fore + d * 0.1f;
        physics.sprayPoints[3] = aft - d * 0.1f;
        // The spray emitters move to the waterline points of the hull.
        for (std::size_t i = 0; i < physics.sprayRecords.size() && i < 4; ++i)
            physics.sprayRecords[i].position = physics.sprayPoints[i];
    }

    // The height of the placement starts at zero.
    model->placement._42 = 0.0f;
    const std::int32_t shellType = 5;
    // Shell type 5 is set as the current shell for every ship that finishes loading.
    setShellType(&shellType);
    // Spray and smoke are fed once before the first frame.
    const float once = 1.0f;
    updateBowSpray(&once);
    emitFunnelSmoke(&once);
    // Only a load that reaches this point marks the ship active; both failure returns leave it at
    // 0.
    active = 1;
}
