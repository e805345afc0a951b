// The sea. The projected grid arrives with its vertices already on the wave field (heights and sharpened
// crests from the CPU); the shader adds per-pixel detail and light:
//   Water_Height  the blended wave field (four frames on the same Bezier curve as the CPU field) into the
//                 height target: r = height (0..1 for -1..1), g = distance / far plane.
//   Water_Normal  the field's slope in world space from the same four frames, plus wind ripples from the
//                 bump map scrolled downwind, into the normal target (rgb = n * 0.5 + 0.5, a = steepness).
//   Water_Final*  reads both targets at the pixel's screen position. Colour = water body (deep colour,
//                 lit by ambient and diffuse, greener where sunlight passes through crests) blended with
//                 the reflected sky (and ships, with reflections on) by Schlick's Fresnel term; a sun
//                 glitter of two lobes (sharp and broad) in the sun's colour; whitecaps where the field
//                 is high, more of them the stronger the wind, broken up by noise and drawn with the foam
//                 pattern, plus the foam target (wakes and splashes); then haze growing with distance and
//                 the fog range (start, 1 / (end - start)) towards the fog colour at the horizon.
//   Water_Grid    the unit-state view's close-up grid, translucent in the second water colour.
// Conventions: fvSunDirection is the sunlight's direction (from the sun towards the scene); fvSunParams is
// (glow x 500 / I, I x 2000), zero at night; matWVP turns wave-frame vectors into the world.
@common
uniform mat4 matWorld;
uniform mat4 matViewProj;
uniform mat4 matWVP;
uniform mat4 matLightViewProj;
uniform vec3 fvEyePosition;
uniform vec3 fvLightPosition;
uniform vec3 fvSunDirection;
uniform vec2 fvSunParams;
uniform vec3 fvWindDirSpeed;
uniform vec3 fvWaterColor;
uniform vec3 fvWaterColor2;
uniform vec4 fvDiffuse;
uniform vec4 fvAmbient;
uniform vec4 fvSpecular;
uniform float fSpecularPower;
uniform vec3 fvTimeParams;   // sea time, 1 - f, f
uniform vec3 fvBesieKoffs;   // (1 - f)^2, 2 f (1 - f), f^2
uniform float fState;
uniform float fDepth;        // wave height, m
uniform float fDispScale;
uniform vec3 fvZbParams;     // near, far - near, 1 / (far - near)
uniform vec3 fvFogColor;
uniform vec2 fvFogParams;    // fog start, 1 / (end - start)
uniform vec2 fvTexelSize;
uniform bool blWithFoam;
uniform bool blWithRefl;
uniform bool blWithShadow;
uniform sampler2D texHeight;
uniform sampler2D texHeightP;
uniform sampler2D texHeightN;
uniform sampler2D texHeightA;
uniform sampler2D texDisplacement;
uniform sampler2D texSeaFoam;
uniform sampler2D texNoise;
uniform sampler2D texNormal;
uniform sampler2D texDiffuse;
uniform sampler2D texReflection;
uniform sampler2D texFoam;
uniform sampler2D texReflectedSky;
uniform sampler2D texShadow;

// The field at uv, -1..1: frame k+1 to k+2 with the middle control point from the neighbouring slopes.
float waveField(vec2 uv) {
    float f0 = texture(texHeightP, uv).a * 2.0 - 1.0;
    float f1 = texture(texHeight, uv).a * 2.0 - 1.0;
    float f2 = texture(texHeightN, uv).a * 2.0 - 1.0;
    float f3 = texture(texHeightA, uv).a * 2.0 - 1.0;
    float f = fvTimeParams.z;
    float m = 0.5 * ((f1 + (1.0 - f) * (f1 - f0)) + (f2 + f * (f2 - f3)));
    return fvBesieKoffs.x * f1 + fvBesieKoffs.y * m + fvBesieKoffs.z * f2;
}

// Clip position to target texture coordinates (row 0 at the top).
vec2 screenUv(vec4 clip) {
    vec2 p = clip.xy / max(clip.w, 1e-6);
    return vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
}

@vertex vsGrid
in vec3 inPosition;
in vec2 inTexCoord0;
in vec2 inTexCoord1;
out vec3 vWorld;
out vec2 vWave;
out vec2 vWorldTex;
out vec4 vClip;
void main() {
    vWorld = inPosition;
    vWave = inTexCoord0;
    vWorldTex = inTexCoord1;
    vClip = matViewProj * vec4(inPosition, 1.0);
    gl_Position = vClip;
}

@fragment psHeight
in vec3 vWorld;
in vec2 vWave;
in vec2 vWorldTex;
in vec4 vClip;
void main() {
    float h = waveField(vWave);
    float distance = length(vWorld - fvEyePosition);
    fragColor = vec4(clamp(h * 0.5 + 0.5, 0.0, 1.0), clamp(distance / max(fvZbParams.x + fvZbParams.y, 1.0), 0.0, 1.0), 0.0, 1.0);
}

@fragment psNormal
in vec3 vWorld;
in vec2 vWave;
in vec2 vWorldTex;
in vec4 vClip;
void main() {
    // Metres per unit of wave-frame uv: both vary linearly across a triangle, so their derivatives'
    // ratio is the field length.
    float du = length(vec2(dFdx(vWave.x), dFdy(vWave.x))) + length(vec2(dFdx(vWave.y), dFdy(vWave.y)));
    float dw = length(vec2(dFdx(vWorld.x), dFdy(vWorld.x))) + length(vec2(dFdx(vWorld.z), dFdy(vWorld.z)));
    float fieldLength = du > 1e-9 ? dw / du : 1000.0;
    float e = 1.0 / 256.0;
    float ha = waveField(vWave + vec2(e, 0.0)) - waveField(vWave - vec2(e, 0.0));
    float hb = waveField(vWave + vec2(0.0, e)) - waveField(vWave - vec2(0.0, e));
    float metres = 2.0 * e * fieldLength;
    float amp = 0.5 * fDepth;
    vec3 nWave = normalize(vec3(-ha * amp / metres, 1.0, -hb * amp / metres));
    vec3 n = normalize((matWVP * vec4(nWave, 0.0)).xyz);

    // Wind ripples: two layers of the bump map drifting downwind, stronger in a strong wind and faded out
    // with distance, where they would only shimmer.
    // This pass gets the wind turned by 45 degrees; turned back, it is the world's.
    vec2 windWorld = vec2(fvWindDirSpeed.x + fvWindDirSpeed.z, fvWindDirSpeed.z - fvWindDirSpeed.x) * 0.70710677;
    float wind = length(windWorld);
    vec2 windDir = wind > 0.0 ? windWorld / wind : vec2(0.0, 1.0);
    float t = fvTimeParams.x;
    vec2 p = vWorld.xz;
    vec3 r1 = texture(texDisplacement, p / 23.0 - windDir * t * 0.021).xyz * 2.0 - 1.0;
    vec3 r2 = texture(texDisplacement, p / 9.7 - windDir * t * 0.043 + vec2(0.31, 0.17)).xyz * 2.0 - 1.0;
    float distance = length(vWorld - fvEyePosition);
    float ripple = clamp(0.1 + wind * 0.02, 0.1, 0.45) * clamp(1.0 - distance / (3000.0 * fState), 0.15, 1.0);
    vec2 slope = (r1.xy + 0.6 * r2.xy) * ripple;
    n = normalize(n + vec3(slope.x, 0.0, slope.y));
    float steep = clamp(1.0 - n.y, 0.0, 1.0);
    fragColor = vec4(n * 0.5 + 0.5, steep);
}

@fragment psFinal
in vec3 vWorld;
in vec2 vWave;
in vec2 vWorldTex;
in vec4 vClip;

float shadowFactor() {
    if (!blWithShadow) return 1.0;
    vec4 l = matLightViewProj * vec4(vWorld, 1.0);
    if (l.w <= 0.0) return 1.0;
    vec3 p = l.xyz / l.w;
    vec2 uv = vec2(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
    if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return 1.0;
    return texture(texShadow, uv).r + 0.002 >= p.z ? 1.0 : 0.5;
}

vec3 sunColour(float glow) {
    float g = abs(glow - 0.5);
    return vec3(1.0, 0.8 + 0.4 * g, 0.65 + 0.7 * g);
}

void main() {
    vec2 suv = screenUv(vClip);
    vec3 n = texture(texNormal, suv).xyz * 2.0 - 1.0;
    n = dot(n, n) > 0.01 ? normalize(n) : vec3(0.0, 1.0, 0.0);
    float h = texture(texHeight, suv).r * 2.0 - 1.0; // -1..1 of half the wave height
    vec3 toEye = fvEyePosition - vWorld;
    float distance = length(toEye);
    vec3 v = toEye / max(distance, 1e-3);
    vec3 l = dot(fvSunDirection, fvSunDirection) > 0.0 ? -normalize(fvSunDirection) : vec3(0.0, 1.0, 0.0);
    float intensity = fvSunParams.y / 2000.0;           // I, 0 at night
    float glow = fvSunParams.x * fvSunParams.y / 1.0e6; // back to the environment's glow
    float lightLevel = fvDiffuse.r / 0.35;              // 0.9 I + 0.1
    float shadow = shadowFactor();

    // Reflection: the mirrored sky target, shifted by the surface slope less with distance.
    float nv = max(dot(n, v), 0.0);
    float fresnel = 0.02 + 0.98 * pow(1.0 - nv, 5.0);
    vec2 shift = n.xz * clamp(60.0 / distance, 0.004, 0.05);
    vec2 ruv = clamp(suv + shift, vec2(0.001), vec2(0.999));
    vec3 reflected = texture(texReflectedSky, ruv).rgb;
    if (blWithRefl) {
        vec4 ships = texture(texReflection, ruv);
        reflected = mix(reflected, ships.rgb, clamp(ships.a, 0.0, 1.0));
    }

    // The water body: deep colour under ambient and diffuse light, with light through the crests.
    float diffuse = max(dot(n, l), 0.0) * shadow;
    vec3 body = fvWaterColor * (fvAmbient.rgb * 2.2 + fvDiffuse.rgb * diffuse * 1.6);
    float through = clamp(h * 0.8 + 0.2, 0.0, 1.0) * pow(max(dot(v, -l) * 0.5 + 0.5, 0.0), 2.0) * intensity;
    body += fvWaterColor2 * through * 0.9 * lightLevel;
    if (blWithRefl) {
        vec4 under = texture(texDiffuse, clamp(suv - shift * 0.5, vec2(0.001), vec2(0.999)));
        body = mix(body, under.rgb * fvWaterColor2 * 2.0, clamp(under.a, 0.0, 1.0) * 0.6);
    }
    body = max(body, fvWaterColor * 0.12);
    vec3 colour = mix(body, reflected, fresnel);

    // Sun glitter: a sharp lobe for the sparkle and a broad one for the glare path.
    vec3 sunCol = sunColour(glow) * fvSpecular.rgb / 0.8;
    vec3 hv = normalize(l + v);
    float nh = max(dot(n, hv), 0.0);
    float sharpPower = clamp(fvSunParams.x, 50.0, 4000.0);
    float glitter = pow(nh, sharpPower) * 6.0 + pow(nh, 60.0) * 0.35;
    colour += sunCol * glitter * intensity * shadow * (fresnel * 0.5 + 0.5) * step(0.0, l.y);

    // Whitecaps: the stronger the wind, the lower on the wave they start; patchy by noise. The wave maps
    // have a spread of about 0.07, so h / 0.07 is in standard deviations.
    float wind = length(fvWindDirSpeed.xz);
    float windFactor = clamp((wind - 5.0) / 12.0, 0.0, 1.0);
    float threshold = mix(3.2, 0.8, windFactor);
    float patches = texture(texNoise, vWorld.xz / 700.0).r * 0.5 + texture(texNoise, vWorld.xz / 130.0 + 0.37).r * 0.5;
    float steep = texture(texNormal, suv).a;
    float crest = smoothstep(threshold, threshold + 1.0, h / 0.07 + steep * 4.0 + (patches - 0.5) * 3.5);
    vec2 windDir = wind > 0.0 ? fvWindDirSpeed.xz / wind : vec2(0.0, 1.0);
    // The foam texture's v runs downwind, so its streaks lie along the wind as real foam streaks do.
    vec2 alongWind = vec2(dot(vWorld.xz, vec2(windDir.y, -windDir.x)), dot(vWorld.xz, windDir));
    vec2 foamUv = alongWind / 27.0 - vec2(0.0, fvTimeParams.x * 0.01);
    float pattern = texture(texSeaFoam, foamUv).a * (0.4 + texture(texSeaFoam, foamUv * 0.37 + 0.5).a);
    float foam = crest * clamp(pattern * 1.4, 0.0, 1.0) * clamp(1.0 - distance / 9000.0, 0.0, 1.0);
    if (blWithFoam) foam = max(foam, texture(texFoam, suv).a * pattern * 1.5);
    foam = clamp(foam, 0.0, 1.0);
    vec3 foamColour = vec3(0.92, 0.95, 0.97) * (fvAmbient.rgb * 1.4 + fvDiffuse.rgb * (0.6 + 1.4 * diffuse));
    colour = mix(colour, foamColour, foam);

    // Haze with distance, fog within the range, the fog colour at the horizon.
    float fogEnd = fvFogParams.y > 0.0 ? fvFogParams.x + 1.0 / fvFogParams.y : 22224.0;
    float fog = clamp((distance - fvFogParams.x) * fvFogParams.y, 0.0, 1.0);
    float haze = 0.45 * pow(clamp(distance / fogEnd, 0.0, 1.0), 1.3);
    colour = mix(colour, max(fvFogColor, vec3(0.045, 0.06, 0.1)), max(fog, haze));
    fragColor = vec4(colour, 1.0);
}

@vertex vsCloseGrid
in vec3 inPosition;
out vec3 vWorld;
void main() {
    vWorld = inPosition;
    gl_Position = matWVP * vec4(inPosition, 1.0);
}

@fragment psCloseGrid
in vec3 vWorld;
void main() {
    // Brighter on the crests so the shape of the waves reads through the translucent sheet.
    float h = fDepth > 0.0 ? clamp(vWorld.y / fDepth + 0.5, 0.0, 1.0) : 0.5;
    fragColor = vec4(fvDiffuse.rgb * (0.7 + 0.6 * h), fvDiffuse.a);
}

@sampler texHeightP AddressU=Wrap AddressV=Wrap
@sampler texHeight AddressU=Wrap AddressV=Wrap
@sampler texHeightN AddressU=Wrap AddressV=Wrap
@sampler texHeightA AddressU=Wrap AddressV=Wrap
@sampler texDisplacement AddressU=Wrap AddressV=Wrap
@sampler texSeaFoam AddressU=Wrap AddressV=Wrap
@sampler texNoise AddressU=Wrap AddressV=Wrap
@sampler texNormal AddressU=Clamp AddressV=Clamp
@sampler texDiffuse AddressU=Clamp AddressV=Clamp
@sampler texReflection AddressU=Clamp AddressV=Clamp
@sampler texFoam AddressU=Clamp AddressV=Clamp
@sampler texReflectedSky AddressU=Clamp AddressV=Clamp
@sampler texShadow MinFilter=Point MagFilter=Point AddressU=Clamp AddressV=Clamp
@technique Water_Final
@pass p0 vertex=vsGrid fragment=psFinal
@technique Water_Final_Foam
@pass p0 vertex=vsGrid fragment=psFinal
@technique Water_Final_Refl
@pass p0 vertex=vsGrid fragment=psFinal
@technique Water_Final_Min
@pass p0 vertex=vsGrid fragment=psFinal
@technique Water_Height
@pass p0 vertex=vsGrid fragment=psHeight
@technique Water_Normal
@pass p0 vertex=vsGrid fragment=psNormal
@technique Water_Grid
@pass p0 vertex=vsCloseGrid fragment=psCloseGrid
