// A ship's crew: members at their posts with their health and figures, the complements they are
// drawn from, and the slots that stand figures on mounts and devices.
#pragma once
#include <cstdint>
#include <vector>

namespace plat::dx {
struct Matrix;
}
namespace plat::gfx {
class Device;
}
struct gameMeshFrame;

struct unitCrewMember {
    std::uint8_t post = 0;         // below 45 a rating, 45 and above an officer
    std::int32_t figure = -1;      // crew figure library handle
    std::int32_t stationLink = -1; // the adder's place
    float health = 1.0f;
    std::uint8_t killed = 0;
    float parameters[8] = {};
};

struct cUnitCrewSlot {
    std::int16_t member = -1;
    std::uint8_t post = 0;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::uint8_t visible = 0;
    std::uint8_t alive = 0;
    gameMeshFrame* frame = nullptr; // the model frame the matrix follows; not owned

    ~cUnitCrewSlot() { frame = nullptr; }
};

class cUnitCrew {
  public:
    static constexpr int kGrowth = 32;
    static constexpr std::uint8_t kFirstOfficerPost = 45;
    static constexpr float kDrawnHealth = 0.3f;

    cUnitCrew() { init(); }

    void init();
    // The new member's index, or -1 when the complement of its class is used up.
    int add(plat::gfx::Device* device, std::uint8_t post, std::int32_t stationLink, std::int32_t nation,
            const float parameters[8], bool takeFigure);
    // True when the member is (now) dead; an index outside the list gives false.
    bool wound(int member, float dose);
    void recount();
    bool isAlive(int member) const;
    bool hasFigure(int member) const;
    void leaveStation(int member);
    void swapMembers(int a, int b);
    void releaseFigures();
    void clear();
    void free();
    // Lit, with the textured effect; and into the shadow map inside the shadow pass.
    void drawFigure(plat::gfx::Device* device, int member, const plat::dx::Matrix& world);
    void drawFigureShadow(plat::gfx::Device* device, int member, const plat::dx::Matrix& world);

    const unitCrewMember* member(int index) const {
        return valid(index) ? &members[std::size_t(index)] : nullptr;
    }
    bool valid(int index) const { return index >= 0 && index < count; }
    // Whether a figure of this member is drawn: it has one, is alive and not too badly wounded.
    bool figureDrawn(int member) const;

    std::vector<unitCrewMember> members; // capacity grows by 32 records
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    std::uint8_t officers = 0;
    std::int16_t ratings = 0;
    std::uint8_t officersToPlace = 0;
    std::int16_t ratingsToPlace = 0;
    std::uint8_t officersAlive = 0;
    std::int16_t ratingsAlive = 0;
    std::int16_t strength = 0;
    std::int16_t complement = 0;
    float factors[8] = {};
};
