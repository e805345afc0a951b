// Models of the battle scene: normal-mapped, specular, shadowed and fogged; the state views of rooms and
// armour; damage-hole decals; and the reflection and refraction passes of the sea.
@common
uniform mat4 matWorld;
uniform mat4 matWVP;
uniform mat4 matViewProj;
uniform mat4 matView;
uniform mat4 matLightViewProj;
uniform vec4 fvDiffuse;
uniform vec4 fvAmbient;
uniform vec4 fvSpecular;
uniform float fSpecularPower;
uniform float fState;          // state level or armour alpha in the state views
uniform bool blAsState;
uniform bool blUseBump;
uniform bool blUseSpecular;
uniform bool blUseShadow;
uniform bool blMasked;
uniform bool blAsDecal;
uniform float fDecalType;      // 0..3, the kind of damage hole
uniform vec3 fvSunDirection;   // the sunlight's direction, from the sun toward the scene
uniform vec3 fvEyePosition;
uniform vec3 fvEyeDirection;
uniform vec2 fvZbParams;       // near and far of the camera
uniform vec3 fvWaterColor;
uniform float fDepth;
uniform float fWaterViewDepth;
uniform vec2 fvTexelSize;      // of the shadow map
uniform vec4 fvShadowBound;
uniform vec2 fvFogParams;      // fog start (metres from the eye) and 1 / (end - start)
uniform vec3 fvFogColor;
uniform sampler2D texDiffuse;
uniform sampler2D texNormal;
uniform sampler2D texSpecular;
uniform sampler2D texShadow;
uniform sampler2D texWaterHeight;

// Toward the sun.
vec3 sunDirection() {
    return dot(fvSunDirection, fvSunDirection) > 0.0 ? -normalize(fvSunDirection) : vec3(0.0, 0.7071, -0.7071);
}

@vertex vsMesh
in vec3 inPosition;
in vec3 inNormal;
in vec3 inTangent;
in vec3 inBinormal;
in vec2 inTexCoord0;
out vec3 vWorld;
out vec3 vNormal;
out vec3 vTangent;
out vec3 vBinormal;
out vec2 vTex;
out vec4 vLight;
out float vDepth;
void main() {
    vec4 world = matWorld * vec4(inPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(matWorld) * inNormal;
    vTangent = mat3(matWorld) * inTangent;
    vBinormal = mat3(matWorld) * inBinormal;
    vTex = inTexCoord0;
    vLight = matLightViewProj * world;
    gl_Position = matWVP * vec4(inPosition, 1.0);
    vDepth = gl_Position.z;
}

@fragment psMain
in vec3 vWorld;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vBinormal;
in vec2 vTex;
in vec4 vLight;
in float vDepth;

float shadowFactor() {
    // Beyond the shadow map's fitted depth range (its camera-projected far depth) nothing is shadowed.
    if (!blUseShadow || vLight.w == 0.0 || vDepth > fvShadowBound.x) return 1.0;
    vec3 p = vLight.xyz / vLight.w;
    // Light clip space to map texels: x right, y up in clip space, row 0 at the top of the map.
    vec2 uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return 1.0;
    float lit = 0.0;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            lit += texture(texShadow, uv + vec2(x, y) * fvTexelSize).r + 0.002 >= p.z ? 1.0 : 0.0;
    return mix(0.45, 1.0, lit / 9.0);
}

// The tangent frame of a surface without tangents (damage decals) from the screen derivatives of its
// position and texture coordinates.
mat3 derivedTangentFrame(vec3 n) {
    vec3 dp1 = dFdx(vWorld), dp2 = dFdy(vWorld);
    vec2 duv1 = dFdx(vTex), duv2 = dFdy(vTex);
    vec3 dp2perp = cross(dp2, n), dp1perp = cross(n, dp1);
    vec3 t = dp2perp * duv1.x + dp1perp * duv2.x;
    vec3 b = dp2perp * duv1.y + dp1perp * duv2.y;
    float scale = max(dot(t, t), dot(b, b));
    if (scale <= 0.0) return mat3(vec3(0.0), vec3(0.0), n);
    scale = inversesqrt(scale);
    return mat3(t * scale, b * scale, n);
}

vec4 shade() {
    vec4 tex = texture(texDiffuse, vTex);
    // State colours are a schematic and not lit; only the dark variant, which sets no light at all,
    // turns them black.
    if (blAsState) {
        vec3 light = fvDiffuse.rgb + fvAmbient.rgb;
        return vec4(dot(light, light) > 0.0 ? tex.rgb : vec3(0.0), fState * tex.a);
    }
    if (blAsDecal) {
        // A hole's texture spans 0..1 over its diameter; the rest of the cut faces shows nothing.
        if (vTex.x < 0.0 || vTex.x > 1.0 || vTex.y < 0.0 || vTex.y > 1.0) discard;
        // Kinds 3 to 0 run from a scorch to a hole torn through: lighter marks cover less.
        tex.a *= 1.0 - 0.2 * clamp(fDecalType, 0.0, 3.0);
        if (fDecalType > 1.5 && fDecalType < 2.5) tex.rgb *= 0.35; // soot
    }
    if (blMasked && tex.a < 0.33) discard;
    vec3 n = normalize(vNormal);
    bool bump = blUseBump && !(blAsDecal && fDecalType > 1.5 && fDecalType < 2.5);
    if (bump) {
        vec3 t = texture(texNormal, vTex).xyz * 2.0 - 1.0;
        if (dot(vTangent, vTangent) > 0.0 && dot(vBinormal, vBinormal) > 0.0)
            n = normalize(mat3(normalize(vTangent), normalize(vBinormal), n) * t);
        else if (blAsDecal)
            n = normalize(derivedTangentFrame(n) * t);
    }
    vec3 l = sunDirection();
    vec3 v = normalize(fvEyePosition - vWorld);
    float diffuse = max(dot(n, l), 0.0) * shadowFactor();
    // fSpecularPower is the exponent as given, below 1 too (a broad sheen).
    float rv = max(dot(reflect(-l, n), v), 0.0);
    float specular = diffuse > 0.0 && rv > 0.0 ? pow(rv, max(fSpecularPower, 0.0)) : 0.0;
    if (blUseSpecular) specular *= texture(texSpecular, vTex).r;
    vec3 color = tex.rgb * (fvAmbient.rgb + fvDiffuse.rgb * diffuse) + fvSpecular.rgb * specular;
    // Fog: linear from its start, whole at its end.
    float fog = clamp((length(fvEyePosition - vWorld) - fvFogParams.x) * fvFogParams.y, 0.0, 1.0);
    return vec4(mix(color, fvFogColor, fog), tex.a);
}

void main() { fragColor = shade(); }

@fragment psReflect
in vec3 vWorld;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vBinormal;
in vec2 vTex;
in vec4 vLight;
in float vDepth;
void main() {
    // Only what stands above the water is mirrored.
    if (vWorld.y < 0.0) discard;
    vec4 tex = texture(texDiffuse, vTex);
    if (blMasked && tex.a < 0.33) discard;
    float diffuse = max(dot(normalize(vNormal), sunDirection()), 0.0);
    fragColor = vec4(tex.rgb * (fvAmbient.rgb + fvDiffuse.rgb * diffuse), tex.a);
}

@fragment psRefract
in vec3 vWorld;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vBinormal;
in vec2 vTex;
in vec4 vLight;
in float vDepth;
void main() {
    // Only what lies under the water is seen through it, fading into the water's colour with depth.
    if (vWorld.y > 0.0) discard;
    vec4 tex = texture(texDiffuse, vTex);
    float diffuse = max(dot(normalize(vNormal), sunDirection()), 0.0);
    vec3 color = tex.rgb * (fvAmbient.rgb + fvDiffuse.rgb * diffuse);
    float fade = clamp(-vWorld.y / max(fDepth, 0.1), 0.0, 1.0);
    fragColor = vec4(mix(color, fvWaterColor, fade), tex.a);
}

@fragment psState
in vec3 vWorld;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vBinormal;
in vec2 vTex;
in vec4 vLight;
in float vDepth;
void main() {
    vec4 tex = texture(texDiffuse, vTex);
    if (blAsState) {
        fragColor = vec4(tex.rgb, fState * tex.a);
        return;
    }
    float diffuse = max(dot(normalize(vNormal), sunDirection()), 0.0);
    fragColor = vec4(tex.rgb * (fvAmbient.rgb + fvDiffuse.rgb * diffuse), tex.a);
}

@sampler texShadow MinFilter=Point MagFilter=Point AddressU=Clamp AddressV=Clamp
@technique TexturedMain
@pass p0 vertex=vsMesh fragment=psMain
@technique TexturedReflect
@pass p0 vertex=vsMesh fragment=psReflect
@technique TexturedRefract
@pass p0 vertex=vsMesh fragment=psRefract
@technique TexturedState
@pass p0 vertex=vsMesh fragment=psState
