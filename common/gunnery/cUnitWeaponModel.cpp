// The gun mount's animated model: loading, crew places, animation and release.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/gunnery/cUnitWeapon.h"
#include "common/ships/libWeapons.h"
#include "platform/base/Paths.h"

namespace dx = plat::dx;

void cUnitWeapon::releaseVisual() {
    turretParts[0] = turretParts[1] = turretParts[2] = nullptr;
    objectFrame = nullptr;
    shipFrame = nullptr;
    for (cUnitBarrel& b : barrels)
        b.parts[0] = b.parts[1] = b.parts[2] = nullptr;
    for (cUnitCrewSlot& s : crewSlots)
        s.frame = nullptr;
    if (!model) return;
    model->ReleaseAll();
    delete model;
    model = nullptr;
}

void cUnitWeapon::LoadModel(plat::gfx::Device* device) {
    gameMeshFrame* keptShipFrame = shipFrame;
    releaseVisual();
    shipFrame = keptShipFrame;
    weaponRec* weapon = weaponId >= 0 ? weaponLib.findWeapon(std::uint32_t(weaponId)) : nullptr;
    if (!weapon || weapon->modelName.empty() || weapon->modelName == "none") return;
    if (!plat::isPlainFileName(weapon->modelName)) {
        sysFiles.logError("cUnitWeapon::LoadModel", "model name '%s' refused: not a plain file name",
                          weapon->modelName.c_str());
        return;
    }
    model = new gameModelLod();
    if (plat::FAILED(model->Create(device, sysFiles.weaponModelsFolder + weapon->modelName + ".x",
                                   kModelMount, textureVariant))) {
        delete model;
        model = nullptr;
        return;
    }
    model->FindFrameInLods(kFrameSystem, 40, 0, turretParts[0], turretParts[1], turretParts[2]);
    model->FindFrame(kFrameObject, 8, 0, objectFrame);
    if (turretParts[0]) {
        dx::Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        gameMeshFrame::GetBounds(turretParts[0], lo, hi);
        gameCamera.GetLodThresholds(lodDistances, dx::Vec3Length(hi - lo), false);
    }
    float volume = 0;
    if (model->GetObjectVolume(8, 0, volume)) health = 30.0f * volume;

    const std::uint8_t barrelKind = weapon->kind == 1 ? 11 : 41;
    weapon->barrelPositions.resize(barrels.size());
    for (std::size_t j = 0; j < barrels.size(); ++j) {
        weaponBarrelPosition& p = weapon->barrelPositions[j];
        p = weaponBarrelPosition{};
        gameMeshFrame* f = nullptr;
        if (weapon->kind <= 1 && (model->FindFrame(kFrameSystem, barrelKind, std::int32_t(j), f) ||
                                  model->FindFrame(kFrameVisual, barrelKind, std::int32_t(j), f)))
            p = {f->modelMatrix._41, f->modelMatrix._42, f->modelMatrix._43};
        cUnitBarrel& b = barrels[j];
        model->FindFrameInLods(kFrameSystem, 41, std::int32_t(j), b.parts[0], b.parts[1], b.parts[2]);
        b.wear = 0.0f;
        float barrelVolume = 0;
        if (model->GetObjectVolume(9, std::int32_t(j), barrelVolume)) b.wearLimit = 30.0f * barrelVolume;
    }
    placeMount();
    dx::Matrix m;
    if (!weapon->barrelPositions.empty() && model->GetFrameMatrix(60, 0, false, m)) {
        if (barrelRec* barrel = weaponLib.findBarrel(std::uint32_t(weapon->barrelId))) {
            barrel->barrelLengthFigure = std::fabs(m._43) - weapon->barrelPositions[0].z;
            barrel->barrelHeightFigure = std::fabs(m._42) - weapon->barrelPositions[0].y;
        }
    }
    if (model->GetFrameMatrix(61, 0, false, m)) {
        const dx::Quaternion q = dx::QuaternionRotationMatrix(m);
        const float angle = 2.0f * std::acos(std::clamp(q.x, -1.0f, 1.0f)) * (q.w < 0.0f ? -1.0f : 1.0f);
        const dx::Vector3 axis = dx::Vec3TransformNormal(dx::Vector3(0, 0, 1), dx::MatrixRotationX(angle));
        weapon->recoilAxis[0] = axis.x, weapon->recoilAxis[1] = axis.y, weapon->recoilAxis[2] = axis.z;
        weapon->hasRecoilAxis = 1;
    }
    inSecondArc = 0;
    shownTraverse = -10000.0f;
    traverse = orderedTraverse = restTraverse();
}

void cUnitWeapon::prepareModel(plat::gfx::Device* device, cUnitCrew& crew) {
    crewSlots.clear();
    if (!model) return;
    for (cUnitBarrel& b : barrels)
        b.shownElevation = b.shownRecoil = -10000.0f;
    static const float kParameters[8] = {0.1f, 0.2f, 0.3f, 0.2f, 0.001f, 0.5f, 0.001f, 0.001f};
    // Officers first (kind 63), then the gun crew (kind 62), each place bound to its frame.
    const struct { std::uint8_t subType, firstPost; } kinds[] = {{63, 26}, {62, 10}};
    for (const auto& k : kinds) {
        for (int i = 0; i < 25; ++i) {
            gameMeshFrame* f = nullptr;
            if (!model->FindFrame(kFrameCtrlPoint, k.subType, i, f)) continue;
            const std::uint8_t post = std::uint8_t(k.firstPost + i);
            const int member = crew.add(device, post, -1, nation, kParameters, true);
            if (member < 0) continue;
            cUnitCrewSlot slot;
            slot.member = std::int16_t(member);
            slot.post = post;
            std::memcpy(slot.matrix, &f->modelMatrix, sizeof slot.matrix);
            slot.visible = 1;
            slot.alive = crew.isAlive(member) ? 1 : 0;
            slot.frame = f;
            crewSlots.push_back(slot);
        }
    }
}

int cUnitWeapon::drawLevel(int level, float squaredDistance, bool dark) const {
    if (dark) return level;
    // The farther pair while the telescope is up.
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
        const weaponRec& w = weaponLib.getWeapon(std::uint32_t(std::max(weaponId, 0)));
        model->SetStateLevel(w.kind == 1 ? 10 : 8, kNoCompartmentKind, 0, tint);
    }
    const weaponRec& weapon = weaponLib.getWeapon(std::uint32_t(std::max(weaponId, 0)));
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
        // The barrel runs back along its recoil axis, then elevates (elevation up is a turn to -x).
        const dx::Vector3 axis =
            weapon.hasRecoilAxis
                ? dx::Vector3(weapon.recoilAxis[0], weapon.recoilAxis[1], weapon.recoilAxis[2])
                : dx::Vector3(0, 0, 1);
        model->TranslateRotatePart(axis * -b.recoilDisplacement, -b.elevation, part(b.parts, 0),
                                   part(b.parts, 1), part(b.parts, 2));
    }
    // The parts are set: placing the model rebuilds every frame's world matrix with them.
    model->SetRootMatrix(world);
}
