// Constants and small records of the device's resources and states (pools, locks, render and sampler
// states, texture stages, vertex declarations, queries) with the numeric values the game code uses.
#pragma once
#include <bit>
#include <cstdint>

#include "platform/gfx/GfxTypes.h"

namespace plat::gfx {

using DWORD = std::uint32_t;
using D3DCOLOR = std::uint32_t;

// Float-valued states (fog range, depth bias, point size) travel as the bits of the float.
inline std::uint32_t floatBits(float f) { return std::bit_cast<std::uint32_t>(f); }
// Inverse of floatBits: bitsFloat(floatBits(x)) gives x back bit for bit, e.g. 1.0f travels as
// 0x3f800000.
inline float bitsFloat(std::uint32_t u) { return std::bit_cast<float>(u); }

// isCompressed and formatHasAlpha accept this code, and texelFormatOf gives it the same GL format
// as DXT3.
constexpr Format FMT_DXT2 = makeFourCC('D', 'X', 'T', '2');
// texelFormatOf likewise gives this the DXT5 GL format.
constexpr Format FMT_DXT4 = makeFourCC('D', 'X', 'T', '4');

using Pool = std::uint32_t;
// Pools are consecutive values 0 to 3, not bits.
constexpr Pool POOL_DEFAULT = 0;
constexpr Pool POOL_MANAGED = 1;
constexpr Pool POOL_SYSTEMMEM = 2;
constexpr Pool POOL_SCRATCH = 3;

// Usage flags are distinct single bits, so they can be combined with |.
constexpr std::uint32_t USAGE_WRITEONLY = 0x8;
constexpr std::uint32_t USAGE_DYNAMIC = 0x200;
constexpr std::uint32_t USAGE_AUTOGENMIPMAP = 0x400;

constexpr ResourceType RTYPE_CUBETEXTURE = 5;

// Lock flags are distinct single bits; READONLY, NOOVERWRITE and DISCARD can be tested
// independently.
constexpr std::uint32_t LOCK_READONLY = 0x10;
constexpr std::uint32_t LOCK_NOOVERWRITE = 0x1000;
constexpr std::uint32_t LOCK_DISCARD = 0x2000;

// Flexible vertex format bits.
constexpr std::uint32_t FVF_XYZ = 0x002;
// XYZ and XYZRHW are two different position values; the sprite uses XYZRHW with rhw 1 for quads
// already in screen pixels.
constexpr std::uint32_t FVF_XYZRHW = 0x004;
constexpr std::uint32_t FVF_NORMAL = 0x010;
constexpr std::uint32_t FVF_DIFFUSE = 0x040;
constexpr std::uint32_t FVF_SPECULAR = 0x080;
constexpr std::uint32_t FVF_TEX0 = 0x000;
// Texture counts are not single bits: TEX1 and TEX2 are the counts 1 and 2 shifted left by 8, and
// TEX0 means no coordinate sets.
constexpr std::uint32_t FVF_TEX1 = 0x100;
constexpr std::uint32_t FVF_TEX2 = 0x200;
// The count is (fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT: the sprite's 0x004 | 0x040 | 0x100
// = 0x144 gives 0x100 >> 8 = 1, and the mask allows up to 15.
constexpr std::uint32_t FVF_TEXCOUNT_MASK = 0xf00;
constexpr std::uint32_t FVF_TEXCOUNT_SHIFT = 8;

using RenderStateType = std::uint32_t;
// Render state numbers are sparse indices, neither consecutive nor bits.
constexpr RenderStateType RS_ZENABLE = 7;
constexpr RenderStateType RS_FILLMODE = 8;
constexpr RenderStateType RS_SHADEMODE = 9;
constexpr RenderStateType RS_ZWRITEENABLE = 14;
constexpr RenderStateType RS_ALPHATESTENABLE = 15;
constexpr RenderStateType RS_SRCBLEND = 19;
constexpr RenderStateType RS_DESTBLEND = 20;
constexpr RenderStateType RS_CULLMODE = 22;
constexpr RenderStateType RS_ZFUNC = 23;
constexpr RenderStateType RS_ALPHAREF = 24;
constexpr RenderStateType RS_ALPHAFUNC = 25;
constexpr RenderStateType RS_DITHERENABLE = 26;
constexpr RenderStateType RS_ALPHABLENDENABLE = 27;
constexpr RenderStateType RS_FOGENABLE = 28;
constexpr RenderStateType RS_SPECULARENABLE = 29;
constexpr RenderStateType RS_FOGCOLOR = 34;
constexpr RenderStateType RS_FOGTABLEMODE = 35;
constexpr RenderStateType RS_FOGSTART = 36;
constexpr RenderStateType RS_FOGEND = 37;
constexpr RenderStateType RS_FOGDENSITY = 38;
constexpr RenderStateType RS_RANGEFOGENABLE = 48;
constexpr RenderStateType RS_STENCILENABLE = 52;
constexpr RenderStateType RS_TEXTUREFACTOR = 60;
constexpr RenderStateType RS_LIGHTING = 137;
constexpr RenderStateType RS_AMBIENT = 139;
constexpr RenderStateType RS_FOGVERTEXMODE = 140;
constexpr RenderStateType RS_COLORVERTEX = 141;
constexpr RenderStateType RS_NORMALIZENORMALS = 143;
constexpr RenderStateType RS_CLIPPLANEENABLE = 152;
constexpr RenderStateType RS_POINTSIZE = 154;
constexpr RenderStateType RS_MULTISAMPLEANTIALIAS = 161;
constexpr RenderStateType RS_COLORWRITEENABLE = 168;
constexpr RenderStateType RS_BLENDOP = 171;
constexpr RenderStateType RS_SCISSORTESTENABLE = 174;
constexpr RenderStateType RS_SLOPESCALEDEPTHBIAS = 175;
// floatBits(0.0f) is 0, so the sprite's plain 0 for both depth biases is also the float zero.
constexpr RenderStateType RS_DEPTHBIAS = 195;
constexpr RenderStateType RS_SEPARATEALPHABLENDENABLE = 206;
constexpr RenderStateType RS_SRCBLENDALPHA = 207;
constexpr RenderStateType RS_DESTBLENDALPHA = 208;
constexpr RenderStateType RS_BLENDOPALPHA = 209;
// One past the highest number, 209, so an array of RS_COUNT entries can be indexed by any render
// state listed here.
constexpr RenderStateType RS_COUNT = 210;

// Blend factors start at 1, so 0 is not a valid factor.
constexpr std::uint32_t BLEND_ZERO = 1;
constexpr std::uint32_t BLEND_ONE = 2;
constexpr std::uint32_t BLEND_SRCCOLOR = 3;
constexpr std::uint32_t BLEND_INVSRCCOLOR = 4;
constexpr std::uint32_t BLEND_SRCALPHA = 5;
constexpr std::uint32_t BLEND_INVSRCALPHA = 6;
constexpr std::uint32_t BLEND_DESTALPHA = 7;
constexpr std::uint32_t BLEND_INVDESTALPHA = 8;
constexpr std::uint32_t BLEND_DESTCOLOR = 9;
constexpr std::uint32_t BLEND_INVDESTCOLOR = 10;
constexpr std::uint32_t BLEND_SRCALPHASAT = 11;

// Blend operations run 1 to 5; the sprite uses BLENDOP_ADD.
constexpr std::uint32_t BLENDOP_ADD = 1;
constexpr std::uint32_t BLENDOP_SUBTRACT = 2;
constexpr std::uint32_t BLENDOP_REVSUBTRACT = 3;
constexpr std::uint32_t BLENDOP_MIN = 4;
constexpr std::uint32_t BLENDOP_MAX = 5;

// Comparisons run 1 to 8; the sprite's alpha test uses CMP_GREATER with reference 0, so only
// texels with alpha above 0 pass.
constexpr std::uint32_t CMP_NEVER = 1;
constexpr std::uint32_t CMP_LESS = 2;
constexpr std::uint32_t CMP_EQUAL = 3;
constexpr std::uint32_t CMP_LESSEQUAL = 4;
constexpr std::uint32_t CMP_GREATER = 5;
constexpr std::uint32_t CMP_NOTEQUAL = 6;
constexpr std::uint32_t CMP_GREATEREQUAL = 7;
constexpr std::uint32_t CMP_ALWAYS = 8;

// Cull modes start at 1, like the fill modes below.
constexpr std::uint32_t CULL_NONE = 1;
constexpr std::uint32_t CULL_CW = 2;
constexpr std::uint32_t CULL_CCW = 3;
constexpr std::uint32_t FILL_POINT = 1;
constexpr std::uint32_t FILL_WIREFRAME = 2;
constexpr std::uint32_t FILL_SOLID = 3;

using PrimitiveType = std::uint32_t;
// Primitive types run 1 to 6; with PT_TRIANGLELIST each primitive takes 3 vertices, which is how
// Sprite::Flush counts them.
constexpr PrimitiveType PT_POINTLIST = 1;
constexpr PrimitiveType PT_LINELIST = 2;
constexpr PrimitiveType PT_LINESTRIP = 3;
constexpr PrimitiveType PT_TRIANGLELIST = 4;
constexpr PrimitiveType PT_TRIANGLESTRIP = 5;
constexpr PrimitiveType PT_TRIANGLEFAN = 6;

using SamplerStateType = std::uint32_t;
// Sampler state numbers; ADDRESSU, ADDRESSV and ADDRESSW are consecutive, 1 to 3.
constexpr SamplerStateType SAMP_ADDRESSU = 1;
constexpr SamplerStateType SAMP_ADDRESSV = 2;
constexpr SamplerStateType SAMP_ADDRESSW = 3;
constexpr SamplerStateType SAMP_BORDERCOLOR = 4;
constexpr SamplerStateType SAMP_MAGFILTER = 5;
constexpr SamplerStateType SAMP_MINFILTER = 6;
constexpr SamplerStateType SAMP_MIPFILTER = 7;
constexpr SamplerStateType SAMP_MIPMAPLODBIAS = 8;
constexpr SamplerStateType SAMP_MAXMIPLEVEL = 9;
constexpr SamplerStateType SAMP_MAXANISOTROPY = 10;
// Larger than the highest number listed, 10, so it can serve as an array bound for sampler states.
constexpr SamplerStateType SAMP_COUNT = 14;

// Address modes run 1 to 4, while filter values start at 0; TEXF_NONE is what the sprite sets for
// mip filtering.
constexpr std::uint32_t TADDRESS_WRAP = 1;
constexpr std::uint32_t TADDRESS_MIRROR = 2;
constexpr std::uint32_t TADDRESS_CLAMP = 3;
constexpr std::uint32_t TADDRESS_BORDER = 4;
constexpr std::uint32_t TEXF_NONE = 0;
constexpr std::uint32_t TEXF_POINT = 1;
constexpr std::uint32_t TEXF_LINEAR = 2;
constexpr std::uint32_t TEXF_ANISOTROPIC = 3;

using TextureStageStateType = std::uint32_t;
// Stage state numbers, consecutive up to 6 and sparse after.
constexpr TextureStageStateType TSS_COLOROP = 1;
constexpr TextureStageStateType TSS_COLORARG1 = 2;
constexpr TextureStageStateType TSS_COLORARG2 = 3;
constexpr TextureStageStateType TSS_ALPHAOP = 4;
constexpr TextureStageStateType TSS_ALPHAARG1 = 5;
constexpr TextureStageStateType TSS_ALPHAARG2 = 6;
constexpr TextureStageStateType TSS_TEXCOORDINDEX = 11;
// Bounds the second index of the device's per-stage table; StateBlock::Capture checks each entry's
// type against it.
constexpr TextureStageStateType TSS_COUNT = 33;

// The sprite sets TOP_DISABLE for both colour and alpha on stage 1, and TOP_MODULATE on stage 0.
constexpr std::uint32_t TOP_DISABLE = 1;
constexpr std::uint32_t TOP_SELECTARG1 = 2;
constexpr std::uint32_t TOP_SELECTARG2 = 3;
constexpr std::uint32_t TOP_MODULATE = 4;
constexpr std::uint32_t TOP_MODULATE2X = 5;
constexpr std::uint32_t TOP_MODULATE4X = 6;
constexpr std::uint32_t TOP_ADD = 7;
constexpr std::uint32_t TOP_ADDSIGNED = 8;
constexpr std::uint32_t TOP_SUBTRACT = 10;

// Texture stage arguments.
constexpr std::uint32_t TA_DIFFUSE = 0;
// Argument selectors run 0 to 4; the sprite modulates TA_TEXTURE by TA_DIFFUSE, so a texel is
// multiplied by the vertex colour.
constexpr std::uint32_t TA_CURRENT = 1;
constexpr std::uint32_t TA_TEXTURE = 2;
constexpr std::uint32_t TA_TFACTOR = 3;
constexpr std::uint32_t TA_SPECULAR = 4;

using TransformStateType = std::uint32_t;
// TS_WORLD at 256 sits well apart from the view, projection and TS_TEXTURE0 numbers.
constexpr TransformStateType TS_VIEW = 2;
constexpr TransformStateType TS_PROJECTION = 3;
constexpr TransformStateType TS_TEXTURE0 = 16;
constexpr TransformStateType TS_WORLD = 256;

// Vertex declarations.
constexpr std::uint8_t DECLTYPE_FLOAT1 = 0;
// Element types run 0 to 8 consecutively; DECLTYPE_UNUSED, 17, is the type DECL_END carries.
constexpr std::uint8_t DECLTYPE_FLOAT2 = 1;
constexpr std::uint8_t DECLTYPE_FLOAT3 = 2;
constexpr std::uint8_t DECLTYPE_FLOAT4 = 3;
constexpr std::uint8_t DECLTYPE_D3DCOLOR = 4;
constexpr std::uint8_t DECLTYPE_UBYTE4 = 5;
constexpr std::uint8_t DECLTYPE_SHORT2 = 6;
constexpr std::uint8_t DECLTYPE_SHORT4 = 7;
constexpr std::uint8_t DECLTYPE_UBYTE4N = 8;
constexpr std::uint8_t DECLTYPE_UNUSED = 17;
// The Method value DECL_END carries.
constexpr std::uint8_t DECLMETHOD_DEFAULT = 0;

using DeclUsage = std::uint8_t;
// An element is identified by its Usage code together with its UsageIndex.
constexpr DeclUsage DECLUSAGE_POSITION = 0;
constexpr DeclUsage DECLUSAGE_BLENDWEIGHT = 1;
constexpr DeclUsage DECLUSAGE_BLENDINDICES = 2;
constexpr DeclUsage DECLUSAGE_NORMAL = 3;
constexpr DeclUsage DECLUSAGE_PSIZE = 4;
constexpr DeclUsage DECLUSAGE_TEXCOORD = 5;
constexpr DeclUsage DECLUSAGE_TANGENT = 6;
constexpr DeclUsage DECLUSAGE_BINORMAL = 7;
constexpr DeclUsage DECLUSAGE_POSITIONT = 9;
constexpr DeclUsage DECLUSAGE_COLOR = 10;
constexpr DeclUsage DECLUSAGE_FOG = 11;

// Laid out as two 16-bit fields then four bytes, 8 bytes in all with no padding. A declaration is
// an array of these closed by DECL_END, whose Stream of 0xff and Type of DECLTYPE_UNUSED mark the
// end.
struct VertexElement {
    std::uint16_t Stream;
    std::uint16_t Offset;
    std::uint8_t Type;
    std::uint8_t Method;
    std::uint8_t Usage;
    std::uint8_t UsageIndex;
};

// The terminator of an element list.
constexpr VertexElement DECL_END = {0xff, 0, DECLTYPE_UNUSED, 0, 0, 0};

using QueryType = std::uint32_t;
// Only the event and occlusion query types are named.
constexpr QueryType QUERYTYPE_EVENT = 8;
constexpr QueryType QUERYTYPE_OCCLUSION = 9;
// Issue flags are separate bits: END is 0x1 and BEGIN is 0x2.
constexpr std::uint32_t ISSUE_END = 0x1;
constexpr std::uint32_t ISSUE_BEGIN = 0x2;
constexpr std::uint32_t GETDATA_FLUSH = 0x1;

using CubeFace = std::uint32_t;
// Faces are numbered 0 to 5 in +X, -X, +Y, -Y, +Z, -Z order, so they can index an array of six
// faces.
constexpr CubeFace CUBEMAP_FACE_POSITIVE_X = 0;
constexpr CubeFace CUBEMAP_FACE_NEGATIVE_X = 1;
constexpr CubeFace CUBEMAP_FACE_POSITIVE_Y = 2;
constexpr CubeFace CUBEMAP_FACE_NEGATIVE_Y = 3;
constexpr CubeFace CUBEMAP_FACE_POSITIVE_Z = 4;
constexpr CubeFace CUBEMAP_FACE_NEGATIVE_Z = 5;

// A colour of four floats, r g b a.
struct ColorValue {
    // Four floats, 16 bytes, in r g b a order.
    float r, g, b, a;
};

// The material record of the fixed pipeline: four colours and the specular power.
struct Material9 {
    // 68 bytes: four 16-byte colours, then Power.
    ColorValue Diffuse;
    ColorValue Ambient;
    ColorValue Specular;
    ColorValue Emissive;
    float Power;
};

// A directional light of the fixed pipeline (the only kind the game's fixed drawing uses).
struct Light9 {
    // 60 bytes: three colours, then a three-float direction; it has no position or range field.
    ColorValue Diffuse;
    ColorValue Specular;
    ColorValue Ambient;
    float Direction[3];
};

// Starts with pitch 0 and a null pointer.
struct LockedRect {
    int Pitch = 0;
    void* pBits = nullptr;
};

// Bytes per texel of an uncompressed format; 0 for block-compressed and unknown formats.
unsigned bytesPerTexel(Format f);
// True only for DXT1 through DXT5.
bool isCompressed(Format f);
// True for D16, D24X8, D24S8 and D32 only.
bool isDepthFormat(Format f);
// True for the formats with an A channel and for DXT2 to DXT5; false for DXT1 and the X formats.
bool formatHasAlpha(Format f);
// Bytes of one row of blocks (compressed) or texels, and the number of such rows, for a level of w x h.
unsigned rowPitchOf(Format f, unsigned width);
// Uncompressed formats keep one row per texel row; compressed ones round up to rows of 4-texel
// blocks, so height 5 gives 2.
unsigned rowCountOf(Format f, unsigned height);

} // namespace plat::gfx
