// Device visuals: building the model from the device catalogue, its crew places and its placement.
#include "common/ships/cUnitDeviceVisual.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "common/core/cSysFiles.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/gameModelLod.h"
#include "common/ships/gameUnitMesh.h"
#include "common/ships/libDevice.h"
#include "common/ships/unitTechData.h"
#include "platform/base/Paths.h"

namespace dx = plat::dx;

namespace {
// Used to turn the catalogue's angles, in degrees, into radians.
constexpr float kDegreeToRadian = 3.1415927f / 180.0f;

// Copies the matrix's 16 floats as they lie, row by row, into a cUnitCrewSlot's plain array.
void copyMatrix(float out[16], const dx::Matrix& m) {
    std::memcpy(out, &m, sizeof(float) * 16);
}
} // namespace

// Maps a device kind to its placement frame subtype, model class and crew places. Kind 16, for
// example, gives frame 67, class 2 and three places at crew points 64 for post 39. An unknown kind
// returns false with the crew outputs zeroed and frameSubType and modelClass untouched.
bool cUnitDeviceVisual::kindInfo(std::int32_t kind, std::uint8_t& frameSubType, std::uint8_t& modelClass,
                                 std::int32_t& crewPlaces, std::uint8_t& crewSubType, std::uint8_t& post) {
    crewPlaces = 0;
    crewSubType = 0;
    post = 0;
    switch (kind) {
    case 15:
        frameSubType = 68, modelClass = 3, crewPlaces = 2, crewSubType = 66, post = 37;
        return true;
    case 16:
        frameSubType = 67, modelClass = 2, crewPlaces = 3, crewSubType = 64, post = 39;
        return true;
    case 18:
        frameSubType = 70, modelClass = 5;
        return true;
    case 19:
        frameSubType = 71, modelClass = 5;
        return true;
    case 23:
        frameSubType = 69, modelClass = 4, crewPlaces = 3, crewSubType = 65, post = 42;
        return true;
    case 34:
        frameSubType = 73, modelClass = 7;
        return true;
    case 35:
        frameSubType = 74, modelClass = 7;
        return true;
    default:
        return false;
    }
}

cUnitDeviceVisual::~cUnitDeviceVisual() {
    release();
}

// The copy takes values and crew slots but no model. Its model, roots and placement frame stay
// null from reset().
cUnitDeviceVisual::cUnitDeviceVisual(const cUnitDeviceVisual& other) {
    reset();
    copyValues(other);
}

cUnitDeviceVisual& cUnitDeviceVisual::operator=(const cUnitDeviceVisual& other) {
    // Copy assignment keeps this object's own model and frames; only values are copied.
    if (this != &other) copyValues(other);
    return *this;
}

cUnitDeviceVisual::cUnitDeviceVisual(cUnitDeviceVisual&& other) noexcept {
    // reset() leaves the model null, so the release() inside the move assignment deletes nothing.
    reset();
    *this = std::move(other);
}

// Takes over the other's model and frame pointers and nulls them there, so only one destructor
// deletes the model.
cUnitDeviceVisual& cUnitDeviceVisual::operator=(cUnitDeviceVisual&& other) noexcept {
    if (this == &other) return *this;
    release();
    copyValues(other);
    model = other.model;
    for (int i = 0; i < 3; ++i)
        roots[i] = other.roots[i];
    placementFrame = other.placementFrame;
    crewSlots = std::move(other.crewSlots);
    other.model = nullptr;
    other.roots[0] = other.roots[1] = other.roots[2] = nullptr;
    other.placementFrame = nullptr;
    return *this;
}

void cUnitDeviceVisual::copyValues(const cUnitDeviceVisual& o) {
    for (int i = 0; i < 4; ++i)
        lodDistances[i] = o.lodDistances[i];
    paintVariant = o.paintVariant;
    localMatrix = o.localMatrix;
    inverseLocalMatrix = o.inverseLocalMatrix;
    deviceKind = o.deviceKind;
    indexInKind = o.indexInKind;
    catalogueId = o.catalogueId;
    crewSlots = o.crewSlots;
    crewCount = o.crewCount;
    yaw = o.yaw, roll = o.roll, pitch = o.pitch;
    bearing = o.bearing;
    shownCondition = o.shownCondition;
    health = o.health;
    condition = o.condition;
    destroyed = o.destroyed;
    unmanned = o.unmanned;
    hidden = o.hidden;
    position = o.position;
    worldPosition = o.worldPosition;
}

void cUnitDeviceVisual::reset() {
    for (float& d : lodDistances)
        d = FLT_MAX;
    paintVariant = 0;
    localMatrix = inverseLocalMatrix = dx::Matrix();
    deviceKind = -1;
    indexInKind = 0;
    catalogueId = -1;
    crewSlots.clear();
    crewCount = 0;
    yaw = roll = pitch = bearing = 0;
    shownCondition = condition = 1.0f;
    health = 0;
    destroyed = unmanned = hidden = 0;
    position = worldPosition = dx::Vector3(0, 0, 0);
    model = nullptr;
    roots[0] = roots[1] = roots[2] = nullptr;
    placementFrame = nullptr;
}

void cUnitDeviceVisual::create(plat::gfx::Device* device, const gameUnitMesh* shipModel, cUnitCrew& crew,
                               const unitTechDevice& entry, std::int32_t number, std::int32_t catalogue,
                               std::int32_t variant, std::int32_t nation) {
    std::uint8_t frameSubType = 0, modelClass = 0, crewSubType = 0, post = 0;
    std::int32_t places = 0;
    // An unknown kind returns at once and leaves the object as it was.
    if (!kindInfo(entry.kind, frameSubType, modelClass, places, crewSubType, post)) return;
    deviceKind = entry.kind;
    placementFrame = nullptr;
    if (shipModel && shipModel->model)
        shipModel->model->FindFrame(kFrameCtrlPoint, frameSubType, number, placementFrame);
    position = dx::Vector3(entry.position[0], entry.position[1], entry.position[2]);
    // Angles are negated as they are converted; 90 degrees becomes -1.5708 rad.
    pitch = entry.secondVector[0] * -kDegreeToRadian;
    yaw = entry.secondVector[1] * -kDegreeToRadian;
    roll = entry.secondVector[2] * -kDegreeToRadian;
    catalogueId = catalogue;
    indexInKind = number;
    paintVariant = variant;
    unmanned = hidden = 0;
    createModel(device, crew, nation);
    float volume = 0;
    // Health is ten times the model's volume, so a volume of 2.5 gives 25. Without a volume,
    // health keeps its value.
    if (model && model->GetObjectVolume(std::uint8_t(deviceKind), 0, volume)) health = 10.0f * volume;
}

void cUnitDeviceVisual::createModel(plat::gfx::Device* device, cUnitCrew& crew, std::int32_t nation) {
    // A catalogue id of -1 marks a device with no model; every failure below sets it.
    if (catalogueId == -1) return;
    std::uint8_t frameSubType = 0, modelClass = 0, crewSubType = 0, post = 0;
    std::int32_t places = 0;
    // Kind 22 gets model class 7 with no crew places and frame subtype 0.
    if (deviceKind == 22) {
        modelClass = 7;
    } else if (!kindInfo(deviceKind, frameSubType, modelClass, places, crewSubType, post)) {
        catalogueId = -1;
        return;
    }
    // Any earlier model is freed before it is rebuilt, so createModel can be called again.
    if (model) {
        model->ReleaseAll();
        delete model;
        model = nullptr;
    }
    const deviceRec& rec = deviceLib.getDevice(std::uint32_t(catalogueId));
    // A model name that is empty or fails the plain-file-name check is refused, and the device
    // gets no model.
    if (rec.modelName.empty() || !plat::isPlainFileName(rec.modelName)) {
        catalogueId = -1;
        return;
    }
    model = new gameModelLod();
    const std::string path = sysFiles.commonModelsFolder + rec.modelName + ".x";
    // A battle's load builds each device model once and gives every device a copy of its own.
    if (plat::FAILED(model->CreateInLoad(device, path, modelClass, paintVariant))) {
        delete model;
        model = nullptr;
        catalogueId = -1;
        return;
    }
    // The bounding-box diagonal of LOD 0 sets the distances at which the coarser LODs take over.
    model->GetLodRoots(roots[0], roots[1], roots[2]);
    if (roots[0]) {
        dx::Vector3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        gameMeshFrame::GetBounds(roots[0], lo, hi);
        gameCamera.GetLodThresholds(lodDistances, dx::Vec3Length(hi - lo), false);
    }
    // The device is turned about its own origin, then moved to its position on the ship.
    localMatrix = dx::MatrixRotationYawPitchRoll(yaw, pitch, roll) *
                  dx::MatrixTranslation(position.x, position.y, position.z);
    inverseLocalMatrix = dx::MatrixInverse(localMatrix);
    hidden = 0;
    // A kind 16 device whose catalogue trailing byte lies in 2..254 is crewed by post 40 instead
    // of 39.
    if (deviceKind == 16 && rec.trailingByte >= 2 && rec.trailingByte != 255) post = 40;
    // crewCount counts the kind's places, including any left empty below.
    crewCount = places;
    static const float kParameters[8] = {0.1f, 0.2f, 0.3f, 0.2f, 0.001f, 0.5f, 0.001f, 0.001f};
    for (std::int32_t i = 0; i < places; ++i) {
        gameMeshFrame* f = nullptr;
        dx::Matrix m;
        // A place whose frame or matrix is missing is skipped and gets no slot.
        if (!model->FindFrame(kFrameCtrlPoint, crewSubType, i, f) || !gameMeshFrame::GetMatrix(f, false, m))
            continue;
        const int member = crew.add(device, post, -1, nation, kParameters, true);
        // When the crew's complement for this post is used up, the place stays empty.
        if (member == -1) continue;
        cUnitCrewSlot slot;
        slot.member = std::int16_t(member);
        slot.post = post;
        copyMatrix(slot.matrix, m);
        slot.visible = 1;
        slot.alive = crew.isAlive(member) ? 1 : 0;
        slot.frame = f;
        crewSlots.push_back(slot);
    }
}

// The turning part is set first, the condition is pushed second and the model is placed last, so
// crew frames read world matrices that include the rotation.
void cUnitDeviceVisual::update(const dx::Matrix& world) {
    if (hidden || !model) return;
    worldPosition = dx::Vec3TransformCoord(position, world);
    if (deviceKind == 16 || deviceKind == 23) {
        // The turning part is the system frame of the turret kind, as on a gun mount.
        gameMeshFrame *f0 = nullptr, *f1 = nullptr, *f2 = nullptr;
        model->FindFrameInLods(kFrameSystem, 40, 0, f0, f1, f2);
        model->ApplyToParts(f0, f1, f2, dx::MatrixRotationY(bearing));
    }
    // The state level is pushed to the model only when the condition has changed since the last
    // update.
    if (condition != shownCondition) {
        shownCondition = condition;
        model->SetStateLevel(std::uint8_t(deviceKind), kNoCompartmentKind, 0, condition);
    }
    // After the turning part is set, so the frames' world matrices include it.
    model->PlaceForStep(world);
    // A destroyed device keeps its crew slots at their last matrices.
    if (destroyed) return;
    for (cUnitCrewSlot& s : crewSlots) {
        dx::Matrix m;
        // Takes each crew frame's world matrix, so the slots follow the turning part.
        if (s.frame && gameMeshFrame::GetMatrix(s.frame, true, m)) copyMatrix(s.matrix, m);
    }
}

// Drops the model's device objects for a lost device; restore() rebuilds them.
void cUnitDeviceVisual::invalidate() {
    if (model) model->InvalidateD3Dobj();
}

void cUnitDeviceVisual::restore(plat::gfx::Device* device) {
    if (model) model->RestoreD3Dobj(device);
}

// The frame pointers point into the model, so they are cleared before the model is deleted.
void cUnitDeviceVisual::release() {
    roots[0] = roots[1] = roots[2] = nullptr;
    placementFrame = nullptr;
    for (cUnitCrewSlot& s : crewSlots)
        s.frame = nullptr;
    if (!model) return;
    model->ReleaseAll();
    delete model;
    model = nullptr;
}
