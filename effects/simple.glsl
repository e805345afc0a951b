// The mesh effect: lit, textured meshes of the menu screens and the battle scene ("phong"), and the
// stamps drawn into the sea's height targets ("height").
@common
uniform mat4 matWVP;
uniform mat4 matWorld;
uniform mat4 matViewProj;
uniform vec4 fvDiffuse;
uniform vec4 fvAmbient;
uniform vec4 fvSpecular;
uniform float fSpecularPower;
uniform float fAlpha;
uniform float fDepth;
uniform float fState;
uniform vec3 fvEyePosition;
uniform vec3 fvSunDirection;   // the sunlight's direction, from the sun toward the scene
uniform bool blUseBump;
uniform vec3 fvFogColor;
uniform vec2 fvFogParams;      // fog start (metres from the eye) and 1 / (end - start)
uniform sampler2D texDiffuse;
uniform sampler2D texNormal;
uniform sampler2D texWaterHeight;

// Toward the sun.
vec3 sunDirection() {
    return dot(fvSunDirection, fvSunDirection) > 0.0 ? -normalize(fvSunDirection) : vec3(0.0, 0.7071, -0.7071);
}

// How much of the fog colour covers a point at the distance: linear from the fog start, whole at its end.
float fogAmount(float distance) {
    return clamp((distance - fvFogParams.x) * fvFogParams.y, 0.0, 1.0);
}

// The highlight: fSpecularPower is the exponent as given, below 1 too (a broad sheen).
float specularTerm(vec3 n, vec3 l, vec3 v) {
    float rv = max(dot(reflect(-l, n), v), 0.0);
    return rv > 0.0 ? pow(rv, max(fSpecularPower, 0.0)) : 0.0;
}

@vertex vsPhong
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
void main() {
    vec4 world = matWorld * vec4(inPosition, 1.0);
    vWorld = world.xyz;
    vNormal = mat3(matWorld) * inNormal;
    vTangent = mat3(matWorld) * inTangent;
    vBinormal = mat3(matWorld) * inBinormal;
    vTex = inTexCoord0;
    gl_Position = matWVP * vec4(inPosition, 1.0);
}

@fragment psPhong
in vec3 vWorld;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vBinormal;
in vec2 vTex;
void main() {
    vec4 tex = texture(texDiffuse, vTex);
    vec3 n = normalize(vNormal);
    if (blUseBump && dot(vTangent, vTangent) > 0.0 && dot(vBinormal, vBinormal) > 0.0) {
        vec3 t = texture(texNormal, vTex).xyz * 2.0 - 1.0;
        n = normalize(mat3(normalize(vTangent), normalize(vBinormal), n) * t);
    }
    vec3 l = sunDirection();
    vec3 v = normalize(fvEyePosition - vWorld);
    float diffuse = max(dot(n, l), 0.0);
    float specular = diffuse > 0.0 ? specularTerm(n, l, v) : 0.0;
    vec3 color = tex.rgb * (fvAmbient.rgb + fvDiffuse.rgb * diffuse) + fvSpecular.rgb * specular;
    color = mix(color, fvFogColor, fogAmount(length(fvEyePosition - vWorld)));
    fragColor = vec4(color, tex.a * fAlpha);
}

@vertex vsHeight
in vec3 inPosition;
in vec2 inTexCoord0;
out vec2 vTex;
void main() {
    vTex = inTexCoord0;
    gl_Position = matWVP * vec4(inPosition, 1.0);
}

@fragment psHeight
in vec2 vTex;
void main() {
    vec4 tex = texture(texDiffuse, vTex);
    fragColor = vec4(tex.rgb * fAlpha, tex.a);
}

@technique phong
@pass p0 vertex=vsPhong fragment=psPhong
@technique height
@pass p0 vertex=vsHeight fragment=psHeight
