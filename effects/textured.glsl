// Textured objects lit by the sun (ship flags): position, normal and one texture coordinate.
@common
uniform mat4 matViewProj;
uniform mat4 matWorld;
uniform vec3 fvSunDirection;   // the sunlight's direction, from the sun toward the scene
uniform vec3 fvEyePosition;
uniform vec4 fvDiffuse;
uniform vec4 fvAmbient;
uniform vec4 fvSpecular;
uniform float fSpecularPower;
uniform vec2 fvFogParams;      // fog start (metres from the eye) and 1 / (end - start)
uniform vec3 fvFogColor;
uniform sampler2D texDiffuse;

@vertex vsTextured
in vec3 inPosition;
in vec3 inNormal;
in vec2 inTexCoord0;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vTex;
void main() {
    vec4 world = matWorld * vec4(inPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(matWorld) * inNormal;
    vTex = inTexCoord0;
    gl_Position = matViewProj * world;
}

@fragment psTexturedPhong
in vec3 vWorld;
in vec3 vNormal;
in vec2 vTex;
void main() {
    vec4 tex = texture(texDiffuse, vTex);
    vec3 l = dot(fvSunDirection, fvSunDirection) > 0.0 ? -normalize(fvSunDirection) : vec3(0.0, 1.0, 0.0);
    vec3 n = normalize(vNormal);
    // Cloth is lit from both sides.
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(fvEyePosition - vWorld);
    float diffuse = max(dot(n, l), 0.0);
    // fSpecularPower is the exponent as given, below 1 too (a broad sheen).
    float rv = max(dot(reflect(-l, n), v), 0.0);
    float specular = diffuse > 0.0 && rv > 0.0 ? pow(rv, max(fSpecularPower, 0.0)) : 0.0;
    vec3 color = tex.rgb * (fvAmbient.rgb + fvDiffuse.rgb * diffuse) + fvSpecular.rgb * specular;
    // Fog: linear from its start, whole at its end.
    float fog = clamp((length(fvEyePosition - vWorld) - fvFogParams.x) * fvFogParams.y, 0.0, 1.0);
    fragColor = vec4(mix(color, fvFogColor, fog), tex.a);
}

@technique Textured_Phong
@pass p0 vertex=vsTextured fragment=psTexturedPhong
