// The game's text renderer: the CP1251 characters 32..255 of a font face rasterised once into an alpha
// texture, strings drawn as pre-transformed quads from one dynamic buffer, measured and shortened to fit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/engine/cD3Dobject.h"
#include "platform/base/Result.h"

namespace plat::gfx {
class Device;
class Texture;
class VertexBuffer;
class StateBlock;
} // namespace plat::gfx
namespace plat::font {
class GlyphRasterizer;
}

// One character's cell in the glyph texture: texture coordinates and the same cell in pixels.
struct fontGlyph {
    float tu1, tv1, tu2, tv2;
    float width, height;
};

// Style flags of the constructor.
constexpr std::uint32_t fontBold = 0x1;
constexpr std::uint32_t fontItalic = 0x2;
constexpr std::uint32_t fontDepthTest = 0x4;

// Flags of gameD3Dfont::DrawText.
constexpr std::uint32_t fontCentreX = 0x0008;
constexpr std::uint32_t fontCentreY = 0x0010;
constexpr std::uint32_t fontRight = 0x0020;
constexpr std::uint32_t fontViewportX = 0x0080;
constexpr std::uint32_t fontViewportY = 0x0100;
constexpr std::uint32_t fontFiltered = 0x0400;
constexpr std::uint32_t fontShadow = 0x0800;
constexpr std::uint32_t fontBackShadow = 0x1000;
constexpr std::uint32_t fontRaised = 0x2000;
constexpr std::uint32_t fontSunken = 0x4000;

// A text as a font put it on the screen: its box in pixels (the extent the font measures for it).
struct drawnTextBox {
    float left = 0, top = 0, right = 0, bottom = 0;
    std::uint32_t colour = 0;
    std::string text;
};

class gameD3Dfont : public cD3Dobject {
  public:
    // While a list is given, every font appends each text it draws to it (tests look at what a frame
    // shows); null stops it.
    static void recordDrawnTexts(std::vector<drawnTextBox>* list);

    static constexpr int kFirstCode = 32;
    static constexpr int kGlyphCount = 224;
    static constexpr std::uint32_t kVertexBufferBytes = 48000;
    static constexpr std::uint32_t kVertexSize = 28;
    static constexpr int kMaxGlyphsPerDraw = 250;
    static constexpr int kFitBuffer = 260;

    gameD3Dfont(const char* faceName, std::int32_t pointHeight, std::uint32_t styleFlags);
    ~gameD3Dfont() override;
    gameD3Dfont(const gameD3Dfont&) = delete;
    gameD3Dfont& operator=(const gameD3Dfont&) = delete;

    // Builds the glyph texture and records. Called on the font itself (the interface's own slot stays
    // empty). logicalDpi 0 takes the display's logical DPI.
    plat::HRESULT InitD3Dobj(plat::gfx::Device* device, int logicalDpi = 0);
    plat::HRESULT RestoreD3Dobj(plat::gfx::Device* device) override;
    void InvalidateD3Dobj() override;
    void DeleteD3Dobj() override;

    plat::HRESULT DrawText(float x, float y, std::uint32_t colour, const char* text, std::uint32_t flags = 0,
                           std::uint32_t effectColour = 0xFF000000u, float effectOffset = 1.0f);
    float GetTextWidth(const char* text) const;
    void GetTextExtent(const char* text, float& width, float& height) const;
    void FitText(char* text, int bufferSize, float maxWidth, std::int32_t mode) const;

    static std::uint32_t darkenColour(std::uint32_t colour);
    static std::uint32_t lightenColour(std::uint32_t colour);

    const fontGlyph& glyph(unsigned char code) const { return glyphs[code - kFirstCode]; }
    bool hasTexture() const { return glyphTexture != nullptr; }
    const std::string& resolvedFamily() const { return family; }
    // Draw calls the font has made (tests and statistics).
    std::uint32_t drawCallCount() const { return drawCalls; }

    std::string faceName;
    std::int32_t pointHeight = 0;
    std::uint32_t styleFlags = 0;
    plat::gfx::Device* device = nullptr;
    plat::gfx::Texture* glyphTexture = nullptr;
    plat::gfx::VertexBuffer* vertexBuffer = nullptr;
    std::uint32_t textureWidth = 0;
    std::uint32_t textureHeight = 0;
    float textScale = 0;
    float lineHeight = 0;
    fontGlyph glyphs[kGlyphCount] = {};
    std::int32_t spacing = 0;
    float advanceAdjust = 0;
    float spacingF = 0;
    std::unique_ptr<plat::gfx::StateBlock> savedBlock;
    std::unique_ptr<plat::gfx::StateBlock> drawBlock;
    std::uint8_t bold = 0;
    std::uint8_t italic = 0;
    // The largest texture edge to use; 0 is the device's maximum (tests set it to see the font shrink).
    std::uint32_t textureSizeLimit = 0;

  private:
    bool createFont(plat::font::GlyphRasterizer& context, int logicalDpi);
    plat::HRESULT layoutGlyphs(plat::font::GlyphRasterizer& context, bool measureOnly, std::uint8_t* bitmap);
    void drawString(float x, float y, std::uint32_t colour, const char* text);
    int lineCount(const char* text) const;

    std::string family;
    std::uint32_t drawCalls = 0;
};
