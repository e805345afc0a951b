// Flat screen elements that are not text: textured or coloured pre-transformed quads (backgrounds, panels,
// the loading picture, the fade) and the frame ring, with their vertices in the dynamic buffer pool.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/Result.h"
#include "platform/gfx/ResourceTypes.h"

namespace plat::gfx {
class Device;
class StateBlock;
} // namespace plat::gfx

// A pre-transformed screen vertex (FVF XYZRHW | DIFFUSE | TEX1), 28 bytes.
struct screenVertex {
    float x, y, z, rhw;
    std::uint32_t colour;
    float u, v;
};
static_assert(sizeof(screenVertex) == 28);

struct point2D {
    float x, y;
};

class cGameDX2DbaseElement {
  public:
    static constexpr std::uint32_t kFvf = 0x144;

    cGameDX2DbaseElement();
    virtual ~cGameDX2DbaseElement();
    cGameDX2DbaseElement(const cGameDX2DbaseElement&) = delete;
    cGameDX2DbaseElement& operator=(const cGameDX2DbaseElement&) = delete;

    virtual void Release();
    virtual void InvalidateD3Dobj();
    virtual plat::HRESULT RestoreD3Dobj(plat::gfx::Device* device);
    virtual plat::HRESULT SetTexture(plat::gfx::Device* device, const char* fileName, int folderKind);

    plat::HRESULT SetTextureQuad(plat::gfx::Device* device, const char* fileName, int folderKind);
    plat::HRESULT initQuad(plat::gfx::Device* device, const char* fileName, int folderKind,
                           std::uint32_t vertexCount, std::uint32_t indexCount);
    void SetColourQuad(plat::gfx::Device* device, std::uint32_t colour);
    // Screen rectangles are pixel edges: left .. right covers the pixels left .. right - 1; edges between
    // pixels go to the nearest whole one. Pixel centres sample texel centres, so a texture window as wide
    // as its rectangle lands texel for pixel.
    void SetQuad(float left, float right, float top, float bottom, float uL, float uR, float vT, float vB);
    // The same with a window of an atlas given in texels (atlasWidth x atlasHeight). Along an axis where
    // the window is stretched, its ends are drawn in by half a texel so no neighbouring cell bleeds in.
    void SetAtlasQuad(float left, float right, float top, float bottom, float atlasLeft, float atlasRight,
                      float atlasTop, float atlasBottom, float atlasWidth, float atlasHeight);
    void SetCentredRect(float cx, float cy, float width, float height);
    // Fits the quad to the rectangle; with crop the texture, made for a 1.6 width-to-height picture, is cut
    // to the rectangle's shape instead of stretched.
    void SetRectFit(float x0, float y0, float x1, float y1, bool crop);
    void setFittedQuad(point2D a, point2D b, float z, bool crop);
    void SetAlpha(float alpha);
    void Render(plat::gfx::Device* device, bool blend);
    void RenderMasked(plat::gfx::Device* device, bool blend);
    // Copies the vertices into the pool buffer. False when the buffer stayed busy or could not be locked:
    // the change is then kept pending and sent again at the next draw.
    bool upload();

    bool isReady() const { return ready != 0; }
    bool hasPendingUpload() const { return uploadPending; }

    std::recursive_mutex lock;
    int vbHandle = -1;
    int ibHandle = -1;
    std::vector<screenVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::uint32_t colour = 0xFFFFFFFFu;
    plat::gfx::Material9 material{};
    std::uint32_t fvf = kFvf;
    std::uint32_t vertexSize = 28;
    std::uint32_t vertexCount = 0;
    std::uint32_t indexCount = 0;
    int texture = -1;
    std::uint8_t geometrySet = 0;
    // Set by an atlas window laid texel for pixel: drawn unfiltered.
    std::uint8_t texelExact = 0;
    std::uint8_t invalidated = 1;
    std::uint8_t ready = 0;

  protected:
    void setMaterialFromColour(float power);
    // Writes and sends the four corners of a quad on pixel edges (see SetQuad).
    void writeQuad(float left, float right, float top, float bottom, float z, float uL, float uR, float vT,
                   float vB);
    // Draws the pool buffer as a triangle strip with the element's texture and material; depthAfter
    // switches depth test and write on again after the draw.
    void drawStrip(plat::gfx::Device* device, std::uint32_t triangles, bool setsBlend, bool blend,
                   bool depthFirst, bool depthAfter);
    bool uploadPending = false;

  private:
    std::unique_ptr<plat::gfx::StateBlock> stageStates;
};

class cGameDXrect2D : public cGameDX2DbaseElement {
  public:
    // Covers the pixels 0..width-1 and 0..height-1 of the target.
    void SetSize(float width, float height);
};

class cGameDXrect2Dframe : public cGameDX2DbaseElement {
  public:
    virtual plat::HRESULT InitFrame(plat::gfx::Device* device);
    virtual void SetFrame(point2D a, point2D b, std::uint32_t colour);
    virtual void RenderFrame(plat::gfx::Device* device);
    void buildFrame(point2D a, point2D b, float z, float width);

    float frameWidth = 2.0f;
};

class cGameDXrect2Dmask : public cGameDX2DbaseElement {
  public:
    void SetRect(point2D a, point2D b, bool crop);

    std::uint8_t flag = 0;
};
