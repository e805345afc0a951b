// The device's resource side: creation of resources, the state block, render targets and the draws,
// with built-in programs standing in for the fixed pipeline.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/base/Log.h"
#include "platform/gfx/DeviceCore.h"
#include "platform/gfx/DeviceGfx.h"
#include "platform/gfx/GlInternal.h"

namespace plat::gfx {

namespace {

// Writes the 4x4 identity into the 16 floats at m. setDefaults starts world, view and projection
// from this matrix.
void identity(float* m) {
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Row-vector product a x b of two row-major matrices.
void multiply(const float* a, const float* b, float* out) {
    // Each product goes into a local array first and is copied out at the end, so out may be the
    // same array as a or b. Entry (i, j) is row i of a dotted with column j of b. With row
    // vectors, v x (a x b) applies a first and then b, so world x view x projection takes a vertex
    // through world, then view, then projection.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    std::copy(r, r + 16, out);
}

// Maps a D3D blend factor to a GL one for glBlendFunc and glBlendFuncSeparate. A value outside the
// listed cases becomes GL_ONE.
GLenum glBlendOf(std::uint32_t b) {
    switch (b) {
    case BLEND_ZERO:
        return GL_ZERO;
    case BLEND_ONE:
        return GL_ONE;
    case BLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ONE;
    }
}

// Maps a D3D blend operation to a GL blend equation. BLENDOP_ADD, and any value not listed here,
// give GL_FUNC_ADD.
GLenum glBlendOpOf(std::uint32_t op) {
    switch (op) {
    case BLENDOP_SUBTRACT:
        return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT:
        return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN:
        return GL_MIN;
    case BLENDOP_MAX:
        return GL_MAX;
    default:
        return GL_FUNC_ADD;
    }
}

// Maps a D3D texture address mode to a GL wrap mode. TADDRESS_WRAP and any unlisted mode fall
// through to GL_REPEAT.
GLenum glAddressOf(std::uint32_t a) {
    switch (a) {
    case TADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    default:
        return GL_REPEAT;
    }
}

// The built-in programs read the fixed pipeline's values from two uniform blocks (FixedTransformBlock and
// FixedStateBlock of DeviceGfx.h, member for member).
#define FIXED_TRANSFORMS                                                                                     \
    "layout(std140, binding = 0) uniform FixedTransforms {\n"                                                \
    "    mat4 fxWorld;\n"                                                                                    \
    "    mat4 fxWorldView;\n"                                                                                \
    "    mat4 fxWorldViewProj;\n"                                                                            \
    "    vec4 fxPixelToClip;\n"                                                                              \
    "};\n"
// The fragment stage leaves the transforms out: a block in a stage is sent to it whenever it changes.
#define FIXED_STATE                                                                                          \
    "layout(std140, binding = 1) uniform FixedState {\n"                                                     \
    "    vec4 fxClipPlanes[6];\n"                                                                            \
    "    vec4 fxLightDir;\n"                                                                                 \
    "    vec4 fxLightDiffuse;\n"                                                                             \
    "    vec4 fxLightAmbient;\n"                                                                             \
    "    vec4 fxMatDiffuse;\n"                                                                               \
    "    vec4 fxMatAmbient;\n"                                                                               \
    "    vec4 fxMatEmissive;\n"                                                                              \
    "    vec4 fxAmbient;\n"                                                                                  \
    "    vec4 fxTextureFactor;\n"                                                                            \
    "    vec4 fxFogColor;\n"                                                                                 \
    "    vec4 fxFogRange;\n"                                                                                 \
    "    ivec4 fxColorStage[2];\n"                                                                           \
    "    ivec4 fxAlphaStage[2];\n"                                                                           \
    "    ivec4 fxFlags[4];\n"                                                                                \
    "};\n"                                                                                                   \
    "#define fxPretransformed fxFlags[0].x\n"                                                                \
    "#define fxHasColor fxFlags[0].y\n"                                                                      \
    "#define fxHasNormal fxFlags[0].z\n"                                                                     \
    "#define fxLighting fxFlags[0].w\n"                                                                      \
    "#define fxColorVertex fxFlags[1].x\n"                                                                   \
    "#define fxLightOn fxFlags[1].y\n"                                                                       \
    "#define fxClipMask fxFlags[1].z\n"                                                                      \
    "#define fxFog fxFlags[1].w\n"                                                                           \
    "#define fxAlphaTest fxFlags[2].x\n"                                                                     \
    "#define fxAlphaRef fxFlags[2].y\n"                                                                      \
    "#define fxAlphaFunc fxFlags[2].z\n"

// The programs come in variants for the features a draw uses (FX_* defined 0 or 1, FX_STAGES 0..2), so
// the software rasteriser of the tests and slow machines runs only the code a draw needs.
const char* kFixedVertex = FIXED_TRANSFORMS FIXED_STATE R"(
in vec4 inPosition;
in vec3 inNormal;
in vec4 inColor0;
in vec2 inTexCoord0;
in vec2 inTexCoord1;
#if FX_CLIP
out float gl_ClipDistance[6];
#endif
out vec4 vColor;
out vec2 vTex0;
out vec2 vTex1;
out float vViewZ;
void main() {
    vec4 color = fxHasColor != 0 ? inColor0 : vec4(1.0);
    vViewZ = 0.0;
#if FX_PRETRANSFORMED
    float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
    vec2 xy = inPosition.xy * fxPixelToClip.xy + fxPixelToClip.zw;
    gl_Position = vec4(xy * w, inPosition.z * w, w);
#else
    vec4 p = vec4(inPosition.xyz, 1.0);
    gl_Position = fxWorldViewProj * p;
#if FX_CLIP
    vec4 wp = fxWorld * p;
    for (int i = 0; i < 6; ++i)
        gl_ClipDistance[i] = ((fxClipMask >> i) & 1) != 0 ? dot(wp, fxClipPlanes[i]) : 1.0;
#endif
#if FX_FOG
    vViewZ = (fxWorldView * p).z;
#endif
#if FX_LIGHTING
    vec4 diffuseSource = (fxColorVertex != 0 && fxHasColor != 0) ? color : fxMatDiffuse;
    vec3 n = fxHasNormal != 0 ? normalize(mat3(fxWorld) * inNormal) : vec3(0.0);
    // fxLightDir: the direction the light travels, world space.
    float d = fxLightOn != 0 ? max(dot(n, -fxLightDir.xyz), 0.0) : 0.0;
    vec3 lit = fxMatEmissive.rgb + fxMatAmbient.rgb * (fxAmbient.rgb + (fxLightOn != 0 ? fxLightAmbient.rgb : vec3(0.0)))
             + diffuseSource.rgb * fxLightDiffuse.rgb * d;
    color = vec4(clamp(lit, 0.0, 1.0), diffuseSource.a);
#endif
#endif
    vColor = color;
    vTex0 = inTexCoord0;
    vTex1 = inTexCoord1;
}
)";

// Two texture stages of the fixed pipeline, chosen by the block: op, arg1, arg2 for colour and alpha.
const char* kFixedFragment = FIXED_STATE R"(
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
in float vViewZ;
layout(location = 0) out vec4 fragColor;
layout(binding = 0) uniform sampler2D fxTexture0;
layout(binding = 1) uniform sampler2D fxTexture1;
vec4 arg(int a, vec4 current, vec4 tex) {
    if (a == 0) return vColor;
    if (a == 2) return tex;
    if (a == 3) return fxTextureFactor;
    return current;
}
vec4 op(int o, vec4 a1, vec4 a2) {
    if (o == 2) return a1;
    if (o == 3) return a2;
    if (o == 4) return a1 * a2;
    if (o == 5) return clamp(a1 * a2 * 2.0, 0.0, 1.0);
    if (o == 6) return clamp(a1 * a2 * 4.0, 0.0, 1.0);
    if (o == 7) return clamp(a1 + a2, 0.0, 1.0);
    if (o == 8) return clamp(a1 + a2 - 0.5, 0.0, 1.0);
    if (o == 10) return clamp(a1 - a2, 0.0, 1.0);
    return a1;
}
void main() {
    vec4 current = vColor;
    for (int s = 0; s < FX_STAGES; ++s) {
        if (fxColorStage[s].x <= 1) break;
        vec2 uv = fxFlags[3][2 + s] == 1 ? vTex1 : vTex0;
        vec4 tex = fxFlags[3][s] != 0 ? (s == 0 ? texture(fxTexture0, uv) : texture(fxTexture1, uv)) : vec4(1.0);
        vec3 rgb = op(fxColorStage[s].x, arg(fxColorStage[s].y, current, tex), arg(fxColorStage[s].z, current, tex)).rgb;
        float a = current.a;
        if (fxAlphaStage[s].x > 1)
            a = op(fxAlphaStage[s].x, arg(fxAlphaStage[s].y, current, tex), arg(fxAlphaStage[s].z, current, tex)).a;
        current = vec4(rgb, a);
    }
#if FX_FOG
    {
        float f = clamp((fxFogRange.y - vViewZ) / max(fxFogRange.y - fxFogRange.x, 1e-6), 0.0, 1.0);
        current.rgb = mix(fxFogColor.rgb, current.rgb, f);
    }
#endif
    fragColor = current;
#if FX_ALPHATEST
    {
        int a = int(floor(clamp(current.a, 0.0, 1.0) * 255.0 + 0.5));
        bool pass = true;
        switch (fxAlphaFunc) {
        case 1: pass = false; break;
        case 2: pass = a < fxAlphaRef; break;
        case 3: pass = a == fxAlphaRef; break;
        case 4: pass = a <= fxAlphaRef; break;
        case 5: pass = a > fxAlphaRef; break;
        case 6: pass = a != fxAlphaRef; break;
        case 7: pass = a >= fxAlphaRef; break;
        default: pass = true; break;
        }
        if (!pass) discard;
    }
#endif
}
)";

// Compiles one shader from two strings: the prefix (the version line and the FX_* defines, which
// must come before the body) and then the shared source. On failure it logs the info log, deletes
// the shader and returns 0. fixedProgramFor treats 0 as a failed variant.
unsigned compileShader(GLenum kind, const std::string& prefix, const char* source) {
    const GLuint s = glCreateShader(kind);
    const char* parts[2] = {prefix.c_str(), source};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof(log) - 1, nullptr, log);
        plat::logLine("graphics: built-in program does not compile: %s", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Vertex count for a D3D primitive count. For example, 10 triangle-strip primitives need 12
// vertices, and 10 line-list primitives need 20. An unknown type gives 0, and draw and the draws
// from memory reject that.
std::uint64_t vertexCountOf(PrimitiveType type, std::uint64_t primitives) {
    switch (type) {
    case PT_POINTLIST:
        return primitives;
    case PT_LINELIST:
        return primitives * 2;
    case PT_LINESTRIP:
        return primitives + 1;
    case PT_TRIANGLELIST:
        return primitives * 3;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN:
        return primitives + 2;
    default:
        return 0;
    }
}

// GL primitive mode for a D3D type. PT_TRIANGLELIST and anything unlisted give GL_TRIANGLES. An
// unlisted type never reaches a draw, because vertexCountOf already gave 0 for it.
GLenum glModeOf(PrimitiveType type) {
    switch (type) {
    case PT_POINTLIST:
        return GL_POINTS;
    case PT_LINELIST:
        return GL_LINES;
    case PT_LINESTRIP:
        return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP:
        return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN:
        return GL_TRIANGLE_FAN;
    default:
        return GL_TRIANGLES;
    }
}

// The render states the fixed pipeline's state block holds.
bool feedsFixedBlock(std::uint32_t state) {
    // SetRenderState marks the fixed state block for resending only for these states. Every other
    // state only marks the GL states that applyStates sends.
    switch (state) {
    case RS_AMBIENT:
    case RS_TEXTUREFACTOR:
    case RS_FOGCOLOR:
    case RS_FOGSTART:
    case RS_FOGEND:
    case RS_FOGENABLE:
    case RS_LIGHTING:
    case RS_COLORVERTEX:
    case RS_CLIPPLANEENABLE:
    case RS_ALPHATESTENABLE:
    case RS_ALPHAREF:
    case RS_ALPHAFUNC:
        return true;
    default:
        return false;
    }
}

} // namespace

// Defined outside the anonymous namespace, so other graphics files can use it too. CMP_ALWAYS and
// any unlisted value both map to GL_ALWAYS.
unsigned glCompareOf(std::uint32_t cmp) {
    switch (cmp) {
    case CMP_NEVER:
        return GL_NEVER;
    case CMP_LESS:
        return GL_LESS;
    case CMP_EQUAL:
        return GL_EQUAL;
    case CMP_LESSEQUAL:
        return GL_LEQUAL;
    case CMP_GREATER:
        return GL_GREATER;
    case CMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case CMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// ---- Gfx ----

Device::Gfx::Gfx(Device* d) : device(d) {
    // A fresh epoch marks the GL names made from now on as belonging to this context.
    // BeginRenderTargetData and PollRenderTargetData compare a surface's recorded epoch with the
    // current one to drop names from an earlier context.
    epoch = gl::beginEpoch();
    // Defaults first, then everything marked unknown, so the first draw sends every state, binding
    // and uniform block to GL.
    setDefaults();
    forgetGlState();
    backBufferSurface = Surface::backBuffer(d->GetPresentParameters().backBufferWidth,
                                            d->GetPresentParameters().backBufferHeight,
                                            d->GetPresentParameters().backBufferFormat);
    // The automatic depth surface is at least 1x1, even when the present parameters hold a zero
    // size. It falls back to FMT_D24S8 when they name no depth format. If its creation fails,
    // autoDepth stays null, and the check below allows for that.
    Surface::createDepthStencil(std::max(1u, d->GetPresentParameters().backBufferWidth),
                                std::max(1u, d->GetPresentParameters().backBufferHeight),
                                d->GetPresentParameters().autoDepthStencilFormat
                                    ? d->GetPresentParameters().autoDepthStencilFormat
                                    : FMT_D24S8,
                                &autoDepth);
    // Slot 0 holds its own reference, separate from the one in backBufferSurface. The destructor
    // releases both.
    renderTargets[0] = backBufferSurface;
    backBufferSurface->AddRef();
    // depthSurface pointing at autoDepth is the sign bindTarget uses to attach the core's depth
    // renderbuffer instead of a surface's own texture.
    depthSurface = autoDepth;
    if (depthSurface) depthSurface->AddRef();
}

// Releases every reference the state block holds. Each pointer is cleared as it goes, except the
// FVF declarations: these kept the reference from their creation in SetFVF, and each is released
// once here.
Device::Gfx::~Gfx() {
    // The context is gone by now: the names made under it go with it.
    gl::beginEpoch();
    for (auto*& t : textures)
        safeRelease(t);
    for (auto*& s : streams)
        safeRelease(s);
    safeRelease(indices);
    safeRelease(declaration);
    for (auto& [fvfCode, d] : fvfDeclarations)
        d->Release();
    for (auto*& s : renderTargets)
        safeRelease(s);
    safeRelease(depthSurface);
    safeRelease(autoDepth);
    safeRelease(backBufferSurface);
}

// Puts every state back to its default and marks all of it dirty. The clip-plane version also
// moves on, so each effect's setEffectUniforms resends the zeroed planes.
void Device::Gfx::setDefaults() {
    statesDirty = fixedDirty = transformsDirty = true;
    samplersDirty = ~0u;
    ++clipPlanesVersion;
    rs.fill(0);
    rs[RS_ZENABLE] = 1;
    rs[RS_FILLMODE] = FILL_SOLID;
    rs[RS_SHADEMODE] = 2;
    rs[RS_ZWRITEENABLE] = 1;
    rs[RS_SRCBLEND] = BLEND_ONE;
    rs[RS_DESTBLEND] = BLEND_ZERO;
    rs[RS_CULLMODE] = CULL_CCW;
    rs[RS_ZFUNC] = CMP_LESSEQUAL;
    rs[RS_ALPHAFUNC] = CMP_ALWAYS;
    // Float-valued states keep the float's bit pattern in the 32-bit slot. bitsFloat reads it back
    // in applyStates and setFixedUniforms.
    rs[RS_FOGEND] = floatBits(1.0f);
    rs[RS_FOGDENSITY] = floatBits(1.0f);
    rs[RS_TEXTUREFACTOR] = 0xffffffffu;
    rs[RS_LIGHTING] = 1;
    rs[RS_COLORVERTEX] = 1;
    rs[RS_POINTSIZE] = floatBits(1.0f);
    rs[RS_MULTISAMPLEANTIALIAS] = 1;
    rs[RS_COLORWRITEENABLE] = 0xf;
    rs[RS_BLENDOP] = BLENDOP_ADD;
    rs[RS_SRCBLENDALPHA] = BLEND_ONE;
    rs[RS_DESTBLENDALPHA] = BLEND_ZERO;
    rs[RS_BLENDOPALPHA] = BLENDOP_ADD;
    for (auto& s : samp) {
        std::fill(std::begin(s), std::end(s), 0u);
        s[SAMP_ADDRESSU] = s[SAMP_ADDRESSV] = s[SAMP_ADDRESSW] = TADDRESS_WRAP;
        s[SAMP_MAGFILTER] = s[SAMP_MINFILTER] = TEXF_POINT;
        s[SAMP_MIPFILTER] = TEXF_NONE;
        s[SAMP_MAXANISOTROPY] = 1;
    }
    // Stage 0 modulates texture colour with the current colour and takes alpha from the texture.
    // Every later stage starts disabled. Stage i reads texture coordinate set i, so stage 1 uses
    // vTex1 in the built-in fragment program.
    for (unsigned i = 0; i < kMaxStages; ++i) {
        std::fill(std::begin(tss[i]), std::end(tss[i]), 0u);
        tss[i][TSS_COLOROP] = i == 0 ? TOP_MODULATE : TOP_DISABLE;
        tss[i][TSS_ALPHAOP] = i == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
        tss[i][TSS_COLORARG1] = tss[i][TSS_ALPHAARG1] = TA_TEXTURE;
        tss[i][TSS_COLORARG2] = tss[i][TSS_ALPHAARG2] = TA_CURRENT;
        tss[i][TSS_TEXCOORDINDEX] = i;
    }
    identity(world);
    identity(view);
    identity(projection);
    material = {};
    for (auto& l : lights)
        l = {};
    std::fill(std::begin(lightOn), std::end(lightOn), false);
    for (auto& p : clipPlanes)
        std::fill(std::begin(p), std::end(p), 0.0f);
}

// Marks what GL holds as unknown. ~0u makes the next comparison with a real name fail, so the bind
// is sent again. statesKnown false makes applyStates send every state, and stateSent false makes
// setFixedUniforms push the block even if it matches the last one.
void Device::Gfx::forgetGlState() {
    glState.statesKnown = false;
    glState.program = ~0u;
    glState.vertexArray = ~0u;
    std::fill(std::begin(glState.textures), std::end(glState.textures), ~0u);
    std::fill(std::begin(glState.samplers), std::end(glState.samplers), ~0u);
    // Records the current deletion count, so draw only resets bindings again after a later
    // deletion.
    glState.deletions = gl::deletionCount();
    statesDirty = fixedDirty = transformsDirty = targetDirty = true;
    samplersDirty = ~0u;
    stateSent = false;
}

// Returns a GL sampler object for one stage's D3D sampler states, made once per distinct
// combination and kept in samplerObjects. For example, MINFILTER linear with MIPFILTER point gives
// GL_LINEAR_MIPMAP_NEAREST. MIPFILTER none keeps the plain GL_LINEAR or GL_NEAREST.
unsigned Device::Gfx::samplerFor(const std::uint32_t* s) {
    // The texture's own level range (its maximum level) keeps a mip filter harmless on a single level.
    GLenum minFilter = s[SAMP_MINFILTER] >= TEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
    if (s[SAMP_MIPFILTER] == TEXF_POINT)
        minFilter = minFilter == GL_LINEAR ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    else if (s[SAMP_MIPFILTER] >= TEXF_LINEAR)
        minFilter = minFilter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    // The key holds the GL enums and the raw border colour, so two states that map to the same GL
    // values share one sampler.
    const std::array<std::uint32_t, 6> key = {minFilter,
                                              s[SAMP_MAGFILTER] >= TEXF_LINEAR ? GLenum(GL_LINEAR)
                                                                               : GLenum(GL_NEAREST),
                                              glAddressOf(s[SAMP_ADDRESSU]),
                                              glAddressOf(s[SAMP_ADDRESSV]),
                                              glAddressOf(s[SAMP_ADDRESSW]),
                                              s[SAMP_BORDERCOLOR]};
    auto it = samplerObjects.find(key);
    if (it != samplerObjects.end()) return it->second;
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(key[0]));
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(key[1]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(key[2]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(key[3]));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(key[4]));
    const std::uint32_t b = key[5];
    // The border colour arrives as 0xAARRGGBB and GL wants RGBA floats. For example, 0xff800000
    // becomes (0.502, 0, 0, 1).
    const float border[4] = {float((b >> 16) & 0xff) / 255.0f, float((b >> 8) & 0xff) / 255.0f,
                             float(b & 0xff) / 255.0f, float(b >> 24) / 255.0f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    samplerObjects.emplace(key, sampler);
    return sampler;
}

// Binds a texture and its sampler to a unit, skipping calls GL already matches. Units past
// kMaxSamplers are ignored. For a texture of 0, only the texture binding changes, and the unit's
// sampler is left as it was.
void Device::Gfx::bindTextureUnit(unsigned unit, unsigned name, const std::uint32_t* samplerStates) {
    if (unit >= kMaxSamplers) return;
    if (glState.textures[unit] != name) {
        glBindTextureUnit(unit, name);
        glState.textures[unit] = name;
    }
    if (!name) return;
    const unsigned sampler = samplerFor(samplerStates);
    if (glState.samplers[unit] != sampler) {
        glBindSampler(unit, sampler);
        glState.samplers[unit] = sampler;
    }
}

// Skips glUseProgram when the cached program already matches. forgetGlState and deletions reset
// the cache to ~0u to force the call.
void Device::Gfx::useProgram(unsigned program) {
    if (glState.program == program) return;
    glUseProgram(program);
    glState.program = program;
}

// Sends the D3D render states that map to GL fixed state. It returns at once when nothing changed
// since the last send and GL's state is known. After forgetGlState, all is true, and every group
// below is sent whatever the recorded values say.
void Device::Gfx::applyStates() {
    if (!statesDirty && glState.statesKnown) return;
    statesDirty = false;
    const bool all = !glState.statesKnown;
    glState.statesKnown = true;
    auto& sent = glState.rs;
    // True when one of the states differs from what GL holds; GL's record takes the new values.
    auto changed = [&](std::initializer_list<std::uint32_t> states) {
        bool c = all;
        for (std::uint32_t st : states)
            if (sent[st] != rs[st]) {
                c = true;
                sent[st] = rs[st];
            }
        if (all)
            for (std::uint32_t st : states)
                sent[st] = rs[st];
        return c;
    };
    if (changed({RS_ZENABLE})) {
        if (rs[RS_ZENABLE])
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
    }
    if (changed({RS_ZFUNC})) glDepthFunc(glCompareOf(rs[RS_ZFUNC]));
    if (changed({RS_ZWRITEENABLE})) glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (changed({RS_ALPHABLENDENABLE})) {
        if (rs[RS_ALPHABLENDENABLE])
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    // All blend factors and operations form one group. Any change resends the full separate or
    // combined function and equation, because turning separate alpha blending on or off changes
    // which calls apply.
    if (changed({RS_SEPARATEALPHABLENDENABLE, RS_SRCBLEND, RS_DESTBLEND, RS_SRCBLENDALPHA, RS_DESTBLENDALPHA,
                 RS_BLENDOP, RS_BLENDOPALPHA})) {
        if (rs[RS_SEPARATEALPHABLENDENABLE]) {
            glBlendFuncSeparate(glBlendOf(rs[RS_SRCBLEND]), glBlendOf(rs[RS_DESTBLEND]),
                                glBlendOf(rs[RS_SRCBLENDALPHA]), glBlendOf(rs[RS_DESTBLENDALPHA]));
            glBlendEquationSeparate(glBlendOpOf(rs[RS_BLENDOP]), glBlendOpOf(rs[RS_BLENDOPALPHA]));
        } else {
            glBlendFunc(glBlendOf(rs[RS_SRCBLEND]), glBlendOf(rs[RS_DESTBLEND]));
            glBlendEquation(glBlendOpOf(rs[RS_BLENDOP]));
        }
    }
    // The device counts clockwise triangles as front faces (set up with the conventions).
    const std::uint32_t oldCull = sent[RS_CULLMODE];
    if (changed({RS_CULLMODE})) {
        const std::uint32_t cull = rs[RS_CULLMODE];
        if (cull == CULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            if (all || oldCull == CULL_NONE) glEnable(GL_CULL_FACE);
            glCullFace(cull == CULL_CW ? GL_FRONT : GL_BACK);
        }
    }
    if (changed({RS_FILLMODE}))
        glPolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                                         : rs[RS_FILLMODE] == FILL_POINT   ? GL_POINT
                                                                           : GL_FILL);
    // Bits 1, 2, 4 and 8 of the D3D mask are red, green, blue and alpha. For example, 0x7 writes
    // colour but keeps alpha.
    if (changed({RS_COLORWRITEENABLE})) {
        const std::uint32_t cw = rs[RS_COLORWRITEENABLE];
        glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
    }
    // The old mask is kept so only the GL_CLIP_DISTANCE enables whose bit flipped are touched. On
    // a full send, every plane up to kMaxClipPlanes is set.
    const std::uint32_t oldClip = sent[RS_CLIPPLANEENABLE];
    if (changed({RS_CLIPPLANEENABLE})) {
        for (unsigned i = 0; i < kMaxClipPlanes; ++i) {
            const bool on = rs[RS_CLIPPLANEENABLE] & (1u << i);
            if (!all && on == bool(oldClip & (1u << i))) continue;
            if (on)
                glEnable(GL_CLIP_DISTANCE0 + i);
            else
                glDisable(GL_CLIP_DISTANCE0 + i);
        }
    }
    // Both values are float bit patterns. Polygon offset is on only while either is non-zero. For
    // example, a bias of 0.0001 becomes an offset of about 1677.7 units, with the slope passed on
    // as the factor.
    if (changed({RS_DEPTHBIAS, RS_SLOPESCALEDEPTHBIAS})) {
        const float bias = bitsFloat(rs[RS_DEPTHBIAS]), slope = bitsFloat(rs[RS_SLOPESCALEDEPTHBIAS]);
        if (bias != 0.0f || slope != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // D3D's bias is in depth units of 0..1; GL's in units of the smallest resolvable difference.
            glPolygonOffset(slope, bias * 16777215.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
    }
}

// Makes GL_FRAMEBUFFER point at the chosen colour target and depth. It returns false, leaving the
// binding unchanged, when a texture target has no GL name yet. It also returns false when the
// framebuffer is incomplete, and then leaves targetDirty set so the next draw tries again.
bool Device::Gfx::bindTarget() {
    Surface* rt = renderTargets[0];
    Device::Core& core = device->core();
    const bool backBuffer = !rt || rt->kind() == Surface::Kind::BackBuffer;
    // The back buffer with its automatic depth needs nothing more: the core's own framebuffer
    // already holds both.
    if (backBuffer && depthSurface == autoDepth) {
        glBindFramebuffer(GL_FRAMEBUFFER, core.framebuffer);
        core.drawFramebuffer = chosenFramebuffer = core.framebuffer;
        targetDirty = false;
        return true;
    }
    // Any other combination reuses one device-owned framebuffer and reattaches colour and depth on
    // every call.
    if (!targetFramebuffer) glCreateFramebuffers(1, &targetFramebuffer);
    if (backBuffer) {
        glNamedFramebufferRenderbuffer(targetFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       core.colorBuffer);
    } else {
        // A texture target attaches the surface's mip level, and for a cube texture also its face
        // as the layer.
        BaseTexture* t = rt->texture();
        const unsigned name = t ? t->glName() : 0;
        if (!name) return false;
        if (t->isCube())
            glNamedFramebufferTextureLayer(targetFramebuffer, GL_COLOR_ATTACHMENT0, name, GLint(rt->level()),
                                           GLint(rt->face()));
        else
            glNamedFramebufferTexture(targetFramebuffer, GL_COLOR_ATTACHMENT0, name, GLint(rt->level()));
    }
    // Every depth attachment is cleared before the new one goes on. A texture on the depth-stencil
    // point, or a renderbuffer left from an automatic depth, would otherwise stay attached beside
    // it.
    glNamedFramebufferTexture(targetFramebuffer, GL_DEPTH_ATTACHMENT, 0, 0);
    glNamedFramebufferTexture(targetFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    glNamedFramebufferRenderbuffer(targetFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (depthSurface == autoDepth) {
        // A depth-only format goes on the depth point alone: GL refuses it on the depth-stencil one.
        if (core.depthBuffer)
            glNamedFramebufferRenderbuffer(targetFramebuffer, core.depthAttachment, GL_RENDERBUFFER,
                                           core.depthBuffer);
    } else if (depthSurface) {
        // A D24S8 surface also carries stencil and goes on the combined point. Every other depth
        // format goes on the depth point alone.
        const GLenum point =
            depthSurface->format() == FMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glNamedFramebufferTexture(targetFramebuffer, point, depthSurface->glDepthName(), 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    // Both records change, so draw can tell when Present or BindBackBuffer has since bound a
    // different framebuffer.
    core.drawFramebuffer = chosenFramebuffer = targetFramebuffer;
    const bool complete =
        glCheckNamedFramebufferStatus(targetFramebuffer, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    targetDirty = !complete;
    return complete;
}

// Returns the built-in program variant that matches the current states and declaration, compiling
// it on first use. It returns 0 when the uniform ring or the variant cannot be made, and draw then
// fails with E_FAIL.
unsigned Device::Gfx::fixedProgramFor(const VertexDeclaration* decl) {
    if (!uniforms.buffer) {
        if (uniformsFailed) return 0;
        // The ring is 4 MiB, made once. A failure is remembered, so later draws do not retry and
        // every fixed-pipeline draw then returns 0.
        if (!uniforms.create(4u << 20)) {
            plat::logLine("graphics: the uniform buffer of the built-in programs cannot be made");
            uniformsFailed = true;
            return 0;
        }
    }
    const bool pre = decl->isPretransformed();
    unsigned stages = 0;
    // Only leading enabled stages count, at most two. For example, stage 0 modulating with stage 1
    // disabled gives stages = 1.
    while (stages < 2 && tss[stages][TSS_COLOROP] != TOP_DISABLE)
        ++stages;
    // Bits: 1 pretransformed, 2 clip planes, 4 fog, 8 lighting, 16 alpha test, and the stage count
    // from bit 5 up. For example, lit untransformed geometry with one stage and nothing else gives
    // 8 | 32 = 40. Pretransformed input never sets 2, 4 or 8, because the vertex program skips
    // those paths for it.
    const unsigned variant = (pre ? 1u : 0u) | (!pre && (rs[RS_CLIPPLANEENABLE] & 0x3f) ? 2u : 0u) |
                             (!pre && rs[RS_FOGENABLE] ? 4u : 0u) | (!pre && rs[RS_LIGHTING] ? 8u : 0u) |
                             (rs[RS_ALPHATESTENABLE] ? 16u : 0u) | (stages << 5);
    unsigned& program = fixedPrograms[variant];
    // A variant that failed to compile or link is remembered, so draws with it fail at once
    // instead of recompiling every time.
    if (program || fixedFailed[variant]) return program;
    std::string prefix = "#version 450 core\n";
    prefix += "#define FX_PRETRANSFORMED " + std::to_string(variant & 1) + "\n";
    prefix += "#define FX_CLIP " + std::to_string((variant >> 1) & 1) + "\n";
    prefix += "#define FX_FOG " + std::to_string((variant >> 2) & 1) + "\n";
    prefix += "#define FX_LIGHTING " + std::to_string((variant >> 3) & 1) + "\n";
    prefix += "#define FX_ALPHATEST " + std::to_string((variant >> 4) & 1) + "\n";
    prefix += "#define FX_STAGES " + std::to_string(variant >> 5) + "\n";
    const unsigned vs = compileShader(GL_VERTEX_SHADER, prefix, kFixedVertex);
    const unsigned fs = vs ? compileShader(GL_FRAGMENT_SHADER, prefix, kFixedFragment) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        fixedFailed[variant] = true;
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Attribute names are bound to fixed indices before linking, so the vertex arrays built from
    // attributeLocation fit every variant.
    for (int a = 0; a < kAttributeCount; ++a)
        glBindAttribLocation(p, GLuint(a), attributeName(a));
    glLinkProgram(p);
    // The shaders are deleted once linked. The program keeps what it needs, so only the program
    // name is cached.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
        plat::logLine("graphics: built-in program does not link: %s", log);
        glDeleteProgram(p);
        fixedFailed[variant] = true;
        return 0;
    }
    program = p;
    return program;
}

// Makes one persistently and coherently mapped buffer. CPU writes through memory reach the GPU
// without a flush or unmap, which push relies on. The alignment is at least 16, the std140 vec4
// size. If mapping fails, the buffer is deleted and false is returned.
bool UniformRing::create(std::size_t bytes) {
    GLint align = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
    alignment = std::size_t(std::max(align, 16));
    size = bytes;
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glCreateBuffers(1, &buffer);
    glNamedBufferStorage(buffer, GLsizeiptr(size), nullptr, flags);
    memory = static_cast<std::uint8_t*>(glMapNamedBufferRange(buffer, 0, GLsizeiptr(size), flags));
    if (!memory) {
        glDeleteBuffers(1, &buffer);
        buffer = 0;
        return false;
    }
    head = 0;
    segment = 0;
    return true;
}

// Copies one uniform block into the ring and returns its byte offset for glBindBufferRange. The
// head is rounded up to the alignment first. For example, with alignment 256 and head 300, the
// block goes at 512.
std::size_t UniformRing::push(const void* data, std::size_t bytes) {
    const std::size_t segmentSize = size / kSegments;
    std::size_t at = (head + alignment - 1) / alignment * alignment;
    // A version never straddles two segments, so one fence covers it.
    if (at / segmentSize != (at + bytes - 1) / segmentSize || at + bytes > size)
        at = ((at / segmentSize + 1) % kSegments) * segmentSize;
    const unsigned to = unsigned(at / segmentSize);
    if (to != segment) {
        // Leaving a segment: fence it. Entering one: wait until the draws that read it last are done.
        if (fences[segment]) glDeleteSync(static_cast<GLsync>(fences[segment]));
        // The old fence of the segment being left is replaced with one that covers the draws
        // queued so far, which may still read that segment.
        fences[segment] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (GLsync f = static_cast<GLsync>(fences[to])) {
            // Waits a second at a time until the GPU has passed the fence of the segment being
            // entered, so no draw can still read what is about to be overwritten. The flush bit
            // makes sure the fence gets submitted.
            while (glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000ull) == GL_TIMEOUT_EXPIRED) {
            }
            glDeleteSync(f);
            fences[to] = nullptr;
        }
        segment = to;
    }
    std::memcpy(memory + at, data, bytes);
    head = at + bytes;
    return at;
}

// Sends the built-in programs' two uniform blocks: transforms at binding 0 and fixed state at
// binding 1, matching the shader layouts. Each is pushed into the ring only when its content could
// have changed, and then bound by range.
void Device::Gfx::setFixedUniforms(const VertexDeclaration* decl) {
    const bool pre = decl->isPretransformed();
    Viewport vp;
    device->GetViewport(vp);
    // The pixel mapping depends on the viewport, so a viewport change alone also pushes a new
    // transform block.
    if (transformsDirty || vp.x != transformViewport.x || vp.y != transformViewport.y ||
        vp.width != transformViewport.width || vp.height != transformViewport.height) {
        transformsDirty = false;
        transformViewport = vp;
        FixedTransformBlock t;
        const float w = float(std::max(1u, vp.width)), h = float(std::max(1u, vp.height));
        // D3D9 pixel centres: pixel (i, j) sits on the coordinate (i, j); row 0 at the top. Geometry moves a
        // hair up and left so that a pixel centre on an edge goes by D3D's top-left rule whatever GL's
        // tie-break on its flipped rows: in on a left or top edge, out on a right or bottom one.
        constexpr float kTieBreak = 1.0f / 128.0f; // above the rasteriser's subpixel step
        // Worked example for an 800x600 viewport at 0, 0: scale is (0.0025, -0.00333), and offsetX
        // is 0.4921875 * 0.0025 - 1, about -0.998770. Pixel x = 0 lands 1/128 pixel left of GL's
        // first pixel centre at -0.99875, and y = 0 lands just above the top row's centre.
        t.pixelToClip[0] = 2.0f / w;
        t.pixelToClip[1] = -2.0f / h;
        // Subtracting the viewport origin makes pretransformed x and y coordinates of the whole
        // target, as in D3D. GL's viewport then moves clip space back onto the viewport rectangle.
        t.pixelToClip[2] = (0.5f - kTieBreak - float(vp.x)) * 2.0f / w - 1.0f;
        t.pixelToClip[3] = 1.0f - (0.5f - kTieBreak - float(vp.y)) * 2.0f / h;
        std::copy(world, world + 16, t.world);
        // The matrices are stored row-major. The std140 mat4 reads them column-major, that is
        // transposed, so fxWorldViewProj * p in the shader equals the row-vector product p x world
        // x view x projection.
        multiply(world, view, t.worldView);
        multiply(t.worldView, projection, t.worldViewProj);
        const std::size_t at = uniforms.push(&t, sizeof(t));
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, uniforms.buffer, GLintptr(at), sizeof(t));
    }
    // Textures first: whether a stage has one is part of the state block.
    unsigned names[2];
    // Whether a stage has a texture is part of the block (flags[3]), so a texture appearing or
    // vanishing forces a new block. Only samplers 0 and 1 feed the fixed program.
    for (unsigned s = 0; s < 2; ++s) {
        BaseTexture* t = textures[s];
        names[s] = t ? t->prepareForUse() : 0;
        if ((stateSent && (names[s] != 0) != (sentState.flags[3][s] != 0)) || !stateSent) fixedDirty = true;
        // A sampler-state change drops the cached sampler of that stage, and samplerFor fetches
        // the new one the next time a texture is bound there.
        if (samplersDirty & (1u << s)) fixedSamplers[s] = 0;
        if (names[s]) {
            if (!fixedSamplers[s]) {
                fixedSamplers[s] = samplerFor(samp[s]);
                samplersDirty &= ~(1u << s);
            }
            if (glState.textures[s] != names[s]) {
                glBindTextureUnit(s, names[s]);
                glState.textures[s] = names[s];
            }
            if (glState.samplers[s] != fixedSamplers[s]) {
                glBindSampler(s, fixedSamplers[s]);
                glState.samplers[s] = fixedSamplers[s];
            }
        } else if (glState.textures[s] != 0) {
            glBindTextureUnit(s, 0);
            glState.textures[s] = 0;
        }
    }
    // The declaration can change without any set call marking it, so its pretransformed, colour
    // and normal flags are compared with the last block sent.
    if (stateSent && (sentState.flags[0][0] != 0) != pre) fixedDirty = true;
    if (stateSent && ((sentState.flags[0][1] != 0) != decl->hasColor() ||
                      (sentState.flags[0][2] != 0) != decl->hasNormal()))
        fixedDirty = true;
    if (!fixedDirty) return;
    fixedDirty = false;
    FixedStateBlock b{};
    auto color4 = [](const ColorValue& c, float* out) {
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out[3] = c.a;
    };
    // Unpacks 0xAARRGGBB into floats. A negative alpha argument keeps the colour's own alpha, and
    // any other value replaces it. For example, a texture factor of 0x80ff0000 gives (1, 0, 0,
    // 0.502), while the ambient colour and fog colour always get alpha 1.
    auto argb = [](std::uint32_t c, float* out, float alpha) {
        out[0] = float((c >> 16) & 0xff) / 255.0f;
        out[1] = float((c >> 8) & 0xff) / 255.0f;
        out[2] = float(c & 0xff) / 255.0f;
        out[3] = alpha < 0 ? float(c >> 24) / 255.0f : alpha;
    };
    std::memcpy(b.clipPlanes, clipPlanes, sizeof(b.clipPlanes));
    // The built-in programs light with light 0 only, and read its direction, diffuse and ambient.
    const Light9& l = lights[0];
    std::copy(l.Direction, l.Direction + 3, b.lightDir);
    color4(l.Diffuse, b.lightDiffuse);
    color4(l.Ambient, b.lightAmbient);
    color4(material.Diffuse, b.matDiffuse);
    color4(material.Ambient, b.matAmbient);
    color4(material.Emissive, b.matEmissive);
    argb(rs[RS_AMBIENT], b.ambient, 1.0f);
    argb(rs[RS_TEXTUREFACTOR], b.textureFactor, -1.0f);
    argb(rs[RS_FOGCOLOR], b.fogColor, 1.0f);
    b.fogRange[0] = bitsFloat(rs[RS_FOGSTART]);
    b.fogRange[1] = bitsFloat(rs[RS_FOGEND]);
    bool ended = false;
    // Once a stage is disabled, each later stage is also written as disabled, so the shader's loop
    // stops there. Only the low four bits of each argument reach the shader's arg(), and values
    // other than 0, 2 and 3 read the current colour.
    for (unsigned s = 0; s < 2; ++s) {
        const bool off = ended || tss[s][TSS_COLOROP] == TOP_DISABLE;
        if (off) ended = true;
        b.colorStage[s][0] = off ? TOP_DISABLE : std::int32_t(tss[s][TSS_COLOROP]);
        b.colorStage[s][1] = std::int32_t(tss[s][TSS_COLORARG1] & 0xf);
        b.colorStage[s][2] = std::int32_t(tss[s][TSS_COLORARG2] & 0xf);
        b.alphaStage[s][0] = std::int32_t(tss[s][TSS_ALPHAOP]);
        b.alphaStage[s][1] = std::int32_t(tss[s][TSS_ALPHAARG1] & 0xf);
        b.alphaStage[s][2] = std::int32_t(tss[s][TSS_ALPHAARG2] & 0xf);
        b.flags[3][s] = names[s] ? 1 : 0;
        // The shader uses vTex1 only when this value is 1, and vTex0 for anything else.
        b.flags[3][2 + s] = std::int32_t(tss[s][TSS_TEXCOORDINDEX] & 0xffff);
    }
    b.flags[0][0] = pre ? 1 : 0;
    b.flags[0][1] = decl->hasColor() ? 1 : 0;
    b.flags[0][2] = decl->hasNormal() ? 1 : 0;
    // Lighting and fog are only meaningful for untransformed vertices. These flags match the
    // variant bits fixedProgramFor chose.
    b.flags[0][3] = (!pre && rs[RS_LIGHTING]) ? 1 : 0;
    b.flags[1][0] = rs[RS_COLORVERTEX] ? 1 : 0;
    b.flags[1][1] = lightOn[0] ? 1 : 0;
    b.flags[1][2] = std::int32_t(rs[RS_CLIPPLANEENABLE] & 0x3f);
    b.flags[1][3] = (!pre && rs[RS_FOGENABLE]) ? 1 : 0;
    b.flags[2][0] = rs[RS_ALPHATESTENABLE] ? 1 : 0;
    b.flags[2][1] = std::int32_t(rs[RS_ALPHAREF] & 0xff);
    b.flags[2][2] = std::int32_t(rs[RS_ALPHAFUNC]);
    // An identical block is not pushed again. b is zero-initialised, so memcmp compares defined
    // bytes.
    if (stateSent && std::memcmp(&b, &sentState, sizeof(b)) == 0) return;
    sentState = b;
    stateSent = true;
    const std::size_t at = uniforms.push(&b, sizeof(b));
    glBindBufferRange(GL_UNIFORM_BUFFER, 1, uniforms.buffer, GLintptr(at), sizeof(b));
}

// Sends the fixed states an effect program declares uniforms for. A location below 0 means the
// program lacks that uniform. Each value is cached per program binding and resent only when it
// differs. Clip planes go by version number, so SetClipPlane or setDefaults triggers one upload of
// all planes.
void Device::Gfx::setEffectUniforms() {
    EffectProgramBinding& e = *activeEffect;
    const GLuint program = e.program;
    if (e.clipPlanes >= 0 && e.sentClipPlanes != clipPlanesVersion) {
        glProgramUniform4fv(program, e.clipPlanes, GLsizei(kMaxClipPlanes), &clipPlanes[0][0]);
        e.sentClipPlanes = clipPlanesVersion;
    }
    auto sendInt = [&](int location, std::uint32_t& sent, std::uint32_t value) {
        if (location < 0 || sent == value) return;
        glProgramUniform1i(program, location, GLint(value));
        sent = value;
    };
    sendInt(e.clipMask, e.sentClipMask, rs[RS_CLIPPLANEENABLE] & 0x3f);
    sendInt(e.alphaTest, e.sentAlphaTest, rs[RS_ALPHATESTENABLE] ? 1 : 0);
    sendInt(e.alphaRef, e.sentAlphaRef, rs[RS_ALPHAREF] & 0xff);
    sendInt(e.alphaFunc, e.sentAlphaFunc, rs[RS_ALPHAFUNC]);
}

// Two keys are equal when the declaration serial and every stream serial match. Offsets and
// strides are not part of the key; bindVertexInput updates those on the vertex array itself.
bool VertexArrayKey::operator==(const VertexArrayKey& o) const {
    return declaration == o.declaration && std::equal(std::begin(streams), std::end(streams), o.streams);
}

std::size_t VertexArrayKeyHash::operator()(const VertexArrayKey& k) const {
    // Mixes the declaration serial and each stream serial by multiply and xor. The final shift
    // folds the high bits into the low ones that hashing into buckets uses.
    std::uint64_t h = k.declaration * 0x9e3779b97f4a7c15ull;
    for (std::uint64_t s : k.streams)
        h = (h ^ s) * 0x100000001b3ull;
    return std::size_t(h ^ (h >> 29));
}

// Deletes the cached vertex arrays that refer to buffers or declarations whose serials were
// retired. Nothing happens when no serials were retired.
void Device::Gfx::dropRetired() {
    if (!gl::takeRetiredSerials(retired)) return;
    auto dead = [&](std::uint64_t serial) {
        // Serial 0 fills unused stream slots and the empty element binding, so it never counts as
        // retired.
        return serial && std::find(retired.begin(), retired.end(), serial) != retired.end();
    };
    for (auto it = vertexArrays.begin(); it != vertexArrays.end();) {
        bool gone = dead(it->first.declaration);
        for (std::uint64_t s : it->first.streams)
            gone = gone || dead(s);
        if (gone) {
            // Erasing from the map invalidates the element, so the cached pointer and the
            // bound-array record must be dropped first. Otherwise bindVertexInput would reuse a
            // deleted array.
            if (currentArray == &it->second) currentArray = nullptr;
            if (glState.vertexArray == it->second.name) glState.vertexArray = ~0u;
            glDeleteVertexArrays(1, &it->second.name);
            it = vertexArrays.erase(it);
            continue;
        }
        // An index buffer that is gone is let go, so GL frees its store.
        if (dead(it->second.elementSerial)) {
            glVertexArrayElementBuffer(it->second.name, 0);
            it->second.elementSerial = 0;
            it->second.elementName = 0;
        }
        ++it;
    }
    retired.clear();
}

// The serial that stands for the device's own buffers of draws from memory.
constexpr std::uint64_t kUpSerial = 1;

// Finds or makes the vertex array for the declaration and the current streams, sets its buffer
// bindings and binds it. It returns null when a used stream has no buffer, the buffer has no GL
// name, or a non-indexed draw would read past a buffer's end. For draws from memory, upBuffer
// stands in for every used stream.
VertexArray* Device::Gfx::bindVertexInput(const VertexDeclaration* decl, unsigned upBuffer, unsigned upStride,
                                          std::uint64_t vertexEnd) {
    const unsigned used = decl->streamMask();
    VertexArrayKey key;
    key.declaration = decl->serial;
    unsigned names[kMaxStreams]{};
    for (unsigned s = 0; s < kMaxStreams; ++s) {
        if (!(used & (1u << s))) continue;
        if (upBuffer) {
            key.streams[s] = kUpSerial;
            names[s] = upBuffer;
            continue;
        }
        if (!streams[s]) return nullptr;
        key.streams[s] = streams[s]->serial;
        names[s] = streams[s]->prepareForUse();
        if (!names[s]) return nullptr;
    }
    // Bits above kMaxStreams mean an element reads a stream slot that does not exist, so the draw
    // is refused.
    if (used >> kMaxStreams) return nullptr; // an element reads a stream the device does not have
    // Before anything is bound: a draw never reads past the end of its buffer.
    long long offsets[kMaxStreams]{};
    unsigned strides[kMaxStreams]{};
    for (unsigned s = 0; s < kMaxStreams; ++s) {
        if (!(used & (1u << s))) continue;
        if (upBuffer) {
            strides[s] = upStride;
            continue;
        }
        // A stream stride of 0 means the declaration's own stride for that stream.
        strides[s] = streamStrides[s] ? streamStrides[s] : decl->strideOf(s);
        offsets[s] = (long long)streamOffsets[s];
        // Worked check: offset 0, stride 32, vertexEnd 100 and an element stride of 32 need 0 + 99
        // * 32 + 32 = 3200 bytes. An indexed draw passes vertexEnd 0, which skips the check
        // because its indices are not read here.
        if (vertexEnd > 0 &&
            (unsigned long long)offsets[s] + (vertexEnd - 1) * strides[s] + decl->strideOf(s) >
                streams[s]->GetSize())
            return nullptr;
    }
    VertexArray* va = currentArray;
    // The last key used is compared first, so repeated draws with the same inputs skip the hash
    // lookup.
    if (!va || !(key == currentKey)) {
        auto it = vertexArrays.find(key);
        if (it == vertexArrays.end()) {
            VertexArray made;
            glCreateVertexArrays(1, &made.name);
            for (const auto& e : decl->elements()) {
                const int loc = attributeLocation(DeclUsage(e.Usage), e.UsageIndex);
                if (loc < 0 || e.Stream >= kMaxStreams) continue;
                glEnableVertexArrayAttrib(made.name, GLuint(loc));
                switch (e.Type) {
                case DECLTYPE_FLOAT1:
                case DECLTYPE_FLOAT2:
                case DECLTYPE_FLOAT3:
                case DECLTYPE_FLOAT4:
                    // The component count is the type value plus one, so the four float types must
                    // stay numbered 0 to 3, starting with the one-component type at 0.
                    glVertexArrayAttribFormat(made.name, GLuint(loc), e.Type + 1, GL_FLOAT, GL_FALSE,
                                              e.Offset);
                    break;
                case DECLTYPE_D3DCOLOR:
                    // GL_BGRA as the size reads the bytes in B, G, R, A order into r, g, b, a,
                    // normalised to 0..1: the memory layout of a D3D colour.
                    glVertexArrayAttribFormat(made.name, GLuint(loc), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE,
                                              e.Offset);
                    break;
                case DECLTYPE_UBYTE4:
                    glVertexArrayAttribFormat(made.name, GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_FALSE,
                                              e.Offset);
                    break;
                case DECLTYPE_UBYTE4N:
                    glVertexArrayAttribFormat(made.name, GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_TRUE, e.Offset);
                    break;
                case DECLTYPE_SHORT2:
                    glVertexArrayAttribFormat(made.name, GLuint(loc), 2, GL_SHORT, GL_FALSE, e.Offset);
                    break;
                case DECLTYPE_SHORT4:
                    glVertexArrayAttribFormat(made.name, GLuint(loc), 4, GL_SHORT, GL_FALSE, e.Offset);
                    break;
                default:
                    break;
                }
                // The attribute's binding index is its D3D stream number.
                // glVertexArrayVertexBuffer below feeds that index from the stream's buffer.
                glVertexArrayAttribBinding(made.name, GLuint(loc), e.Stream);
            }
            it = vertexArrays.emplace(key, made).first;
        }
        va = &it->second;
        currentArray = va;
        currentKey = key;
    }
    for (unsigned s = 0; s < kMaxStreams; ++s) {
        if (!(used & (1u << s))) continue;
        // Buffer, offset and stride are kept per vertex array, so only what differs from its last
        // draw is sent.
        if (va->buffers[s] != names[s] || va->offsets[s] != offsets[s] || va->strides[s] != strides[s]) {
            glVertexArrayVertexBuffer(va->name, s, names[s], GLintptr(offsets[s]), GLsizei(strides[s]));
            va->buffers[s] = names[s];
            va->offsets[s] = offsets[s];
            va->strides[s] = strides[s];
        }
    }
    if (glState.vertexArray != va->name) {
        glBindVertexArray(va->name);
        glState.vertexArray = va->name;
    }
    return va;
}

// Validates a draw, then brings GL up to date in order: deletions, program, target, vertex input,
// states, program, uniforms and index buffer. After the draw it marks the target textures as
// rendered and checks GL errors under the call's name. It is refused off the device thread.
HRESULT Device::Gfx::draw(const char* call, PrimitiveType type, unsigned primitives, bool indexed,
                          int baseVertex, unsigned start, const void* upVertices, unsigned upStride,
                          unsigned upVertexBytes, const void* upIndices, Format upIndexFormat,
                          unsigned upIndexBytes) {
    if (!device->IsDeviceThread()) return D3DERR_INVALIDCALL;
    // Counts and ranges in 64 bits: a start near 2^32 must not wrap past the checks.
    const std::uint64_t vertices = vertexCountOf(type, primitives);
    if (vertices == 0 || vertices > 0x7fffffffu) return D3DERR_INVALIDCALL;
    const VertexDeclaration* decl = declaration;
    if (!decl) return D3DERR_INVALIDCALL;
    unsigned indexSize = 2;
    GLenum indexType = GL_UNSIGNED_SHORT;
    if (indexed) {
        // Indexed draws need indices from memory or a set index buffer. 32-bit indices switch both
        // the GL type and the byte size.
        if (!upIndices && !indices) return D3DERR_INVALIDCALL;
        if ((upIndices ? upIndexFormat : indices->GetFormat()) == FMT_INDEX32) {
            indexType = GL_UNSIGNED_INT;
            indexSize = 4;
        }
        const std::uint64_t available = upIndices ? upIndexBytes : indices->GetSize();
        // For example, start 10 with 4 triangle-list primitives, which is 12 vertices, in 16-bit
        // indices needs (10 + 12) * 2 = 44 bytes.
        if ((std::uint64_t(start) + vertices) * indexSize > available) return D3DERR_INVALIDCALL;
    } else if (std::uint64_t(start) + vertices > 0x7fffffffu) {
        return D3DERR_INVALIDCALL;
    }

    // Queued deletions run first and retired vertex arrays are dropped, so nothing below binds a
    // name that is going away.
    gl::drainDeletions();
    dropRetired();
    if (glState.deletions != gl::deletionCount()) {
        // Something was deleted and GL unbound it: the bindings are sent again.
        glState.deletions = gl::deletionCount();
        glState.program = glState.vertexArray = ~0u;
        std::fill(std::begin(glState.textures), std::end(glState.textures), ~0u);
        std::fill(std::begin(glState.samplers), std::end(glState.samplers), ~0u);
    }
    GLuint program = 0;
    if (activeEffect) {
        program = activeEffect->program;
        if (!program) return E_FAIL;
    } else {
        program = fixedProgramFor(decl);
        if (!program) return E_FAIL;
    }
    // Present and BindBackBuffer bind the back buffer; the chosen target goes back in place.
    if (targetDirty || device->core().drawFramebuffer != chosenFramebuffer)
        if (!bindTarget()) return D3DERR_INVALIDCALL;
    unsigned upBuffer = 0;
    if (upVertices) {
        if (!upVertexBuffer) glCreateBuffers(1, &upVertexBuffer);
        // Vertices from memory are copied into the device's one streaming buffer on every draw,
        // replacing its previous contents.
        glNamedBufferData(upVertexBuffer, GLsizeiptr(upVertexBytes), upVertices, GL_STREAM_DRAW);
        upBuffer = upVertexBuffer;
    }
    VertexArray* va =
        bindVertexInput(decl, upBuffer, upStride, indexed ? 0 : std::uint64_t(start) + vertices);
    if (!va) return D3DERR_INVALIDCALL;
    applyStates();
    useProgram(program);
    if (activeEffect)
        setEffectUniforms();
    else
        setFixedUniforms(decl);
    const GLenum mode = glModeOf(type);
    if (indexed) {
        std::uint64_t serial = kUpSerial;
        unsigned name = 0;
        if (upIndices) {
            if (!upIndexBuffer) glCreateBuffers(1, &upIndexBuffer);
            glNamedBufferData(upIndexBuffer, GLsizeiptr(upIndexBytes), upIndices, GL_STREAM_DRAW);
            name = upIndexBuffer;
        } else {
            serial = indices->serial;
            name = indices->prepareForUse();
        }
        // The element binding lives in the vertex array, so it is sent only when the index source
        // differs from that array's last one.
        if (va->elementSerial != serial || va->elementName != name) {
            glVertexArrayElementBuffer(va->name, name);
            va->elementSerial = serial;
            va->elementName = name;
        }
        // The last argument is a byte offset into the element buffer: start times the index size.
        // baseVertex is added to every index read.
        glDrawElementsBaseVertex(mode, GLsizei(vertices), indexType,
                                 reinterpret_cast<const void*>(std::uintptr_t(start) * indexSize),
                                 baseVertex);
    } else {
        glDrawArrays(mode, GLint(start), GLsizei(vertices));
    }
    for (Surface* rt : renderTargets)
        if (rt && rt->texture()) rt->texture()->markRendered();
    gl::checkErrors(call);
    return S_OK;
}

// ---- Device: the resource side ----

Device::Gfx& Device::gfx() {
    // The state block is made on first use and reads the present parameters then, so it sizes the
    // back buffer surfaces from whatever is current at that moment.
    if (!gfxState) gfxState = std::make_shared<Gfx>(this);
    return *gfxState;
}

HRESULT Device::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                              std::uint32_t usage, Format format, std::uint32_t pool, Texture** texture) {
    // Creation goes straight to the resource class and touches no device state, which is why the
    // header allows it on any thread.
    return Texture::create(width, height, levels, usage, format, pool, texture);
}

HRESULT Device::CreateCubeTexture(std::uint32_t edge, std::uint32_t levels, std::uint32_t usage,
                                  Format format, std::uint32_t pool, CubeTexture** texture) {
    return CubeTexture::create(edge, levels, usage, format, pool, texture);
}

HRESULT Device::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                   std::uint32_t pool, VertexBuffer** buffer) {
    return VertexBuffer::create(length, usage, fvf, pool, buffer);
}

HRESULT Device::CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, Format format,
                                  std::uint32_t pool, IndexBuffer** buffer) {
    return IndexBuffer::create(length, usage, format, pool, buffer);
}

HRESULT Device::CreateVertexDeclaration(const VertexElement* elements, VertexDeclaration** declaration) {
    return VertexDeclaration::create(elements, declaration);
}

HRESULT Device::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, Format format,
                                          Surface** surface) {
    return Surface::createDepthStencil(width, height, format, surface);
}

HRESULT Device::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, Format format,
                                            Surface** surface) {
    return Surface::createOffscreen(width, height, format, surface);
}

HRESULT Device::CreateQuery(std::uint32_t type, Query** query) {
    return Query::create(type, query);
}

HRESULT Device::SetRenderTarget(std::uint32_t index, Surface* surface) {
    // Slot 0 can never be empty, and only four slots exist. A texture level is accepted only from
    // a texture made as a render target.
    if (!IsDeviceThread() || index >= 4 || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
    if (surface && surface->kind() == Surface::Kind::TextureLevel &&
        !(surface->texture() && surface->texture()->isRenderTarget()))
        return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    // The new reference is taken before the old one is released, so setting the surface already in
    // the slot does not free it.
    if (surface) surface->AddRef();
    safeRelease(g.renderTargets[index]);
    g.renderTargets[index] = surface;
    // bindTarget's result is not checked here. An incomplete target stays marked dirty and is
    // tried again at the next draw.
    if (index == 0) {
        // As with D3D, a new target brings a viewport covering all of it.
        g.bindTarget();
        Viewport vp;
        vp.width = surface->width();
        vp.height = surface->height();
        if (surface->kind() == Surface::Kind::BackBuffer) {
            // The back buffer's size is the present one, which a reset may have changed.
            vp.width = GetPresentParameters().backBufferWidth;
            vp.height = GetPresentParameters().backBufferHeight;
        }
        SetViewport(vp);
    }
    gl::checkErrors("SetRenderTarget");
    return S_OK;
}

HRESULT Device::GetRenderTarget(std::uint32_t index, Surface** surface) {
    // The caller gets its own reference. An empty slot gives D3DERR_NOTFOUND and a null pointer.
    if (!surface || index >= 4) return D3DERR_INVALIDCALL;
    *surface = gfx().renderTargets[index];
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return S_OK;
}

HRESULT Device::SetDepthStencilSurface(Surface* surface) {
    if (!IsDeviceThread()) return D3DERR_INVALIDCALL;
    // Null is allowed and means drawing without depth: bindTarget then uses the device's own
    // framebuffer with no depth attached.
    if (surface && surface->kind() != Surface::Kind::DepthStencil) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    if (surface) surface->AddRef();
    safeRelease(g.depthSurface);
    g.depthSurface = surface;
    g.bindTarget();
    gl::checkErrors("SetDepthStencilSurface");
    return S_OK;
}

HRESULT Device::GetDepthStencilSurface(Surface** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = gfx().depthSurface;
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return S_OK;
}

namespace {

// Reads a render target (or the back buffer) into memory, or into the pixel-pack buffer bound at the
// time (pixels is then an offset): the one path of the waiting and the asynchronous read-back.
HRESULT readRenderTarget(Device& device, Surface* renderTarget, Surface* destination, void* pixels) {
    // The destination must be an offscreen surface of exactly the target's size and format. There
    // is no conversion.
    if (!device.IsDeviceThread() || !renderTarget || !destination ||
        destination->kind() != Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    if (renderTarget->width() != destination->width() || renderTarget->height() != destination->height() ||
        renderTarget->format() != destination->format())
        return D3DERR_INVALIDCALL;
    GLenum format = 0, type = 0;
    switch (destination->format()) {
    // A8R8G8B8 and X8R8G8B8 are read as bytes in B, G, R, A order, the memory layout of those
    // formats.
    case FMT_A8R8G8B8:
    case FMT_X8R8G8B8:
        format = GL_BGRA;
        type = GL_UNSIGNED_BYTE;
        break;
    case FMT_R32F:
        format = GL_RED;
        type = GL_FLOAT;
        break;
    case FMT_G32R32F:
        format = GL_RG;
        type = GL_FLOAT;
        break;
    case FMT_A32B32G32R32F:
        format = GL_RGBA;
        type = GL_FLOAT;
        break;
    case FMT_R16F:
        format = GL_RED;
        type = GL_HALF_FLOAT;
        break;
    case FMT_A16B16G16R16F:
        format = GL_RGBA;
        type = GL_HALF_FLOAT;
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    GLuint fb = 0;
    if (renderTarget->kind() == Surface::Kind::BackBuffer) {
        // The back buffer is read through the framebuffer the core gives for reading, and is kept.
        // A texture level gets a temporary framebuffer, deleted afterwards.
        fb = device.core().resolvedFramebuffer();
    } else if (renderTarget->kind() == Surface::Kind::TextureLevel && renderTarget->texture()) {
        glCreateFramebuffers(1, &fb);
        BaseTexture* t = renderTarget->texture();
        if (t->isCube())
            glNamedFramebufferTextureLayer(fb, GL_COLOR_ATTACHMENT0, t->glName(),
                                           GLint(renderTarget->level()), GLint(renderTarget->face()));
        else
            glNamedFramebufferTexture(fb, GL_COLOR_ATTACHMENT0, t->glName(), GLint(renderTarget->level()));
    } else {
        return D3DERR_INVALIDCALL;
    }
    // The previous read binding is restored afterwards, so the read leaves GL's framebuffer
    // bindings as they were.
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    // Pack alignment 1 keeps rows tightly packed. For example, a 3-pixel-wide R16F row takes 6
    // bytes rather than being padded to 8.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Memory row 0 is the top row in every target of this device.
    glReadPixels(0, 0, GLsizei(renderTarget->width()), GLsizei(renderTarget->height()), format, type, pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    if (renderTarget->kind() != Surface::Kind::BackBuffer) glDeleteFramebuffers(1, &fb);
    gl::checkErrors("GetRenderTargetData");
    return S_OK;
}

} // namespace

HRESULT Device::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
    if (!destination) return D3DERR_INVALIDCALL;
    // Reads straight into the surface's memory, so the call returns only after GL has finished the
    // read.
    return readRenderTarget(*this, renderTarget, destination, destination->memory().data());
}

// Starts a read into a pixel-pack buffer owned by the destination, followed by a fence.
// PollRenderTargetData later copies the buffer into memory.
HRESULT Device::BeginRenderTargetData(Surface* renderTarget, Surface* destination) {
    if (!IsDeviceThread() || !destination || destination->kind() != Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    Surface::PendingRead& r = destination->pendingRead;
    // A buffer from an earlier epoch belongs to a gone context and is dropped. A fence still
    // pending is replaced, so only the latest Begin counts.
    if (r.buffer && r.epoch != gl::currentEpoch()) r = {};
    if (r.fence) {
        glDeleteSync(static_cast<GLsync>(r.fence));
        r.fence = nullptr;
    }
    const GLsizeiptr bytes = GLsizeiptr(destination->memory().size());
    // The pack buffer is made once, with the destination's memory size, and reused by later reads.
    if (!r.buffer) {
        glCreateBuffers(1, &r.buffer);
        glNamedBufferData(r.buffer, bytes, nullptr, GL_STREAM_READ);
        r.epoch = gl::currentEpoch();
    }
    // Bound only around the read, so readRenderTarget's null pixels become offset 0 in the buffer.
    // Unbinding afterwards keeps later reads going to memory.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
    const HRESULT hr = readRenderTarget(*this, renderTarget, destination, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (FAILED(hr)) return hr;
    r.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // The flush submits the fence, so a Poll that waits zero time without flushing can still see
    // it signalled.
    glFlush();
    return S_OK;
}

HRESULT Device::PollRenderTargetData(Surface* destination) {
    if (!IsDeviceThread() || !destination || destination->kind() != Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    Surface::PendingRead& r = destination->pendingRead;
    // Without a pending Begin, or after the context changed, there is nothing to poll.
    if (!r.fence || r.epoch != gl::currentEpoch()) return D3DERR_INVALIDCALL;
    const GLenum state = glClientWaitSync(static_cast<GLsync>(r.fence), 0, 0);
    if (state == GL_TIMEOUT_EXPIRED) return S_FALSE;
    // The fence is deleted once signalled or failed, so a second Poll without a new Begin returns
    // D3DERR_INVALIDCALL.
    glDeleteSync(static_cast<GLsync>(r.fence));
    r.fence = nullptr;
    if (state == GL_WAIT_FAILED) return E_FAIL;
    glGetNamedBufferSubData(r.buffer, 0, GLsizeiptr(destination->memory().size()),
                            destination->memory().data());
    return S_OK;
}

// Only the value is recorded here; GL gets it in applyStates at the next draw. The call counter
// counts redundant calls too, and those mark nothing dirty.
HRESULT Device::SetRenderState(std::uint32_t state, std::uint32_t value) {
    if (state >= RS_COUNT) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    ++g.renderStateCalls;
    if (g.rs[state] != value) {
        g.rs[state] = value;
        g.statesDirty = true;
        if (feedsFixedBlock(state)) g.fixedDirty = true;
    }
    return S_OK;
}

HRESULT Device::GetRenderState(std::uint32_t state, std::uint32_t* value) {
    if (state >= RS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = gfx().rs[state];
    return S_OK;
}

// Also sets the core's framebuffer record to ~0u, so the next draw's comparison fails and
// bindTarget runs again.
void Device::ForgetGlState() {
    gfx().forgetGlState();
    core().drawFramebuffer = ~0u;
}

std::uint64_t Device::RenderStateCallCount() {
    return gfx().renderStateCalls;
}

// Releases the bound textures as well. Streams, indices, the declaration and the render targets
// keep their references.
void Device::ResetStates() {
    Gfx& g = gfx();
    g.setDefaults();
    // A reset made the back buffer again: its framebuffer is bound afresh at the next draw.
    g.forgetGlState();
    for (auto*& t : g.textures)
        safeRelease(t);
}

// Marks the sampler's bit. The fixed path then drops its cached sampler object for that stage at
// the next draw.
HRESULT Device::SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) {
    if (sampler >= kMaxSamplers || type >= SAMP_COUNT) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    if (g.samp[sampler][type] != value) {
        g.samp[sampler][type] = value;
        g.samplersDirty |= 1u << sampler;
    }
    return S_OK;
}

HRESULT Device::GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t* value) {
    if (sampler >= kMaxSamplers || type >= SAMP_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = gfx().samp[sampler][type];
    return S_OK;
}

// Any stage-state change marks the fixed block, including states the built-in programs do not
// read.
HRESULT Device::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (stage >= kMaxStages || type >= TSS_COUNT) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    if (g.tss[stage][type] != value) {
        g.tss[stage][type] = value;
        g.fixedDirty = true;
    }
    return S_OK;
}

// Any stage below kMaxSamplers can hold a texture. The built-in programs read stages 0 and 1.
HRESULT Device::SetTexture(std::uint32_t stage, BaseTexture* texture) {
    if (stage >= kMaxSamplers) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    if (texture) texture->AddRef();
    safeRelease(g.textures[stage]);
    g.textures[stage] = texture;
    return S_OK;
}

HRESULT Device::SetTransform(std::uint32_t state, const float* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    // Only world, view and projection are kept; any other transform state is refused. Setting any
    // of them rebuilds all three products at the next draw.
    float* target = state == TS_WORLD        ? g.world
                    : state == TS_VIEW       ? g.view
                    : state == TS_PROJECTION ? g.projection
                                             : nullptr;
    if (!target) return D3DERR_INVALIDCALL;
    std::copy(matrix, matrix + 16, target);
    g.transformsDirty = true;
    return S_OK;
}

HRESULT Device::GetTransform(std::uint32_t state, float* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    const float* source = state == TS_WORLD        ? g.world
                          : state == TS_VIEW       ? g.view
                          : state == TS_PROJECTION ? g.projection
                                                   : nullptr;
    if (!source) return D3DERR_INVALIDCALL;
    std::copy(source, source + 16, matrix);
    return S_OK;
}

HRESULT Device::SetMaterial(const Material9* material) {
    if (!material) return D3DERR_INVALIDCALL;
    gfx().material = *material;
    gfx().fixedDirty = true;
    return S_OK;
}

HRESULT Device::SetLight(std::uint32_t index, const Light9* light) {
    // Eight lights can be stored and enabled. The fixed block reads light 0 only.
    if (!light || index >= 8) return D3DERR_INVALIDCALL;
    gfx().lights[index] = *light;
    gfx().fixedDirty = true;
    return S_OK;
}

HRESULT Device::LightEnable(std::uint32_t index, bool enable) {
    if (index >= 8) return D3DERR_INVALIDCALL;
    gfx().lightOn[index] = enable;
    gfx().fixedDirty = true;
    return S_OK;
}

HRESULT Device::SetClipPlane(std::uint32_t index, const float* plane) {
    if (!plane || index >= kMaxClipPlanes) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    std::copy(plane, plane + 4, g.clipPlanes[index]);
    // The version bump makes each effect resend its planes, and fixedDirty does the same for the
    // fixed block.
    ++g.clipPlanesVersion;
    g.fixedDirty = true;
    return S_OK;
}

// One declaration is built and cached per FVF code, and stays until the state block goes. Making
// it current takes an extra reference, so replacing the declaration later never frees a cached
// one.
HRESULT Device::SetFVF(std::uint32_t fvf) {
    Gfx& g = gfx();
    auto it = g.fvfDeclarations.find(fvf);
    if (it == g.fvfDeclarations.end()) {
        auto elements = VertexDeclaration::elementsOfFvf(fvf);
        elements.push_back(DECL_END);
        VertexDeclaration* d = nullptr;
        if (FAILED(VertexDeclaration::create(elements.data(), &d))) return D3DERR_INVALIDCALL;
        it = g.fvfDeclarations.emplace(fvf, d).first;
    }
    it->second->AddRef();
    safeRelease(g.declaration);
    g.declaration = it->second;
    // The FVF code is remembered next to the declaration. SetVertexDeclaration sets it back to 0.
    g.fvf = fvf;
    return S_OK;
}

HRESULT Device::SetVertexDeclaration(VertexDeclaration* declaration) {
    Gfx& g = gfx();
    if (declaration) declaration->AddRef();
    safeRelease(g.declaration);
    g.declaration = declaration;
    g.fvf = 0;
    return S_OK;
}

HRESULT Device::SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t offset,
                                std::uint32_t stride) {
    if (stream >= kMaxStreams) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    if (buffer) buffer->AddRef();
    safeRelease(g.streams[stream]);
    g.streams[stream] = buffer;
    // Offset and stride are used at the next draw. A stride of 0 means the declaration's own
    // stride.
    g.streamOffsets[stream] = offset;
    g.streamStrides[stream] = stride;
    return S_OK;
}

HRESULT Device::SetIndices(IndexBuffer* indices) {
    Gfx& g = gfx();
    if (indices) indices->AddRef();
    safeRelease(g.indices);
    g.indices = indices;
    return S_OK;
}

HRESULT Device::DrawPrimitive(PrimitiveType type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    return gfx().draw("DrawPrimitive", type, primitiveCount, false, 0, startVertex, nullptr, 0, 0, nullptr, 0,
                      0);
}

// The minimum index and the vertex count are not used. The index range check works from startIndex
// and the primitive count alone.
HRESULT Device::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t,
                                     std::uint32_t, std::uint32_t startIndex, std::uint32_t primitiveCount) {
    return gfx().draw("DrawIndexedPrimitive", type, primitiveCount, true, baseVertex, startIndex, nullptr, 0,
                      0, nullptr, 0, 0);
}

HRESULT Device::DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                std::uint32_t stride) {
    if (!vertices || stride == 0) return D3DERR_INVALIDCALL;
    // The copy size is vertices times stride. For example, 2 triangle-list primitives at stride 24
    // copy 6 * 24 = 144 bytes. An unknown type gives 0 bytes, and draw refuses it.
    const std::uint64_t bytes = vertexCountOf(type, primitiveCount) * stride;
    if (bytes > 0x7fffffffu) return D3DERR_INVALIDCALL;
    const HRESULT hr = gfx().draw("DrawPrimitiveUP", type, primitiveCount, false, 0, 0, vertices, stride,
                                  unsigned(bytes), nullptr, 0, 0);
    SetStreamSource(0, nullptr, 0, 0); // as D3D does after a draw from memory
    return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t, std::uint32_t numVertices,
                                       std::uint32_t primitiveCount, const void* indexData,
                                       Format indexFormat, const void* vertices, std::uint32_t stride) {
    if (!vertices || !indexData || stride == 0) return D3DERR_INVALIDCALL;
    // Index bytes follow from the primitive count, and vertex bytes from numVertices times stride.
    // Both must stay within a GLsizeiptr-safe 31 bits. The minimum index is not used.
    const std::uint64_t indexBytes =
        vertexCountOf(type, primitiveCount) * (indexFormat == FMT_INDEX32 ? 4 : 2);
    const std::uint64_t vertexBytes = std::uint64_t(numVertices) * stride;
    if (indexBytes > 0x7fffffffu || vertexBytes > 0x7fffffffu) return D3DERR_INVALIDCALL;
    const HRESULT hr =
        gfx().draw("DrawIndexedPrimitiveUP", type, primitiveCount, true, 0, 0, vertices, stride,
                   unsigned(vertexBytes), indexData, indexFormat, unsigned(indexBytes));
    // As with DrawPrimitiveUP, stream 0 and the index buffer are cleared after a draw from memory.
    SetStreamSource(0, nullptr, 0, 0);
    SetIndices(nullptr);
    return hr;
}

} // namespace plat::gfx
