// The device's resource side: creation of resources, the state block, render targets and the draws,
// with built-in programs standing in for the fixed pipeline.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/base/Log.h"
#include "platform/gfx/DeviceCore.h"
#include "platform/gfx/DeviceGfx.h"
#include "platform/gfx/GlInternal.h"

namespace plat::gfx {

namespace {

void identity(float* m) {
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// Row-vector product a x b of two row-major matrices.
void multiply(const float* a, const float* b, float* out) {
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

const char* kFixedVertex = R"(#version 450 core
in vec4 inPosition;
in vec3 inNormal;
in vec4 inColor0;
in vec2 inTexCoord0;
in vec2 inTexCoord1;
uniform int fxPretransformed;
uniform vec4 fxPixelToClip;   // scale x, scale y, offset x, offset y
uniform mat4 fxWorld;
uniform mat4 fxWorldViewProj;
uniform mat4 fxWorldView;
uniform int fxHasColor;
uniform int fxHasNormal;
uniform int fxLighting;
uniform int fxColorVertex;
uniform vec3 fxLightDir;      // direction the light travels, world space
uniform vec4 fxLightDiffuse;
uniform vec4 fxLightAmbient;
uniform int fxLightOn;
uniform vec4 fxMatDiffuse;
uniform vec4 fxMatAmbient;
uniform vec4 fxMatEmissive;
uniform vec4 fxAmbient;
uniform vec4 fxClipPlanes[6]; // world space, as the fixed pipeline takes them
uniform int fxClipMask;
out float gl_ClipDistance[6];
out vec4 vColor;
out vec2 vTex0;
out vec2 vTex1;
out float vViewZ;
void main() {
    vec4 color = fxHasColor != 0 ? inColor0 : vec4(1.0);
    if (fxPretransformed != 0) {
        float w = inPosition.w != 0.0 ? 1.0 / inPosition.w : 1.0;
        vec2 xy = inPosition.xy * fxPixelToClip.xy + fxPixelToClip.zw;
        gl_Position = vec4(xy * w, inPosition.z * w, w);
        for (int i = 0; i < 6; ++i) gl_ClipDistance[i] = 1.0;
        vViewZ = 0.0;
    } else {
        vec4 p = vec4(inPosition.xyz, 1.0);
        gl_Position = fxWorldViewProj * p;
        vec4 wp = fxWorld * p;
        for (int i = 0; i < 6; ++i)
            gl_ClipDistance[i] = ((fxClipMask >> i) & 1) != 0 ? dot(wp, fxClipPlanes[i]) : 1.0;
        vViewZ = (fxWorldView * p).z;
        if (fxLighting != 0) {
            vec4 diffuseSource = (fxColorVertex != 0 && fxHasColor != 0) ? color : fxMatDiffuse;
            vec3 n = fxHasNormal != 0 ? normalize(mat3(fxWorld) * inNormal) : vec3(0.0);
            float d = fxLightOn != 0 ? max(dot(n, -fxLightDir), 0.0) : 0.0;
            vec3 lit = fxMatEmissive.rgb + fxMatAmbient.rgb * (fxAmbient.rgb + (fxLightOn != 0 ? fxLightAmbient.rgb : vec3(0.0)))
                     + diffuseSource.rgb * fxLightDiffuse.rgb * d;
            color = vec4(clamp(lit, 0.0, 1.0), diffuseSource.a);
        }
    }
    vColor = color;
    vTex0 = inTexCoord0;
    vTex1 = inTexCoord1;
}
)";

// Two texture stages of the fixed pipeline, chosen by uniforms: op, arg1, arg2 for colour and alpha.
const char* kFixedFragment = R"(#version 450 core
in vec4 vColor;
in vec2 vTex0;
in vec2 vTex1;
in float vViewZ;
layout(location = 0) out vec4 fragColor;
uniform sampler2D fxTexture0;
uniform sampler2D fxTexture1;
uniform ivec3 fxColorStage[2];
uniform ivec3 fxAlphaStage[2];
uniform int fxHasTexture[2];
uniform int fxTexCoordIndex[2];
uniform vec4 fxTextureFactor;
uniform int fxFog;
uniform vec3 fxFogColor;
uniform vec2 fxFogRange;
uniform int fxAlphaTest;
uniform int fxAlphaRef;
uniform int fxAlphaFunc;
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
    for (int s = 0; s < 2; ++s) {
        if (fxColorStage[s].x <= 1) break;
        vec2 uv = fxTexCoordIndex[s] == 1 ? vTex1 : vTex0;
        vec4 tex = fxHasTexture[s] != 0 ? (s == 0 ? texture(fxTexture0, uv) : texture(fxTexture1, uv)) : vec4(1.0);
        vec3 rgb = op(fxColorStage[s].x, arg(fxColorStage[s].y, current, tex), arg(fxColorStage[s].z, current, tex)).rgb;
        float a = current.a;
        if (fxAlphaStage[s].x > 1)
            a = op(fxAlphaStage[s].x, arg(fxAlphaStage[s].y, current, tex), arg(fxAlphaStage[s].z, current, tex)).a;
        current = vec4(rgb, a);
    }
    if (fxFog != 0) {
        float f = clamp((fxFogRange.y - vViewZ) / max(fxFogRange.y - fxFogRange.x, 1e-6), 0.0, 1.0);
        current.rgb = mix(fxFogColor, current.rgb, f);
    }
    fragColor = current;
    if (fxAlphaTest != 0) {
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
}
)";

unsigned compileShader(GLenum kind, const char* source) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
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

unsigned vertexCountOf(PrimitiveType type, unsigned primitives) {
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

} // namespace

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
    epoch = gl::beginEpoch();
    setDefaults();
    backBufferSurface = Surface::backBuffer(d->GetPresentParameters().backBufferWidth,
                                            d->GetPresentParameters().backBufferHeight,
                                            d->GetPresentParameters().backBufferFormat);
    Surface::createDepthStencil(std::max(1u, d->GetPresentParameters().backBufferWidth),
                                std::max(1u, d->GetPresentParameters().backBufferHeight),
                                d->GetPresentParameters().autoDepthStencilFormat
                                    ? d->GetPresentParameters().autoDepthStencilFormat
                                    : FMT_D24S8,
                                &autoDepth);
    renderTargets[0] = backBufferSurface;
    backBufferSurface->AddRef();
    depthSurface = autoDepth;
    if (depthSurface) depthSurface->AddRef();
}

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

void Device::Gfx::setDefaults() {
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

void Device::Gfx::applySampler(unsigned unit, BaseTexture* texture, const std::uint32_t* s) {
    const unsigned name = texture->glName();
    if (!name) return;
    const bool mips = texture->GetLevelCount() > 1;
    const bool linearMin = s[SAMP_MINFILTER] >= TEXF_LINEAR;
    GLenum minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (mips && s[SAMP_MIPFILTER] == TEXF_POINT)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mips && s[SAMP_MIPFILTER] >= TEXF_LINEAR)
        minFilter = linearMin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glTextureParameteri(name, GL_TEXTURE_MAG_FILTER,
                        s[SAMP_MAGFILTER] >= TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
    glTextureParameteri(name, GL_TEXTURE_WRAP_S, GLint(glAddressOf(s[SAMP_ADDRESSU])));
    glTextureParameteri(name, GL_TEXTURE_WRAP_T, GLint(glAddressOf(s[SAMP_ADDRESSV])));
    glTextureParameteri(name, GL_TEXTURE_WRAP_R, GLint(glAddressOf(s[SAMP_ADDRESSW])));
    const std::uint32_t b = s[SAMP_BORDERCOLOR];
    const float border[4] = {float((b >> 16) & 0xff) / 255.0f, float((b >> 8) & 0xff) / 255.0f,
                             float(b & 0xff) / 255.0f, float(b >> 24) / 255.0f};
    glTextureParameterfv(name, GL_TEXTURE_BORDER_COLOR, border);
    (void)unit;
}

void Device::Gfx::applyStates() {
    if (rs[RS_ZENABLE])
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthFunc(glCompareOf(rs[RS_ZFUNC]));
    glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (rs[RS_ALPHABLENDENABLE])
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    if (rs[RS_SEPARATEALPHABLENDENABLE]) {
        glBlendFuncSeparate(glBlendOf(rs[RS_SRCBLEND]), glBlendOf(rs[RS_DESTBLEND]),
                            glBlendOf(rs[RS_SRCBLENDALPHA]), glBlendOf(rs[RS_DESTBLENDALPHA]));
        glBlendEquationSeparate(glBlendOpOf(rs[RS_BLENDOP]), glBlendOpOf(rs[RS_BLENDOPALPHA]));
    } else {
        glBlendFunc(glBlendOf(rs[RS_SRCBLEND]), glBlendOf(rs[RS_DESTBLEND]));
        glBlendEquation(glBlendOpOf(rs[RS_BLENDOP]));
    }
    // The device counts clockwise triangles as front faces (set up with the conventions).
    switch (rs[RS_CULLMODE]) {
    case CULL_NONE:
        glDisable(GL_CULL_FACE);
        break;
    case CULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
    default:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    }
    glPolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE
                                     : rs[RS_FILLMODE] == FILL_POINT   ? GL_POINT
                                                                       : GL_FILL);
    const std::uint32_t cw = rs[RS_COLORWRITEENABLE];
    glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);
    for (unsigned i = 0; i < kMaxClipPlanes; ++i) {
        if (rs[RS_CLIPPLANEENABLE] & (1u << i))
            glEnable(GL_CLIP_DISTANCE0 + i);
        else
            glDisable(GL_CLIP_DISTANCE0 + i);
    }
    const float bias = bitsFloat(rs[RS_DEPTHBIAS]), slope = bitsFloat(rs[RS_SLOPESCALEDEPTHBIAS]);
    if (bias != 0.0f || slope != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        // D3D's bias is in depth units of 0..1; GL's in units of the smallest resolvable difference.
        glPolygonOffset(slope, bias * 16777215.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

bool Device::Gfx::bindTarget() {
    Surface* rt = renderTargets[0];
    Device::Core& core = device->core();
    const bool backBuffer = !rt || rt->kind() == Surface::Kind::BackBuffer;
    if (backBuffer && depthSurface == autoDepth) {
        glBindFramebuffer(GL_FRAMEBUFFER, core.framebuffer);
        return true;
    }
    if (!targetFramebuffer) glCreateFramebuffers(1, &targetFramebuffer);
    if (backBuffer) {
        glNamedFramebufferRenderbuffer(targetFramebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                       core.colorBuffer);
    } else {
        BaseTexture* t = rt->texture();
        const unsigned name = t ? t->glName() : 0;
        if (!name) return false;
        if (t->isCube())
            glNamedFramebufferTextureLayer(targetFramebuffer, GL_COLOR_ATTACHMENT0, name, GLint(rt->level()),
                                           GLint(rt->face()));
        else
            glNamedFramebufferTexture(targetFramebuffer, GL_COLOR_ATTACHMENT0, name, GLint(rt->level()));
    }
    glNamedFramebufferTexture(targetFramebuffer, GL_DEPTH_ATTACHMENT, 0, 0);
    glNamedFramebufferTexture(targetFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, 0, 0);
    glNamedFramebufferRenderbuffer(targetFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    if (depthSurface == autoDepth) {
        if (core.depthBuffer)
            glNamedFramebufferRenderbuffer(targetFramebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                           core.depthBuffer);
    } else if (depthSurface) {
        const GLenum point =
            depthSurface->format() == FMT_D24S8 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        glNamedFramebufferTexture(targetFramebuffer, point, depthSurface->glDepthName(), 0);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, targetFramebuffer);
    return glCheckNamedFramebufferStatus(targetFramebuffer, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

int Device::Gfx::fixedUniform(const char* name) {
    auto it = fixedUniforms.find(name);
    if (it != fixedUniforms.end()) return it->second;
    const int loc = glGetUniformLocation(fixedProgram, name);
    fixedUniforms[name] = loc;
    return loc;
}

bool Device::Gfx::ensureFixedProgram() {
    if (fixedProgram) return true;
    if (fixedFailed) return false;
    const unsigned vs = compileShader(GL_VERTEX_SHADER, kFixedVertex);
    const unsigned fs = vs ? compileShader(GL_FRAGMENT_SHADER, kFixedFragment) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        fixedFailed = true;
        return false;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    for (int a = 0; a < kAttributeCount; ++a)
        glBindAttribLocation(p, GLuint(a), attributeName(a));
    glLinkProgram(p);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof(log) - 1, nullptr, log);
        plat::logLine("graphics: built-in program does not link: %s", log);
        glDeleteProgram(p);
        fixedFailed = true;
        return false;
    }
    fixedProgram = p;
    fixedUniforms.clear();
    glProgramUniform1i(p, fixedUniform("fxTexture0"), 0);
    glProgramUniform1i(p, fixedUniform("fxTexture1"), 1);
    return true;
}

void Device::Gfx::setFixedUniforms(const VertexDeclaration* decl) {
    const GLuint p = fixedProgram;
    bool hasColor = false, hasNormal = false;
    for (const auto& e : decl->elements()) {
        if (e.Usage == DECLUSAGE_COLOR && e.UsageIndex == 0) hasColor = true;
        if (e.Usage == DECLUSAGE_NORMAL && e.UsageIndex == 0) hasNormal = true;
    }
    const bool pre = decl->isPretransformed();
    glProgramUniform1i(p, fixedUniform("fxPretransformed"), pre ? 1 : 0);
    Viewport vp;
    device->GetViewport(vp);
    const float w = float(std::max(1u, vp.width)), h = float(std::max(1u, vp.height));
    // D3D9 pixel centres: pixel (i, j) sits on the coordinate (i, j); row 0 at the top. Geometry moves a
    // hair up and left so that a pixel centre on an edge goes by D3D's top-left rule whatever GL's
    // tie-break on its flipped rows: in on a left or top edge, out on a right or bottom one.
    constexpr float kTieBreak = 1.0f / 128.0f; // above the rasteriser's subpixel step
    glProgramUniform4f(p, fixedUniform("fxPixelToClip"), 2.0f / w, -2.0f / h,
                       (0.5f - kTieBreak - float(vp.x)) * 2.0f / w - 1.0f,
                       1.0f - (0.5f - kTieBreak - float(vp.y)) * 2.0f / h);
    float wv[16], wvp[16];
    multiply(world, view, wv);
    multiply(wv, projection, wvp);
    glProgramUniformMatrix4fv(p, fixedUniform("fxWorld"), 1, GL_FALSE, world);
    glProgramUniformMatrix4fv(p, fixedUniform("fxWorldView"), 1, GL_FALSE, wv);
    glProgramUniformMatrix4fv(p, fixedUniform("fxWorldViewProj"), 1, GL_FALSE, wvp);
    glProgramUniform1i(p, fixedUniform("fxHasColor"), hasColor ? 1 : 0);
    glProgramUniform1i(p, fixedUniform("fxHasNormal"), hasNormal ? 1 : 0);
    glProgramUniform1i(p, fixedUniform("fxLighting"), (!pre && rs[RS_LIGHTING]) ? 1 : 0);
    glProgramUniform1i(p, fixedUniform("fxColorVertex"), rs[RS_COLORVERTEX] ? 1 : 0);
    const Light9& l = lights[0];
    glProgramUniform1i(p, fixedUniform("fxLightOn"), lightOn[0] ? 1 : 0);
    glProgramUniform3fv(p, fixedUniform("fxLightDir"), 1, l.Direction);
    glProgramUniform4fv(p, fixedUniform("fxLightDiffuse"), 1, &l.Diffuse.r);
    glProgramUniform4fv(p, fixedUniform("fxLightAmbient"), 1, &l.Ambient.r);
    glProgramUniform4fv(p, fixedUniform("fxMatDiffuse"), 1, &material.Diffuse.r);
    glProgramUniform4fv(p, fixedUniform("fxMatAmbient"), 1, &material.Ambient.r);
    glProgramUniform4fv(p, fixedUniform("fxMatEmissive"), 1, &material.Emissive.r);
    const std::uint32_t a = rs[RS_AMBIENT];
    glProgramUniform4f(p, fixedUniform("fxAmbient"), float((a >> 16) & 0xff) / 255.0f,
                       float((a >> 8) & 0xff) / 255.0f, float(a & 0xff) / 255.0f, 1.0f);
    glProgramUniform4fv(p, fixedUniform("fxClipPlanes"), GLsizei(kMaxClipPlanes), &clipPlanes[0][0]);
    glProgramUniform1i(p, fixedUniform("fxClipMask"), GLint(rs[RS_CLIPPLANEENABLE] & 0x3f));
    GLint colorStage[6], alphaStage[6], hasTexture[2], coordIndex[2];
    bool ended = false;
    for (unsigned s = 0; s < 2; ++s) {
        const bool off = ended || tss[s][TSS_COLOROP] == TOP_DISABLE;
        if (off) ended = true;
        colorStage[s * 3] = off ? TOP_DISABLE : GLint(tss[s][TSS_COLOROP]);
        colorStage[s * 3 + 1] = GLint(tss[s][TSS_COLORARG1] & 0xf);
        colorStage[s * 3 + 2] = GLint(tss[s][TSS_COLORARG2] & 0xf);
        alphaStage[s * 3] = GLint(tss[s][TSS_ALPHAOP]);
        alphaStage[s * 3 + 1] = GLint(tss[s][TSS_ALPHAARG1] & 0xf);
        alphaStage[s * 3 + 2] = GLint(tss[s][TSS_ALPHAARG2] & 0xf);
        BaseTexture* t = textures[s];
        const unsigned name = t ? t->prepareForUse() : 0;
        hasTexture[s] = name ? 1 : 0;
        coordIndex[s] = GLint(tss[s][TSS_TEXCOORDINDEX] & 0xffff);
        glBindTextureUnit(s, name);
        if (name) applySampler(s, t, samp[s]);
    }
    glProgramUniform3iv(p, fixedUniform("fxColorStage"), 2, colorStage);
    glProgramUniform3iv(p, fixedUniform("fxAlphaStage"), 2, alphaStage);
    glProgramUniform1iv(p, fixedUniform("fxHasTexture"), 2, hasTexture);
    glProgramUniform1iv(p, fixedUniform("fxTexCoordIndex"), 2, coordIndex);
    const std::uint32_t tf = rs[RS_TEXTUREFACTOR];
    glProgramUniform4f(p, fixedUniform("fxTextureFactor"), float((tf >> 16) & 0xff) / 255.0f,
                       float((tf >> 8) & 0xff) / 255.0f, float(tf & 0xff) / 255.0f, float(tf >> 24) / 255.0f);
    glProgramUniform1i(p, fixedUniform("fxFog"), (!pre && rs[RS_FOGENABLE]) ? 1 : 0);
    const std::uint32_t fc = rs[RS_FOGCOLOR];
    glProgramUniform3f(p, fixedUniform("fxFogColor"), float((fc >> 16) & 0xff) / 255.0f,
                       float((fc >> 8) & 0xff) / 255.0f, float(fc & 0xff) / 255.0f);
    glProgramUniform2f(p, fixedUniform("fxFogRange"), bitsFloat(rs[RS_FOGSTART]), bitsFloat(rs[RS_FOGEND]));
    glProgramUniform1i(p, fixedUniform("fxAlphaTest"), rs[RS_ALPHATESTENABLE] ? 1 : 0);
    glProgramUniform1i(p, fixedUniform("fxAlphaRef"), GLint(rs[RS_ALPHAREF] & 0xff));
    glProgramUniform1i(p, fixedUniform("fxAlphaFunc"), GLint(rs[RS_ALPHAFUNC]));
}

bool Device::Gfx::bindVertexInput(const VertexDeclaration* decl, int baseVertex, unsigned upBuffer,
                                  unsigned upStride, unsigned vertexEnd) {
    for (int a = 0; a < kAttributeCount; ++a)
        glDisableVertexArrayAttrib(vao, GLuint(a));
    bool used[kMaxStreams] = {};
    for (const auto& e : decl->elements()) {
        const int loc = attributeLocation(DeclUsage(e.Usage), e.UsageIndex);
        if (loc < 0 || e.Stream >= kMaxStreams) continue;
        used[e.Stream] = true;
        glEnableVertexArrayAttrib(vao, GLuint(loc));
        switch (e.Type) {
        case DECLTYPE_FLOAT1:
        case DECLTYPE_FLOAT2:
        case DECLTYPE_FLOAT3:
        case DECLTYPE_FLOAT4:
            glVertexArrayAttribFormat(vao, GLuint(loc), e.Type + 1, GL_FLOAT, GL_FALSE, e.Offset);
            break;
        case DECLTYPE_D3DCOLOR:
            glVertexArrayAttribFormat(vao, GLuint(loc), GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, e.Offset);
            break;
        case DECLTYPE_UBYTE4:
            glVertexArrayAttribFormat(vao, GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_FALSE, e.Offset);
            break;
        case DECLTYPE_UBYTE4N:
            glVertexArrayAttribFormat(vao, GLuint(loc), 4, GL_UNSIGNED_BYTE, GL_TRUE, e.Offset);
            break;
        case DECLTYPE_SHORT2:
            glVertexArrayAttribFormat(vao, GLuint(loc), 2, GL_SHORT, GL_FALSE, e.Offset);
            break;
        case DECLTYPE_SHORT4:
            glVertexArrayAttribFormat(vao, GLuint(loc), 4, GL_SHORT, GL_FALSE, e.Offset);
            break;
        default:
            break;
        }
        glVertexArrayAttribBinding(vao, GLuint(loc), e.Stream);
    }
    for (unsigned s = 0; s < kMaxStreams; ++s) {
        if (!used[s]) continue;
        if (upBuffer) {
            glVertexArrayVertexBuffer(vao, s, upBuffer, 0, GLsizei(upStride));
            continue;
        }
        if (!streams[s]) return false;
        const unsigned name = streams[s]->prepareForUse();
        if (!name) return false;
        const unsigned stride = streamStrides[s] ? streamStrides[s] : decl->strideOf(s);
        const long long offset = (long long)streamOffsets[s] + (long long)baseVertex * stride;
        if (offset < 0) return false;
        // A draw never reads past the end of its buffer.
        if (vertexEnd > 0 && offset + (long long)(vertexEnd - 1) * stride + decl->strideOf(s) >
                                 (long long)streams[s]->GetSize())
            return false;
        glVertexArrayVertexBuffer(vao, s, name, GLintptr(offset), GLsizei(stride));
    }
    return true;
}

HRESULT Device::Gfx::draw(PrimitiveType type, unsigned primitives, bool indexed, int baseVertex,
                          unsigned start, const void* upVertices, unsigned upStride, unsigned upVertexBytes,
                          const void* upIndices, Format upIndexFormat, unsigned upIndexBytes) {
    if (!device->IsDeviceThread()) return D3DERR_INVALIDCALL;
    const unsigned vertices = vertexCountOf(type, primitives);
    if (vertices == 0) return D3DERR_INVALIDCALL;
    gl::drainDeletions();
    const VertexDeclaration* decl = declaration;
    if (!decl) return D3DERR_INVALIDCALL;
    if (!vao) glCreateVertexArrays(1, &vao);
    GLuint program = 0;
    if (activeEffect) {
        program = activeEffect->program;
        if (!program) return E_FAIL;
    } else {
        if (!ensureFixedProgram()) return E_FAIL;
        program = fixedProgram;
    }
    if (!bindTarget()) return D3DERR_INVALIDCALL;
    unsigned upBuffer = 0;
    if (upVertices) {
        if (!upVertexBuffer) glCreateBuffers(1, &upVertexBuffer);
        glNamedBufferData(upVertexBuffer, GLsizeiptr(upVertexBytes), upVertices, GL_STREAM_DRAW);
        upBuffer = upVertexBuffer;
    }
    if (!bindVertexInput(decl, indexed && !upIndices ? 0 : baseVertex, upBuffer, upStride,
                         indexed ? 0 : start + vertices))
        return D3DERR_INVALIDCALL;
    applyStates();
    glUseProgram(program);
    if (activeEffect) {
        if (activeEffect->clipPlanes >= 0)
            glProgramUniform4fv(program, activeEffect->clipPlanes, GLsizei(kMaxClipPlanes),
                                &clipPlanes[0][0]);
        if (activeEffect->clipMask >= 0)
            glProgramUniform1i(program, activeEffect->clipMask, GLint(rs[RS_CLIPPLANEENABLE] & 0x3f));
        if (activeEffect->alphaTest >= 0)
            glProgramUniform1i(program, activeEffect->alphaTest, rs[RS_ALPHATESTENABLE] ? 1 : 0);
        if (activeEffect->alphaRef >= 0)
            glProgramUniform1i(program, activeEffect->alphaRef, GLint(rs[RS_ALPHAREF] & 0xff));
        if (activeEffect->alphaFunc >= 0)
            glProgramUniform1i(program, activeEffect->alphaFunc, GLint(rs[RS_ALPHAFUNC]));
    } else {
        setFixedUniforms(decl);
    }
    glBindVertexArray(vao);
    const GLenum mode = glModeOf(type);
    if (indexed) {
        GLenum indexType = GL_UNSIGNED_SHORT;
        unsigned indexSize = 2;
        if (upIndices) {
            if (upIndexFormat == FMT_INDEX32) {
                indexType = GL_UNSIGNED_INT;
                indexSize = 4;
            }
            if (!upIndexBuffer) glCreateBuffers(1, &upIndexBuffer);
            glNamedBufferData(upIndexBuffer, GLsizeiptr(upIndexBytes), upIndices, GL_STREAM_DRAW);
            glVertexArrayElementBuffer(vao, upIndexBuffer);
        } else {
            if (!indices) return D3DERR_INVALIDCALL;
            if (indices->GetFormat() == FMT_INDEX32) {
                indexType = GL_UNSIGNED_INT;
                indexSize = 4;
            }
            if ((unsigned long long)(start + vertices) * indexSize > indices->GetSize())
                return D3DERR_INVALIDCALL;
            glVertexArrayElementBuffer(vao, indices->prepareForUse());
        }
        glDrawElementsBaseVertex(mode, GLsizei(vertices), indexType,
                                 reinterpret_cast<const void*>(std::uintptr_t(start) * indexSize),
                                 baseVertex);
    } else {
        glDrawArrays(mode, GLint(start), GLsizei(vertices));
    }
    glBindVertexArray(0);
    for (Surface* rt : renderTargets)
        if (rt && rt->texture()) rt->texture()->markRendered();
    return S_OK;
}

// ---- Device: the resource side ----

Device::Gfx& Device::gfx() {
    if (!gfxState) gfxState = std::make_shared<Gfx>(this);
    return *gfxState;
}

HRESULT Device::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                              std::uint32_t usage, Format format, std::uint32_t pool, Texture** texture) {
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
    if (!IsDeviceThread() || index >= 4 || (index == 0 && !surface)) return D3DERR_INVALIDCALL;
    if (surface && surface->kind() == Surface::Kind::TextureLevel &&
        !(surface->texture() && surface->texture()->isRenderTarget()))
        return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    if (surface) surface->AddRef();
    safeRelease(g.renderTargets[index]);
    g.renderTargets[index] = surface;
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
    return S_OK;
}

HRESULT Device::GetRenderTarget(std::uint32_t index, Surface** surface) {
    if (!surface || index >= 4) return D3DERR_INVALIDCALL;
    *surface = gfx().renderTargets[index];
    if (!*surface) return D3DERR_NOTFOUND;
    (*surface)->AddRef();
    return S_OK;
}

HRESULT Device::SetDepthStencilSurface(Surface* surface) {
    if (!IsDeviceThread()) return D3DERR_INVALIDCALL;
    if (surface && surface->kind() != Surface::Kind::DepthStencil) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    if (surface) surface->AddRef();
    safeRelease(g.depthSurface);
    g.depthSurface = surface;
    g.bindTarget();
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
    if (!device.IsDeviceThread() || !renderTarget || !destination ||
        destination->kind() != Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    if (renderTarget->width() != destination->width() || renderTarget->height() != destination->height() ||
        renderTarget->format() != destination->format())
        return D3DERR_INVALIDCALL;
    GLenum format = 0, type = 0;
    switch (destination->format()) {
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
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fb);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Memory row 0 is the top row in every target of this device.
    glReadPixels(0, 0, GLsizei(renderTarget->width()), GLsizei(renderTarget->height()), format, type, pixels);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    if (renderTarget->kind() != Surface::Kind::BackBuffer) glDeleteFramebuffers(1, &fb);
    return S_OK;
}

} // namespace

HRESULT Device::GetRenderTargetData(Surface* renderTarget, Surface* destination) {
    if (!destination) return D3DERR_INVALIDCALL;
    return readRenderTarget(*this, renderTarget, destination, destination->memory().data());
}

HRESULT Device::BeginRenderTargetData(Surface* renderTarget, Surface* destination) {
    if (!IsDeviceThread() || !destination || destination->kind() != Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    Surface::PendingRead& r = destination->pendingRead;
    if (r.buffer && r.epoch != gl::currentEpoch()) r = {};
    if (r.fence) {
        glDeleteSync(static_cast<GLsync>(r.fence));
        r.fence = nullptr;
    }
    const GLsizeiptr bytes = GLsizeiptr(destination->memory().size());
    if (!r.buffer) {
        glCreateBuffers(1, &r.buffer);
        glNamedBufferData(r.buffer, bytes, nullptr, GL_STREAM_READ);
        r.epoch = gl::currentEpoch();
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, r.buffer);
    const HRESULT hr = readRenderTarget(*this, renderTarget, destination, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (FAILED(hr)) return hr;
    r.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return S_OK;
}

HRESULT Device::PollRenderTargetData(Surface* destination) {
    if (!IsDeviceThread() || !destination || destination->kind() != Surface::Kind::Offscreen)
        return D3DERR_INVALIDCALL;
    Surface::PendingRead& r = destination->pendingRead;
    if (!r.fence || r.epoch != gl::currentEpoch()) return D3DERR_INVALIDCALL;
    const GLenum state = glClientWaitSync(static_cast<GLsync>(r.fence), 0, 0);
    if (state == GL_TIMEOUT_EXPIRED) return S_FALSE;
    glDeleteSync(static_cast<GLsync>(r.fence));
    r.fence = nullptr;
    if (state == GL_WAIT_FAILED) return E_FAIL;
    glGetNamedBufferSubData(r.buffer, 0, GLsizeiptr(destination->memory().size()),
                            destination->memory().data());
    return S_OK;
}

HRESULT Device::SetRenderState(std::uint32_t state, std::uint32_t value) {
    if (state >= RS_COUNT) return D3DERR_INVALIDCALL;
    Gfx& g = gfx();
    ++g.renderStateCalls;
    g.rs[state] = value;
    return S_OK;
}

HRESULT Device::GetRenderState(std::uint32_t state, std::uint32_t* value) {
    if (state >= RS_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = gfx().rs[state];
    return S_OK;
}

std::uint64_t Device::RenderStateCallCount() {
    return gfx().renderStateCalls;
}

void Device::ResetStates() {
    Gfx& g = gfx();
    g.setDefaults();
    for (auto*& t : g.textures)
        safeRelease(t);
}

HRESULT Device::SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) {
    if (sampler >= kMaxSamplers || type >= SAMP_COUNT) return D3DERR_INVALIDCALL;
    gfx().samp[sampler][type] = value;
    return S_OK;
}

HRESULT Device::GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t* value) {
    if (sampler >= kMaxSamplers || type >= SAMP_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = gfx().samp[sampler][type];
    return S_OK;
}

HRESULT Device::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (stage >= kMaxStages || type >= TSS_COUNT) return D3DERR_INVALIDCALL;
    gfx().tss[stage][type] = value;
    return S_OK;
}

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
    float* target = state == TS_WORLD        ? g.world
                    : state == TS_VIEW       ? g.view
                    : state == TS_PROJECTION ? g.projection
                                             : nullptr;
    if (!target) return D3DERR_INVALIDCALL;
    std::copy(matrix, matrix + 16, target);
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
    return S_OK;
}

HRESULT Device::SetLight(std::uint32_t index, const Light9* light) {
    if (!light || index >= 8) return D3DERR_INVALIDCALL;
    gfx().lights[index] = *light;
    return S_OK;
}

HRESULT Device::LightEnable(std::uint32_t index, bool enable) {
    if (index >= 8) return D3DERR_INVALIDCALL;
    gfx().lightOn[index] = enable;
    return S_OK;
}

HRESULT Device::SetClipPlane(std::uint32_t index, const float* plane) {
    if (!plane || index >= kMaxClipPlanes) return D3DERR_INVALIDCALL;
    std::copy(plane, plane + 4, gfx().clipPlanes[index]);
    return S_OK;
}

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
    return gfx().draw(type, primitiveCount, false, 0, startVertex, nullptr, 0, 0, nullptr, 0, 0);
}

HRESULT Device::DrawIndexedPrimitive(PrimitiveType type, std::int32_t baseVertex, std::uint32_t,
                                     std::uint32_t, std::uint32_t startIndex, std::uint32_t primitiveCount) {
    return gfx().draw(type, primitiveCount, true, baseVertex, startIndex, nullptr, 0, 0, nullptr, 0, 0);
}

HRESULT Device::DrawPrimitiveUP(PrimitiveType type, std::uint32_t primitiveCount, const void* vertices,
                                std::uint32_t stride) {
    if (!vertices || stride == 0) return D3DERR_INVALIDCALL;
    const unsigned n = vertexCountOf(type, primitiveCount);
    const HRESULT hr =
        gfx().draw(type, primitiveCount, false, 0, 0, vertices, stride, n * stride, nullptr, 0, 0);
    SetStreamSource(0, nullptr, 0, 0); // as D3D does after a draw from memory
    return hr;
}

HRESULT Device::DrawIndexedPrimitiveUP(PrimitiveType type, std::uint32_t, std::uint32_t numVertices,
                                       std::uint32_t primitiveCount, const void* indexData,
                                       Format indexFormat, const void* vertices, std::uint32_t stride) {
    if (!vertices || !indexData || stride == 0) return D3DERR_INVALIDCALL;
    const unsigned n = vertexCountOf(type, primitiveCount);
    const unsigned indexBytes = n * (indexFormat == FMT_INDEX32 ? 4 : 2);
    const HRESULT hr = gfx().draw(type, primitiveCount, true, 0, 0, vertices, stride, numVertices * stride,
                                  indexData, indexFormat, indexBytes);
    SetStreamSource(0, nullptr, 0, 0);
    SetIndices(nullptr);
    return hr;
}

} // namespace plat::gfx
