// Billboards: smoke, flames, flashes, spray, water columns, debris, foam patches and markers.
//
// Every corner carries the billboard's centre (inPosition1), half extents (inNormal), rotation and alpha
// (inColor1.zw), its light class (inColor1.x), its corner (inPosition.xy) with a depth offset (inPosition.z,
// toward the camera in units of the size) and the flags upright / flat / foam / smoke (inColor0). The light
// class picks the sunlight: 0 flames (fSun, white light, the fog range fvFlameFogParams), 1 to 4 the
// components of fvSunClasses in the sun's colour fvDiffuse. The quad is built here:
//  - facing the camera: along the camera's right and up axes (matWorld holds the camera's axes), rolled by
//    the rotation; a sheet anchored at its base (corners not centred, the animated fire) stays upright;
//  - upright: turned about the vertical toward the camera, so water columns stand on the sea;
//  - flat: lying on the water, turned by the rotation.
// Textures are stored with premultiplied alpha and blended One / InvSrcAlpha: a texel whose colour
// exceeds its coverage adds light, so flames and flashes glow while smoke and spray cover what lies
// behind, all in the one far-to-near pass. Fog follows fvFogParams = (start, 1 / (end - start)).
// Where a billboard meets the sea it fades out over the last half metre above the wave troughs
// (fDepth is the wave height), so a water column rises out of the sea rather than being cut by it.
// A puff of smoke larger than kThinFrom thins as its area grows: it spreads the same soot over a wider
// disc, so a trail is dense at the funnel and disperses downwind instead of building a wall from
// thousands of overlapping grown puffs. Flames, flashes and spray keep their strength as they grow.
@common
uniform mat4 matWorld;
uniform mat4 matViewProj;
uniform mat4 matView;
uniform mat4 matProj;
uniform float fAlpha;
uniform vec4 fvScale;
uniform vec4 fvTrans;
uniform vec4 fvRotate;
uniform vec3 fvEyePosition;
uniform float fSun;
uniform vec4 fvDiffuse;
uniform float fDepth;
uniform bool blAsFoam;
uniform bool blHorizontal;
uniform bool blVertical;
uniform bool blBillboard;
uniform bool blWithBump;
uniform vec2 fvFogParams;
uniform vec2 fvFlameFogParams;
uniform vec4 fvSunClasses;
uniform vec3 fvFogColor;
uniform sampler2D texDiffuse;
uniform sampler2D texNormal;
uniform sampler2D texFoam;
uniform sampler2D texWaterHeight;

const float kThinFrom = 8.0;

float fogFactor(vec3 world, vec2 params) {
    return clamp((length(world - fvEyePosition) - params.x) * params.y, 0.0, 1.0);
}

// Fades a billboard where it dips into the sea.
float seaFade(vec3 world) {
    float trough = -0.5 * max(fDepth, 0.0);
    return smoothstep(trough - 0.1, trough + 0.5, world.y);
}

// A layer thinner than kMinCoverage loses nothing of the sky behind it on an 8-bit target (its loss
// rounds away), so hundreds of thin smoke layers would drift the colours: the sky under a dispersed
// plume turns purple. Such a layer of smoke is drawn at kMinCoverage on a random share coverage / kMinCoverage
// of its pixels instead, which lays down the same soot on average.
const float kMinCoverage = 0.03;

// A value in [0, 1) per pixel, from the cell of a fine grid on its own billboard that the pixel falls in:
// the pattern travels with a drifting puff instead of re-rolling every frame, and overlapping layers,
// which meet a pixel in different cells of their own, pick different pixels. The cell, not the point
// itself, is hashed: the hash would turn the last bits of the interpolation into a new pattern.
float pixelNoise(vec2 unit) {
    vec2 cell = floor(unit * 1024.0);
    return fract(sin(dot(cell, vec2(12.9898, 78.233))) * 43758.5453);
}

// The lit, fogged, premultiplied colour of a smoke, spray or flame texel; alpha -1 where the pixel is
// left out.
vec4 shadeLit(vec2 tex, float alpha, vec3 world, float noise, float sun, float flame) {
    vec4 texel = texture(texDiffuse, tex);
    float fade = alpha * seaFade(world);
    vec3 light = flame > 0.5 ? vec3(1.0) : fvDiffuse.rgb;
    vec3 color = texel.rgb * light * max(sun, 0.0) * fade;
    float coverage = texel.a * fade;
    float fog = fogFactor(world, flame > 0.5 ? fvFlameFogParams : fvFogParams);
    vec4 lit = vec4(mix(color, fvFogColor * coverage, fog), coverage);
    // Only what covers: a glowing texel (colour beyond its coverage, a flame's halo) would sparkle.
    bool covers = max(lit.r, max(lit.g, lit.b)) <= coverage;
    if (covers && coverage > 0.0 && coverage < kMinCoverage) {
        if (noise * kMinCoverage >= coverage) return vec4(-1.0);
        lit *= kMinCoverage / coverage;
    }
    return lit;
}

@vertex vsBillboard
in vec3 inPosition;
in vec2 inTexCoord0;
in vec2 inTexCoord1;
in vec4 inColor0;
in vec4 inColor1;
in vec3 inNormal;
in vec3 inPosition1;
out vec2 vTex;
out vec2 vUnit;
out float vAlpha;
out vec3 vWorld;
flat out float vSun;
flat out float vFlame;
void main() {
    vec3 size = inNormal;
    vec2 corner = inPosition.xy;
    float depth = inPosition.z;
    float rotation = inColor1.z;
    vec3 right = (matWorld * vec4(1.0, 0.0, 0.0, 0.0)).xyz;
    vec3 up = (matWorld * vec4(0.0, 1.0, 0.0, 0.0)).xyz;
    vec3 forward = (matWorld * vec4(0.0, 0.0, 1.0, 0.0)).xyz;
    vec3 world;
    if (inColor0.y > 0.5) {
        float c = cos(rotation), s = sin(rotation);
        vec2 r = vec2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
        world = inPosition1 + vec3(r.x * size.x, 0.0, r.y * size.z);
    } else if (inColor0.x > 0.5) {
        vec3 across = vec3(right.x, 0.0, right.z);
        across = dot(across, across) > 1e-8 ? normalize(across) : vec3(1.0, 0.0, 0.0);
        vec3 ahead = vec3(-across.z, 0.0, across.x); // the horizontal view direction
        world = inPosition1 + across * (corner.x * size.x) + vec3(0.0, corner.y * size.y, 0.0) +
                ahead * (depth * size.z);
    } else {
        vec2 r = corner;
        if (abs(abs(corner.y) - 1.0) < 1e-4) {
            float c = cos(rotation), s = sin(rotation);
            r = vec2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);
        }
        world = inPosition1 + right * (r.x * size.x) + up * (r.y * size.y) + forward * (depth * size.z);
    }
    vWorld = world;
    vTex = inTexCoord0;
    vUnit = inTexCoord1;
    float thin = 1.0;
    if (inColor0.w > 0.5) {
        float spread = min(kThinFrom / max(abs(size.x), 1e-3), 1.0);
        thin = spread * spread;
    }
    vAlpha = clamp(inColor1.w, 0.0, 1.0) * thin;
    int lightClass = int(inColor1.x + 0.5);
    vSun = lightClass == 0   ? fSun
           : lightClass == 1 ? fvSunClasses.x
           : lightClass == 2 ? fvSunClasses.y
           : lightClass == 3 ? fvSunClasses.z
                             : fvSunClasses.w;
    vFlame = lightClass == 0 ? 1.0 : 0.0;
    gl_Position = matViewProj * vec4(world, 1.0);
}

@fragment psMain
in vec2 vTex;
in vec2 vUnit;
in float vAlpha;
in vec3 vWorld;
flat in float vSun;
flat in float vFlame;
void main() {
    vec4 lit = shadeLit(vTex, vAlpha, vWorld, pixelNoise(vUnit), vSun, vFlame);
    if (lit.a < 0.0) discard;
    fragColor = lit;
}

@fragment psReflect
in vec2 vTex;
in vec2 vUnit;
in float vAlpha;
in vec3 vWorld;
flat in float vSun;
flat in float vFlame;
void main() {
    // What lies under the water has no reflection.
    if (vWorld.y < 0.0) discard;
    vec4 lit = shadeLit(vTex, vAlpha, vWorld, pixelNoise(vUnit), vSun, vFlame);
    if (lit.a < 0.0) discard;
    fragColor = lit;
}

@fragment psHits
in vec2 vTex;
in vec2 vUnit;
in float vAlpha;
in vec3 vWorld;
flat in float vSun;
flat in float vFlame;
void main() {
    vec4 tex = texture(texDiffuse, vTex);
    fragColor = vec4(tex.rgb * vAlpha * max(vSun, 0.0), tex.a * vAlpha);
}

@fragment psFoam
in vec2 vTex;
in vec2 vUnit;
in float vAlpha;
in vec3 vWorld;
flat in float vSun;
flat in float vFlame;
void main() {
    // The patch's shape from the atlas, broken up by the sea's foam texture tiled in world space.
    float shape = texture(texDiffuse, vTex).a;
    vec3 detail = texture(texFoam, vWorld.xz * 0.0625).rgb;
    float amount = shape * vAlpha * mix(0.55, 1.0, max(detail.r, max(detail.g, detail.b)));
    fragColor = vec4(amount, amount, amount, amount);
}

@fragment psSubheight
in vec2 vTex;
in vec2 vUnit;
in float vAlpha;
in vec3 vWorld;
flat in float vSun;
flat in float vFlame;
void main() {
    float amount = texture(texDiffuse, vTex).a * vAlpha;
    fragColor = vec4(vec3(fDepth * amount), amount);
}

@technique tech_main
@pass p0 vertex=vsBillboard fragment=psMain SrcBlend=One DestBlend=InvSrcAlpha ZWriteEnable=false CullMode=None
@technique tech_reflect
@pass p0 vertex=vsBillboard fragment=psReflect SrcBlend=One DestBlend=InvSrcAlpha ZWriteEnable=false CullMode=None
@technique tech_hits
@pass p0 vertex=vsBillboard fragment=psHits SrcBlend=One DestBlend=InvSrcAlpha ZWriteEnable=false CullMode=None
@technique tech_foam
@pass p0 vertex=vsBillboard fragment=psFoam SrcBlend=One DestBlend=InvSrcAlpha ZWriteEnable=false CullMode=None
@technique tech_subheight
@pass p0 vertex=vsBillboard fragment=psSubheight SrcBlend=One DestBlend=InvSrcAlpha ZWriteEnable=false CullMode=None
@sampler texDiffuse MinFilter=Linear MagFilter=Linear MipFilter=Linear AddressU=Clamp AddressV=Clamp
@sampler texFoam MinFilter=Linear MagFilter=Linear MipFilter=Linear AddressU=Wrap AddressV=Wrap
