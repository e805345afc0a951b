// The shadow map: casters drawn into an R32F target as their depth seen from the light (0 near, 1 far);
// alpha-tested materials cut their shape out of the map.
@common
uniform mat4 matWorld;
uniform mat4 matViewProj;
uniform sampler2D texDiffuse;

@vertex vsShadow
in vec3 inPosition;
in vec2 inTexCoord0;
out vec2 vTex;
void main() {
    vTex = inTexCoord0;
    gl_Position = matViewProj * (matWorld * vec4(inPosition, 1.0));
}

@fragment psShadow
in vec2 vTex;
void main() {
    // With no texture set the sample is opaque, so plain casters are never cut.
    if (texture(texDiffuse, vTex).a < 0.5) discard;
    fragColor = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0);
}

@sampler texDiffuse AddressU=Wrap AddressV=Wrap
@technique shadow_slice
@pass p0 vertex=vsShadow fragment=psShadow
