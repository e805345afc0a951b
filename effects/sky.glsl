// The sky dome. Its colour is computed from the view direction: a blue gradient from the zenith to a pale
// horizon, warmed towards the sun when it is low, a sun disc with its halo, dark at night; clouds from
// the texture (density in alpha) drift with the wind, cover more of the sky the stronger the wind, and are
// lit by the sun; towards the horizon everything fades into the fog colour, more the shorter the fog range.
// Conventions: fvSunDirection is the sunlight's direction (from the sun towards the scene); fvSunParams is
// (glow x 1000 / I, I x 3000); fState is the light level 0.9 I + 0.1; fvFogParams is (start, 1 / (end - start)).
@common
uniform mat4 matWorld;
uniform mat4 matViewProj;
uniform vec3 fvEyePosition;
uniform vec3 fvSunDirection;
uniform vec2 fvSunParams;
uniform vec2 fvFogParams;
uniform vec3 fvFogColor;
uniform vec3 fvWaterColor;
uniform vec3 fvWind;
uniform float fState;
uniform float fkTime;
uniform float fCloudy;
uniform bool blWithRefl;
uniform sampler2D texDiffuse;

@vertex vsSky
in vec3 inPosition;
in vec3 inNormal;
in vec2 inTexCoord0;
out vec3 vWorld;
out vec2 vTex;
void main() {
    vec4 world = matWorld * vec4(inPosition, 1.0);
    vWorld = world.xyz;
    vTex = inTexCoord0;
    gl_Position = matViewProj * world;
}

@fragment psSky
in vec3 vWorld;
in vec2 vTex;
void main() {
    vec3 dir = vWorld - fvEyePosition;
    dir.y = max(dir.y, 0.0);
    dir = normalize(dir + vec3(0.0, 1e-4, 0.0));
    float elevation = dir.y;
    float intensity = fvSunParams.y / 3000.0;
    float glow = fvSunParams.x * fvSunParams.y / 3.0e6;
    vec3 toSun = dot(fvSunDirection, fvSunDirection) > 0.0 ? -normalize(fvSunDirection) : vec3(0.0, 1.0, 0.0);
    float sunHeight = toSun.y;
    float day = smoothstep(-0.12, 0.25, sunHeight);

    // Clear sky: deep blue overhead, pale at the horizon, warmer towards a low sun. The night keeps a
    // faint blue of its own, so the horizon can still be made out.
    vec3 zenith = vec3(0.16, 0.34, 0.68) * fState;
    vec3 horizon = vec3(0.66, 0.76, 0.86) * fState;
    vec3 sky = mix(horizon, zenith, pow(clamp(elevation, 0.0, 1.0), 0.45)) * day;
    sky = max(sky, mix(vec3(0.045, 0.06, 0.1), vec3(0.02, 0.03, 0.07), elevation));
    float cosSun = dot(dir, toSun);
    float low = 1.0 - smoothstep(0.0, 0.3, abs(sunHeight));
    vec3 warm = vec3(1.0, 0.42, 0.14) * fState * 1.1;
    float warmth = low * (0.25 + 0.75 * pow(max(cosSun, 0.0), 3.0)) * pow(1.0 - elevation, 3.0);
    sky = mix(sky, warm, clamp(warmth, 0.0, 1.0) * step(-0.15, sunHeight));
    vec3 sunCol = vec3(1.0, 0.8 + 0.4 * abs(glow - 0.5), 0.65 + 0.7 * abs(glow - 0.5));
    sky += sunCol * pow(max(cosSun, 0.0), 200.0) * 0.6 * day;

    // Clouds: the stronger the wind, the more cover; drifting downwind.
    float wind = length(fvWind.xz);
    float cover = clamp(0.3 + wind / 25.0 + fCloudy, 0.0, 1.0);
    vec2 drift = vec2(fvWind.x, fvWind.z) * fkTime * 2.0e-5;
    vec4 cloud = texture(texDiffuse, vTex + vec2(drift.x, 0.0));
    float density = smoothstep(0.75 - cover * 0.6, 0.95 - cover * 0.6, cloud.a);
    vec3 cloudLit = cloud.rgb * fState * mix(vec3(1.0), sunCol * vec3(1.0, 0.85, 0.7), low);
    cloudLit += sunCol * pow(max(cosSun, 0.0), 8.0) * 0.35 * day * (1.0 - density * 0.5);
    cloudLit = max(cloudLit, vec3(0.03, 0.035, 0.05));
    float storm = clamp((wind - 8.0) / 12.0, 0.0, 1.0);
    vec3 overcast = mix(vec3(0.6, 0.62, 0.66), vec3(0.4, 0.42, 0.46), storm) * fState;
    sky = mix(sky, max(overcast, vec3(0.03, 0.035, 0.05)), clamp((cover - 0.6) * 1.5, 0.0, 0.85));
    sky = mix(sky, cloudLit * mix(1.0, 0.75, storm), density * 0.92);

    // The disc itself shows through thin cloud only.
    float disc = smoothstep(0.99965, 0.9999, cosSun) * intensity * (1.0 - density);
    if (!blWithRefl) sky += sunCol * disc * 3.0;

    // Haze into the fog colour at the horizon; a short fog range widens the band.
    float fogEnd = fvFogParams.y > 0.0 ? fvFogParams.x + 1.0 / fvFogParams.y : 22224.0;
    float band = mix(0.06, 0.45, clamp(1.0 - fogEnd / 30000.0, 0.0, 1.0));
    float haze = 1.0 - smoothstep(0.0, band, elevation);
    sky = mix(sky, max(fvFogColor, vec3(0.045, 0.06, 0.1)), haze);
    fragColor = vec4(sky, 1.0);
}

@sampler texDiffuse AddressU=Wrap AddressV=Clamp
@technique Sky
@pass p0 vertex=vsSky fragment=psSky
