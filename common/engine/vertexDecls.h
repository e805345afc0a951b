// The 13 vertex declarations every shader-drawn part takes by name, created and released with the device.
#pragma once

namespace plat::gfx {
class Device;
class VertexDeclaration;
} // namespace plat::gfx

extern plat::gfx::VertexDeclaration* VertexP;
extern plat::gfx::VertexDeclaration* VertexPC;
extern plat::gfx::VertexDeclaration* VertexPN;
extern plat::gfx::VertexDeclaration* VertexPT;
extern plat::gfx::VertexDeclaration* VertexPTT;
extern plat::gfx::VertexDeclaration* VertexPNT;
extern plat::gfx::VertexDeclaration* VertexPCNT;
extern plat::gfx::VertexDeclaration* VertexPTBNT;
extern plat::gfx::VertexDeclaration* VertexPTBNTT;
extern plat::gfx::VertexDeclaration* VertexPTBNTTT;
extern plat::gfx::VertexDeclaration* VertexPTBNTTTT;
extern plat::gfx::VertexDeclaration* VertexBbd;
extern plat::gfx::VertexDeclaration* VertexPCT;

// Creates all 13; a declaration the device refuses stays null and is logged.
void createVertexDecls(plat::gfx::Device* device);
// Releases each that exists and clears it.
void releaseVertexDecls();
