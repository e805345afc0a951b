// The gun mount's animated model: loading, what its frames give the mount, crew places, animation and
// release.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/cUnitWeapon.h"
#include "common/gunnery/mountMath.h"
#include "platform/base/Paths.h"

namespace dx = plat::dx;
using namespace mountmath;

namespace {

constexpr const char* kModelTag = "cUnitWeapon::LoadModel";

// Volumes for a model that lacks its object boxes, the size of the boxes the generated mounts carry: the
// mount's house about 8 (calibre / 100 mm)^3 m^3, a barrel a square of 3.6 calibres along its length.
float defaultMountVolume(float calibreMm) {
    const float c = std::max(calibreMm, 7.62f) / 100.0f;
    return std::max(0.5f, 8.0f * c * c * c);
}

float defaultBarrelVolume(float calibreMm, float length) {
    const float side = 3.6f * std::max(calibreMm, 7.62f) / 1000.0f;
    return side * side * std::max(length, 40.0f * calibreMm / 1000.0f);
}

} // namespace

void cUnitWeapon::releaseVisual() {
    turretParts[0] = turretParts[1] = turretParts[2] = nullptr;
    objectFrame = nullptr;
    shipFrame = nullptr;
    for (cUnitBarrel& b : barrels)
        b.parts[0] = b.parts[1] = b.parts[2] = nullptr;
    for (cUnitCrewSlot& s : crewSlots)
        s.frame = nullptr;
    for (std::vector<cUnitHitMark>* marks : {&hitMarks, &holeMarks})
        for (cUnitHitMark& m : *marks)
            m.frame = nullptr;
    if (!model) return;
    model->ReleaseAll();
    model.reset();
}

void cUnitWeapon::LoadModel(plat::gfx::Device* device) {
    gameMeshFrame* keptShipFrame = shipFrame;
    releaseVisual();
    shipFrame = keptShipFrame;
    const weaponRec& weapon = weaponOf(weaponId);
    const barrelRec& barrel = barrelOf(barrelId);
    const std::string shipName = ship >= 0 && ship < kMaxUnits ? gameUnits[ship].name : std::string();

    bool loaded = false;
    if (weaponId >= 0 && !weapon.modelName.empty() && weapon.modelName != "none") {
        if (!plat::isPlainFileName(weapon.modelName)) {
            sysFiles.logError(kModelTag, "model name '%s' refused: not a plain file name",
                              weapon.modelName.c_str());
        } else {
            model = std::make_unique<gameModelLod>();
            const std::string path = sysFiles.weaponModelsFolder + weapon.modelName + ".x";
            // A battle's load builds each mount type once and gives every mount a copy of its own.
            if (plat::FAILED(model->CreateInLoad(device, path, kModelMount, textureVariant))) model.reset();
            loaded = model != nullptr;
        }
    }

    // Per mount from here on: the catalogue records are shared by every mount of the weapon.
    float volume = 0.0f;
    if (loaded) {
        model->FindFrameInLods(kFrameSystem, 40, 0, turretParts[0], turretParts[1], turretParts[2]);
        model->FindFrame(kFrameObject, 8, 0, objectFrame);
        if (turretParts[0]) {
            dx::Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
            gameMeshFrame::GetBounds(turretParts[0], lo, hi);
            gameCamera.GetLodThresholds(lodDistances, dx::Vec3Length(hi - lo), false);
        }
        if (!model->GetObjectVolume(8, 0, volume) || !(volume > 0.0f)) volume = 0.0f;
    }
    if (volume > 0.0f) {
        health = 30.0f * volume;
    } else {
        // Without its box the mount would never be destroyed: it takes the size of a generated mount's.
        health = 30.0f * defaultMountVolume(barrel.calibre);
        if (loaded)
            sysFiles.logInfo(kModelTag,
                             "%s: weapon %d: model '%s' has no mount box; health %g by its calibre",
                             shipName.c_str(), int(weaponId), weapon.modelName.c_str(), double(health));
    }

    const std::uint8_t barrelKind = weapon.kind == 1 ? 11 : 41;
    int barrelsWithoutBox = 0;
    for (std::size_t j = 0; j < barrels.size(); ++j) {
        cUnitBarrel& b = barrels[j];
        b.position[0] = b.position[1] = b.position[2] = 0.0f;
        b.wear = 0.0f;
        gameMeshFrame* f = nullptr;
        const std::int32_t link = std::int32_t(j);
        if (loaded && weapon.kind <= 1 &&
            (model->FindFrame(kFrameSystem, barrelKind, link, f) ||
             model->FindFrame(kFrameVisual, barrelKind, link, f))) {
            b.position[0] = f->modelMatrix._41;
            b.position[1] = f->modelMatrix._42;
            b.position[2] = f->modelMatrix._43;
        }
        float barrelVolume = 0.0f;
        if (loaded) model->FindFrameInLods(kFrameSystem, 41, link, b.parts[0], b.parts[1], b.parts[2]);
        if (loaded && model->GetObjectVolume(9, link, barrelVolume) && barrelVolume > 0.0f) {
            b.wearLimit = 30.0f * barrelVolume;
        } else if (!(b.wearLimit > 0.0f)) {
            ++barrelsWithoutBox;
            b.wearLimit = 30.0f * defaultBarrelVolume(barrel.calibre, barrelLength);
        }
    }
    if (loaded && barrelsWithoutBox > 0)
        sysFiles.logInfo(kModelTag, "%s: weapon %d has %d barrels without a box; their wear limit by calibre",
                         shipName.c_str(), int(weaponId), barrelsWithoutBox);
    placeMount();

    dx::Matrix m;
    if (loaded && !barrels.empty() && model->GetFrameMatrix(60, 0, false, m)) {
        barrelLength = std::fabs(m._43) - barrels[0].position[2];
        barrelHeight = std::fabs(m._42) - barrels[0].position[1];
    }
    if (loaded && model->GetFrameMatrix(61, 0, false, m)) {
        // The recoil frame's turn about x gives the axis the barrels run back along.
        const dx::Quaternion q = dx::QuaternionRotationMatrix(m);
        const float angle = 2.0f * std::acos(std::clamp(q.x, -1.0f, 1.0f)) * (q.w < 0.0f ? -1.0f : 1.0f);
        const dx::Vector3 axis = dx::Vec3TransformNormal(dx::Vector3(0, 0, 1), dx::MatrixRotationX(angle));
        recoilAxis[0] = axis.x, recoilAxis[1] = axis.y, recoilAxis[2] = axis.z;
        hasRecoilAxis = 1;
    }
    inSecondArc = 0;
    shownTraverse = -10000.0f;
    traverse = orderedTraverse = restTraverse();
}

void cUnitWeapon::prepareModel(plat::gfx::Device* device, cUnitCrew& crew) {
    crewSlots.clear();
    crewPresent = 0;
    static const float kParameters[8] = {0.1f, 0.2f, 0.3f, 0.2f, 0.001f, 0.5f, 0.001f, 0.001f};
    auto take = [&](std::uint8_t post, gameMeshFrame* f) {
        const int member = crew.add(device, post, -1, nation, kParameters, f != nullptr);
        if (member < 0) return false;
        cUnitCrewSlot slot;
        slot.member = std::int16_t(member);
        slot.post = post;
        // A figure without a place of its own stands at the mount, where no one draws it.
        std::memcpy(slot.matrix, f ? &f->modelMatrix : &mountMatrix, sizeof slot.matrix);
        slot.visible = 1;
        slot.alive = crew.isAlive(member) ? 1 : 0;
        slot.frame = f;
        crewSlots.push_back(slot);
        ++crewPresent;
        return true;
    };
    if (model) {
        for (cUnitBarrel& b : barrels)
            b.shownElevation = b.shownRecoil = -10000.0f;
        // Officers first (kind 63), then the gun crew (kind 62). Officers take the officers' posts (45..49)
        // and gunners the gunners' (10..25), so neither draws on the other's complement.
        const struct {
            std::uint8_t subType, firstPost, posts;
        } kinds[] = {{63, cUnitCrew::kFirstOfficerPost, 5}, {62, 10, 16}};
        for (const auto& k : kinds) {
            for (int i = 0; i < 25; ++i) {
                gameMeshFrame* f = nullptr;
                if (!model->FindFrame(kFrameCtrlPoint, k.subType, i, f)) continue;
                take(std::uint8_t(k.firstPost + i % k.posts), f);
            }
        }
    }
    // A mount with no crew place (a submerged tube or mine rails have no model at all) is manned by figures
    // without a place: below decks, as such crews worked. The places of a model are its crew.
    if (crewSlots.empty())
        while (int(crewSlots.size()) < crewNumber())
            if (!take(std::uint8_t(10 + int(crewSlots.size())), nullptr)) break;
}

int cUnitWeapon::crewNumber() const {
    const weaponRec& weapon = weaponOf(weaponId);
    if (weapon.kind != 0) return 2;
    // Loaders and layers by the calibre: two for a light gun, six for the heaviest.
    const float calibreM = barrelOf(barrelId).calibre / 1000.0f;
    return std::clamp(int(calibreM * 30.0f), 2, 6);
}

int cUnitWeapon::drawLevel(int level, float squaredDistance, bool dark) const {
    if (dark) return level;
    // The farther pair while the telescope is up: the view is magnified, so models keep their detail.
    const float* pair = gameCamera.binocularMode ? lodDistances + 2 : lodDistances;
    const int byDistance = squaredDistance > pair[1] ? 3 : squaredDistance > pair[0] ? 2 : 1;
    return std::max(std::max(level, byDistance), 1);
}

void cUnitWeapon::animateModel(const dx::Matrix& world, int level) {
    if (!model) return;
    const int tree = level >= 1 && level <= 3 ? level - 1 : -1;
    if (tree >= 0 && !model->roots[tree]) return;
    const dx::Vector3 p = dx::Vec3TransformCoord(dx::Vector3(0, 0, 0), world);
    worldPosition[0] = p.x, worldPosition[1] = p.y, worldPosition[2] = p.z;
    auto part = [&](gameMeshFrame* const parts[3], int t) {
        return tree < 0 || tree == t ? parts[t] : nullptr;
    };
    if (traverse != shownTraverse) {
        shownTraverse = traverse;
        model->RotatePartY(traverse - baseAngle, 0);
    }
    const float tint = health > 0.0f ? 0.99f - 0.98f * std::min(damage / health, 1.0f) : 0.99f;
    if (tint != shownDamage) {
        shownDamage = tint;
        model->SetStateLevel(weaponOf(weaponId).kind == 1 ? 10 : 8, kNoCompartmentKind, 0, tint);
    }
    const dx::Vector3 axis(recoilAxis[0], recoilAxis[1], recoilAxis[2]);
    for (std::size_t j = 0; j < barrels.size(); ++j) {
        cUnitBarrel& b = barrels[j];
        const float wearTint =
            b.wearLimit > 0.0f ? 0.99f - 0.98f * std::min(b.wear / b.wearLimit, 1.0f) : 0.99f;
        if (wearTint != b.shownDamage) {
            b.shownDamage = wearTint;
            model->SetStateLevel(9, kNoCompartmentKind, std::int32_t(j), wearTint);
        }
        if (b.elevation == b.shownElevation && b.recoilDisplacement == b.shownRecoil) continue;
        b.shownElevation = b.elevation;
        b.shownRecoil = b.recoilDisplacement;
        // The barrel runs back along its recoil axis in its own cradle, then the cradle elevates
        // (elevation up is a turn to -x).
        const dx::Vector3 run = axis * b.recoilDisplacement;
        model->ApplyToParts(part(b.parts, 0), part(b.parts, 1), part(b.parts, 2),
                            dx::MatrixTranslation(run.x, run.y, run.z) * dx::MatrixRotationX(-b.elevation));
    }
    // The parts are set: placing the model rebuilds the frames' world matrices with them (the drawn trees
    // when drawn).
    model->PlaceForStep(world);
}
