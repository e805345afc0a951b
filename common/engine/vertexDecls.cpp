// The vertex formats shared by the vertex buffers and the effects, all on stream 0.
#include "common/engine/vertexDecls.h"

#include "common/core/cSysFiles.h"
#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"

using namespace plat::gfx;

// Each pointer stays null until createVertexDecls fills it. It holds the only reference, which
// releaseVertexDecls gives up.
VertexDeclaration* VertexP = nullptr;
VertexDeclaration* VertexPC = nullptr;
VertexDeclaration* VertexPN = nullptr;
VertexDeclaration* VertexPT = nullptr;
VertexDeclaration* VertexPTT = nullptr;
VertexDeclaration* VertexPNT = nullptr;
VertexDeclaration* VertexPCNT = nullptr;
VertexDeclaration* VertexPTBNT = nullptr;
VertexDeclaration* VertexPTBNTT = nullptr;
VertexDeclaration* VertexPTBNTTT = nullptr;
VertexDeclaration* VertexPTBNTTTT = nullptr;
VertexDeclaration* VertexBbd = nullptr;
VertexDeclaration* VertexPCT = nullptr;

namespace {

// Every element lies on stream 0 with the default method. The index is the usage index, which
// tells apart two elements of one usage, such as texture coordinate sets 0 and 1.
constexpr VertexElement el(std::uint16_t offset, std::uint8_t type, std::uint8_t usage,
                           std::uint8_t index = 0) {
    return {0, offset, type, DECLMETHOD_DEFAULT, usage, index};
}

// Each offset is the byte sum of the elements before it: FLOAT3 takes 12 bytes, FLOAT2 8, FLOAT4
// 16 and D3DCOLOR 4. The vertex here is therefore 12 bytes.
const VertexElement kP[] = {el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION), DECL_END};
// The packed colour follows the position at byte 12, giving a 16-byte vertex.
const VertexElement kPC[] = {el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
                             el(12, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR), DECL_END};
const VertexElement kPN[] = {el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
                             el(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL), DECL_END};
const VertexElement kPT[] = {el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
                             el(12, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD), DECL_END};
// The second coordinate set begins at 20, which is 12 for the position plus 8 for the first set.
// The vertex is 28 bytes.
const VertexElement kPTT[] = {el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
                              el(12, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD),
                              el(20, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1), DECL_END};
const VertexElement kPNT[] = {el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
                              el(12, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),
                              el(24, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD), DECL_END};
// The normal sits at 16 because the colour takes only 4 bytes. The texture coordinates follow at
// 28, which is 16 plus 12, making a 36-byte vertex.
const VertexElement kPCNT[] = {
    el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION), el(12, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),
    el(16, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL), el(28, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD), DECL_END};
// This is the common head of the tangent-space formats. Four FLOAT3 vectors fill bytes 0 to 47 and
// texture set 0 takes 48 to 55, so each further set starts at 56.
#define PTBN                                                                                                 \
    el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION), el(12, DECLTYPE_FLOAT3, DECLUSAGE_TANGENT),                  \
        el(24, DECLTYPE_FLOAT3, DECLUSAGE_BINORMAL), el(36, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL),              \
        el(48, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD)
const VertexElement kPTBNT[] = {PTBN, DECL_END};
// Each added texture set moves 8 bytes further, to 56, 64 and 72, so the four-set format below is
// 80 bytes.
const VertexElement kPTBNTT[] = {PTBN, el(56, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1), DECL_END};
const VertexElement kPTBNTTT[] = {PTBN, el(56, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1),
                                  el(64, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 2), DECL_END};
const VertexElement kPTBNTTTT[] = {PTBN, el(56, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1),
                                   el(64, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 2),
                                   el(72, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 3), DECL_END};
#undef PTBN
// The billboard vertex is 96 bytes. It holds two coordinate sets (12 and 20), two FLOAT4 colours
// (28 and 44), two normals (60 and 72) and a second position at 84, and the usage indexes keep
// each pair apart.
const VertexElement kBbd[] = {el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0),
                              el(12, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 0),
                              el(20, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD, 1),
                              el(28, DECLTYPE_FLOAT4, DECLUSAGE_COLOR, 0),
                              el(44, DECLTYPE_FLOAT4, DECLUSAGE_COLOR, 1),
                              el(60, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0),
                              el(72, DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 1),
                              el(84, DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 1),
                              DECL_END};
// Position, packed colour and one coordinate set make a 24-byte vertex, with the texture
// coordinates at 16.
const VertexElement kPCT[] = {el(0, DECLTYPE_FLOAT3, DECLUSAGE_POSITION),
                              el(12, DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR),
                              el(16, DECLTYPE_FLOAT2, DECLUSAGE_TEXCOORD), DECL_END};

// Each row joins a format's name, used only in the log, its element array and the global that
// receives the created declaration.
struct DeclEntry {
    const char* name;
    const VertexElement* elements;
    VertexDeclaration** target;
};

// Creation and release both walk this table. A new format needs a row here, a global above and its
// extern in the header, or it is never made or released.
const DeclEntry kDecls[] = {
    {"VertexP", kP, &VertexP},
    {"VertexPC", kPC, &VertexPC},
    {"VertexPN", kPN, &VertexPN},
    {"VertexPT", kPT, &VertexPT},
    {"VertexPTT", kPTT, &VertexPTT},
    {"VertexPNT", kPNT, &VertexPNT},
    {"VertexPCNT", kPCNT, &VertexPCNT},
    {"VertexPTBNT", kPTBNT, &VertexPTBNT},
    {"VertexPTBNTT", kPTBNTT, &VertexPTBNTT},
    {"VertexPTBNTTT", kPTBNTTT, &VertexPTBNTTT},
    {"VertexPTBNTTTT", kPTBNTTTT, &VertexPTBNTTTT},
    {"VertexBbd", kBbd, &VertexBbd},
    {"VertexPCT", kPCT, &VertexPCT},
};

} // namespace

void createVertexDecls(Device* device) {
    if (!device) return;
    for (const auto& d : kDecls) {
        // A declaration that already exists is kept, so a repeated call leaks nothing and replaces
        // nothing. Only one released by releaseVertexDecls is made again.
        if (*d.target) continue;
        // A failure is logged and the loop goes on, so one refused format does not keep the others
        // from being created.
        const plat::HRESULT hr = device->CreateVertexDeclaration(d.elements, d.target);
        // A missing declaration leaves its users drawing nothing; say which one.
        if (plat::FAILED(hr)) sysFiles.logDxError("createVertexDecls", hr, "%s\n", d.name);
    }
}

// The release walks the same table as the creation, so every declaration made there is released
// here, and the next createVertexDecls builds them anew.
void releaseVertexDecls() {
    for (const auto& d : kDecls)
        safeRelease(*d.target);
}
