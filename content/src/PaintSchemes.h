// The navies' paint schemes of the period and the textures painted from them: hull sides with the
// boot-topping at the waterline, upperworks, funnels with their bands, decks, and mount and device
// finishes, each with a normal map and a specular map beside it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

struct PaintScheme {
    const char* name;
    std::uint32_t bottom, boot, hull, upper, funnel, funnelTop, mast, fitting;
    float hullShine; // 0..1: specular strength of the hull paint
};

// Every scheme by name; null for an unknown name.
const PaintScheme* findPaintScheme(const std::string& name);
const std::vector<PaintScheme>& paintSchemes();
// A scheme from a paint variant's own name (Russian or English words), "grey" when nothing matches.
std::string paintSchemeFromVariantName(const std::string& name);

// The texture sets: each writes "<stem>_c<V>.tga" for the given schemes by variant number V and the maps
// "<stem>n.tga" and "<stem>s.tga"; false after printing a message.
struct HullTextureLayout {
    float draught;        // metres below the waterline at the texture's bottom row
    float topHeight;      // metres above the waterline at its top row
    float portholeHeight; // metres above the waterline of the scuttle row; 0 for none
};
bool writeHullTextures(const std::string& folder, const std::string& stem, const HullTextureLayout& layout,
                       const std::vector<std::pair<int, const PaintScheme*>>& variants);
bool writePartTextures(const std::string& folder, const std::string& stem, const char* part,
                       const std::vector<std::pair<int, const PaintScheme*>>& variants);
bool writeDeckTextures(const std::string& folder);

} // namespace content
