// A ship's crew.
#include "common/ships/cUnitCrew.h"

#include <algorithm>
#include <new>

#include "common/engine/cEffect.h"
#include "common/engine/cGameCamera.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/frameStats.h"
#include "common/engine/libCrew.h"
#include "common/engine/libTex.h"
#include "common/sea/cGameEnvironment.h"
#include "platform/dx/DxMath.h"
#include "platform/gfx/Texture.h"

// Sets every post factor to 0.01 rather than zero; the class totals and complements all start at
// 0, so add() refuses every member until officersToPlace or ratingsToPlace is given a count.
void cUnitCrew::init() {
    members.clear();
    count = capacity = 0;
    officers = officersToPlace = officersAlive = 0;
    ratings = ratingsToPlace = ratingsAlive = 0;
    strength = complement = 0;
    std::fill(std::begin(factors), std::end(factors), 0.01f);
}

// The post decides the class: 45 and above draws on officersToPlace, below 45 on ratingsToPlace. A
// class whose count is used up gets -1 and nothing is stored.
int cUnitCrew::add(plat::gfx::Device* device, std::uint8_t post, std::int32_t stationLink,
                   std::int32_t nation, const float parameters[8], bool takeFigure) {
    if (post >= kFirstOfficerPost) {
        if (officersToPlace == 0) return -1;
        --officersToPlace;
    } else {
        if (ratingsToPlace <= 0) return -1;
        --ratingsToPlace;
    }
    // The block grows before it is full, so the very first member also finds room.
    if (count + 1 >= capacity) {
        try {
            members.resize(std::size_t(capacity + kGrowth));
        } catch (const std::bad_alloc&) {
            // When the resize throws, capacity and count stay as they were, and the caller gets -1
            // as for a used-up complement.
            return -1;
        }
        capacity += kGrowth;
    }
    unitCrewMember& m = members[std::size_t(count)];
    // Overwrites whatever the slot held, so no field of an earlier record survives into the new
    // member.
    m = unitCrewMember{};
    m.health = 1.0f;
    if (parameters) std::copy(parameters, parameters + 8, m.parameters);
    m.post = post;
    m.stationLink = stationLink;
    // Without a figure the handle stays -1. isAlive then reports the member as not alive, and the
    // draw calls skip it.
    m.figure = takeFigure ? crewLib.Add(device, post, nation) : -1;
    m.killed = 0;
    // Indices are handed out in order, 0 for the first member added.
    return count++;
}

bool cUnitCrew::wound(int member, float dose) {
    if (!valid(member)) return false;
    unitCrewMember& m = members[std::size_t(member)];
    // A member already dead takes no further dose and still reports true.
    if (m.killed) return true;
    // A dose that takes the last of the health kills: a member at health 0 is never left standing.
    if (dose >= m.health) {
        m.health = 0.0f;
        m.killed = 1;
        return true;
    }
    // For example, health 0.4 with dose 0.3 leaves 0.1 and returns false. A dose of 0.4 would
    // kill.
    m.health -= dose;
    return false;
}

// Counts living members by class, then rebuilds strength and complement from those counts.
void cUnitCrew::recount() {
    int officersLiving = 0, ratingsLiving = 0;
    for (int i = 0; i < count; ++i) {
        const unitCrewMember& m = members[std::size_t(i)];
        if (m.killed || m.health == 0.0f) continue;
        if (m.post >= kFirstOfficerPost)
            ++officersLiving;
        else
            ++ratingsLiving;
    }
    // Clamped so the counts fit the narrow fields: at most 255 officers and 32767 ratings.
    officersAlive = std::uint8_t(std::min(officersLiving, 255));
    ratingsAlive = std::int16_t(std::min(ratingsLiving, 32767));
    // Strength counts members not yet placed as well as living ones. Complement is the full class
    // totals.
    strength = std::int16_t(officersToPlace + ratingsToPlace + officersAlive + ratingsAlive);
    complement = std::int16_t(officers + ratings);
}

bool cUnitCrew::isAlive(int member) const {
    if (!valid(member)) return false;
    const unitCrewMember& m = members[std::size_t(member)];
    // Needs a figure as well as life, so a living member added without a figure counts as not
    // alive here.
    return !m.killed && m.health != 0.0f && m.figure != -1;
}

bool cUnitCrew::hasFigure(int member) const {
    return valid(member) && members[std::size_t(member)].figure != -1;
}

bool cUnitCrew::figureDrawn(int member) const {
    if (!valid(member)) return false;
    const unitCrewMember& m = members[std::size_t(member)];
    // A wounded member with health 0.35 is still drawn; at 0.25 the figure disappears.
    return m.figure != -1 && m.health >= kDrawnHealth && !m.killed;
}

void cUnitCrew::leaveStation(int member) {
    if (valid(member)) members[std::size_t(member)].stationLink = -1;
}

// Swaps what the members carry but leaves post and figure with the index, so each figure keeps its
// place while its state moves.
void cUnitCrew::swapMembers(int a, int b) {
    if (!valid(a) || !valid(b)) return;
    unitCrewMember& x = members[std::size_t(a)];
    unitCrewMember& y = members[std::size_t(b)];
    std::swap(x.parameters, y.parameters);
    std::swap(x.killed, y.killed);
    std::swap(x.health, y.health);
    std::swap(x.stationLink, y.stationLink);
}

// Returns each handle to the crew library and marks it -1, so a second call releases nothing
// twice.
void cUnitCrew::releaseFigures() {
    for (int i = 0; i < count; ++i) {
        unitCrewMember& m = members[std::size_t(i)];
        if (m.figure != -1) {
            crewLib.Release(m.figure);
            m.figure = -1;
        }
    }
}

// Keeps officers, ratings and factors, unlike init().
void cUnitCrew::clear() {
    free();
    count = capacity = 0;
    officersToPlace = officersAlive = 0;
    ratingsToPlace = ratingsAlive = 0;
    strength = complement = 0;
}

void cUnitCrew::free() {
    // Swapping with an empty vector gives the storage back, which clear() on the vector would
    // keep.
    std::vector<unitCrewMember>().swap(members);
    count = capacity = 0;
}

namespace {

// The figure's mesh and texture, or null when the member has none to draw.
plat::gfx::BaseTexture* figureTexture(const crewFigure* figure) {
    // A negative texture index gives null, and the figure is then drawn with no diffuse texture
    // bound.
    return figure && figure->texture >= 0 ? texLib.getTexture(figure->texture) : nullptr;
}

} // namespace

void cUnitCrew::drawFigure(plat::gfx::Device* device, int member, const plat::dx::Matrix& world) {
    // Dead, figureless or badly wounded members draw nothing.
    if (!figureDrawn(member)) return;
    crewFigure* figure = crewLib.getItem(members[std::size_t(member)].figure);
    sysDeviceMesh* mesh = figure ? sysMeshLib.getMesh(figure->mesh) : nullptr;
    plat::gfx::Effect* fx = effTextured.effect;
    // Draws nothing when the mesh, the effect or its valid flag is missing.
    if (!mesh || !fx || !effTextured.valid) return;
    const cGameEnvironment& env = gameEnvironment;
    // The light level of the ship models (0.9 I + 0.1), so a figure at dawn is as dim as its ship.
    const float intensity = env.lightLevel;
    const float diffuse[4] = {env.sunColor[0] * intensity, env.sunColor[1] * intensity,
                              env.sunColor[2] * intensity, 1.0f};
    // The ambient term the ship models take; the ambient level is the sea's view depth scaled by the
    // light (tens, not a share) and washed the figures out to white.
    const float ambientFactor = env.ambientTerm;
    const float ambient[4] = {diffuse[0] * ambientFactor, diffuse[1] * ambientFactor,
                              diffuse[2] * ambientFactor, 1.0f};
    // The specular colour is 15% of the ambient colour.
    const float third[4] = {ambient[0] * 0.15f, ambient[1] * 0.15f, ambient[2] * 0.15f, 1.0f};
    const float eye[4] = {gameCamera.eye.x, gameCamera.eye.y, gameCamera.eye.z, 1.0f};
    // The sunlight's direction, from the sun towards the scene.
    const float sun[4] = {env.sunDirection[0], env.sunDirection[1], env.sunDirection[2], 0.0f};
    fx->SetVector(effTextured.GetParameter("fvEyePosition"), eye);
    fx->SetVector(effTextured.GetParameter("fvSunDirection"), sun);
    fx->SetVector(effTextured.GetParameter("fvDiffuse"), diffuse);
    fx->SetVector(effTextured.GetParameter("fvAmbient"), ambient);
    fx->SetVector(effTextured.GetParameter("fvSpecular"), third);
    fx->SetFloat(effTextured.GetParameter("fSpecularPower"), 6.0f);
    // Set false on every call, so only the diffuse texture shapes the figure, whatever an earlier
    // draw left in the shared effect.
    for (const char* name : {"blUseBump", "blUseSpecular", "blMasked", "blAsDecal"})
        fx->SetBool(effTextured.GetParameter(name), false);
    fx->SetMatrix(effTextured.GetParameter("matWorld"), &world);
    // The reflection pass draws with the mirrored view-projection, so figures also appear in the
    // sea's reflection.
    fx->SetMatrix(effTextured.GetParameter("matViewProj"),
                  gameCamera.reflectionPass ? &gameCamera.reflectedViewProj : &gameCamera.viewProj);
    effTextured.SetTechnique("Textured_Phong");
    // A Begin result of 0 returns before any pass is begun, so End is not called then.
    if (effTextured.Begin() == 0) return;
    fx->BeginPass(0);
    fx->SetTexture(effTextured.GetParameter("texDiffuse"), figureTexture(figure));
    // Parameters set after BeginPass reach the device only through CommitChanges.
    fx->CommitChanges();
    mesh->DrawSubset(device, 0);
    ++frameDrawCalls;
    fx->EndPass();
    fx->End();
}

void cUnitCrew::drawFigureShadow(plat::gfx::Device* device, int member, const plat::dx::Matrix& world) {
    if (!figureDrawn(member)) return;
    crewFigure* figure = crewLib.getItem(members[std::size_t(member)].figure);
    sysDeviceMesh* mesh = figure ? sysMeshLib.getMesh(figure->mesh) : nullptr;
    plat::gfx::Effect* fx = effShadow.effect;
    if (!mesh || !fx || !effShadow.valid) return;
    // The shadow pass has begun the effect in its current technique.
    fx->SetMatrix(effShadow.GetParameter("matWorld"), &world);
    fx->SetTexture(effShadow.GetParameter("texDiffuse"), figureTexture(figure));
    fx->CommitChanges();
    mesh->DrawSubset(device, 0);
    ++frameDrawCalls;
}
