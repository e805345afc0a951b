// The cost of a draw call through the device against the same draws in raw GL, measured side by side in
// one run: 10,000 draws of a small indexed quad, with a cull-mode and a world-matrix change before each.
// Prints the time per draw of both and their ratio (the device's goal: at most 1.2).
#include <benchmark/benchmark.h>
// The raw side is the yardstick, so it talks to GL itself, on the device's own context.
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/gfx/Buffers.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Direct3D.h"
#include "platform/window/Window.h"

using namespace plat::gfx;

namespace {

constexpr int kDraws = 10000;

struct Vertex {
    float x, y, z;
    std::uint32_t color;
};
// A quad of a few pixels near the middle of the screen: the draw's own cost, not the rasteriser's.
const Vertex kQuad[4] = {{-0.02f, 0.02f, 0.5f, 0xffff8000},
                         {0.02f, 0.02f, 0.5f, 0xffff8000},
                         {-0.02f, -0.02f, 0.5f, 0xffff8000},
                         {0.02f, -0.02f, 0.5f, 0xffff8000}};
const std::uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};

// The world matrix of draw i: a small shift, so each draw changes it.
void worldOf(int i, float* m) {
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    m[12] = float(i % 17) * 0.01f;
    m[13] = float(i % 13) * 0.01f;
}

struct Scene {
    plat::window::Window window;
    Direct3D* d3d = nullptr;
    Device* device = nullptr;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    // Raw GL objects.
    GLuint program = 0, vao = 0, buffers[2] = {};
    GLint worldLocation = -1;

    bool open() {
        if (!plat::window::initVideo() || !window.Create("draw bench", 0, 0, 256, 256)) return false;
        d3d = direct3DCreate();
        PresentParameters pp;
        pp.backBufferWidth = pp.backBufferHeight = 256;
        pp.backBufferFormat = FMT_X8R8G8B8;
        pp.windowed = true;
        pp.enableAutoDepthStencil = true;
        pp.autoDepthStencilFormat = FMT_D24S8;
        pp.deviceWindow = &window;
        pp.presentationInterval = PRESENT_INTERVAL_IMMEDIATE;
        if (!d3d || d3d->CreateDevice(0, DEVTYPE_HAL, &window, CREATE_HARDWARE_VERTEXPROCESSING, pp,
                                      &device) != plat::D3D_OK)
            return false;
        void* p = nullptr;
        device->CreateVertexBuffer(sizeof(kQuad), USAGE_WRITEONLY, FVF_XYZ | FVF_DIFFUSE, POOL_MANAGED, &vb);
        device->CreateIndexBuffer(sizeof(kIndices), USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &ib);
        if (!vb || !ib) return false;
        vb->Lock(0, 0, &p, 0);
        std::memcpy(p, kQuad, sizeof(kQuad));
        vb->Unlock();
        ib->Lock(0, 0, &p, 0);
        std::memcpy(p, kIndices, sizeof(kIndices));
        ib->Unlock();
        return openRaw();
    }

    // The raw side: what a hand-written GL renderer would do for the same draws.
    bool openRaw() {
        const char* vs = "#version 450 core\n"
                         "layout(location = 0) in vec3 inPosition;\n"
                         "layout(location = 2) in vec4 inColor;\n"
                         "uniform mat4 world;\n"
                         "out vec4 vColor;\n"
                         "void main() { gl_Position = world * vec4(inPosition, 1.0); vColor = inColor; }\n";
        const char* fs = "#version 450 core\n"
                         "in vec4 vColor;\n"
                         "layout(location = 0) out vec4 fragColor;\n"
                         "void main() { fragColor = vColor; }\n";
        program = glCreateProgram();
        for (auto [kind, source] :
             {std::pair{GLenum(GL_VERTEX_SHADER), vs}, {GLenum(GL_FRAGMENT_SHADER), fs}}) {
            const GLuint s = glCreateShader(kind);
            glShaderSource(s, 1, &source, nullptr);
            glCompileShader(s);
            glAttachShader(program, s);
            glDeleteShader(s);
        }
        glLinkProgram(program);
        GLint ok = 0;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        worldLocation = glGetUniformLocation(program, "world");
        glCreateBuffers(2, buffers);
        glNamedBufferData(buffers[0], sizeof(kQuad), kQuad, GL_STATIC_DRAW);
        glNamedBufferData(buffers[1], sizeof(kIndices), kIndices, GL_STATIC_DRAW);
        glCreateVertexArrays(1, &vao);
        glEnableVertexArrayAttrib(vao, 0);
        glVertexArrayAttribFormat(vao, 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(vao, 0, 0);
        glEnableVertexArrayAttrib(vao, 2);
        glVertexArrayAttribFormat(vao, 2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color));
        glVertexArrayAttribBinding(vao, 2, 0);
        glVertexArrayVertexBuffer(vao, 0, buffers[0], 0, sizeof(Vertex));
        glVertexArrayElementBuffer(vao, buffers[1]);
        return ok != 0;
    }

    void close() {
        if (vao) glDeleteVertexArrays(1, &vao);
        if (buffers[0]) glDeleteBuffers(2, buffers);
        if (program) glDeleteProgram(program);
        safeRelease(vb);
        safeRelease(ib);
        safeRelease(device);
        safeRelease(d3d);
        window.Destroy();
    }
};

Scene* scene = nullptr;

// One batch through raw GL; the device is told afterwards that GL was used behind its back.
void rawBatch(Scene& s) {
    glUseProgram(s.program);
    glBindVertexArray(s.vao);
    glEnable(GL_CULL_FACE);
    float world[16];
    for (int i = 0; i < kDraws; ++i) {
        glCullFace((i & 1) ? GL_FRONT : GL_BACK);
        worldOf(i, world);
        glUniformMatrix4fv(s.worldLocation, 1, GL_FALSE, world);
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
    }
    glFinish();
    s.device->ForgetGlState();
}

void deviceBatch(Scene& s) {
    Device* d = s.device;
    d->SetRenderState(RS_LIGHTING, 0);
    d->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    d->SetStreamSource(0, s.vb, 0, sizeof(Vertex));
    d->SetIndices(s.ib);
    d->SetTexture(0, nullptr);
    float world[16];
    for (int i = 0; i < kDraws; ++i) {
        d->SetRenderState(RS_CULLMODE, (i & 1) ? CULL_CW : CULL_CCW);
        worldOf(i, world);
        d->SetTransform(TS_WORLD, world);
        d->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }
    glFinish();
}

double microsecondsPerDraw(void (*batch)(Scene&), Scene& s) {
    const auto t0 = std::chrono::steady_clock::now();
    batch(s);
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / kDraws;
}

// Each iteration draws one batch each way, alternating, so both see the same machine load; the fastest
// batch of each side stands for it.
double bestRaw = 0, bestDevice = 0;

void BM_DrawCalls(benchmark::State& state) {
    Scene& s = *scene;
    double raw = std::numeric_limits<double>::max(), dev = raw;
    for (auto _ : state) {
        raw = std::min(raw, microsecondsPerDraw(rawBatch, s));
        dev = std::min(dev, microsecondsPerDraw(deviceBatch, s));
    }
    state.counters["raw_gl_us_per_draw"] = raw;
    state.counters["device_us_per_draw"] = dev;
    state.counters["device_over_raw"] = dev / raw;
    bestRaw = raw;
    bestDevice = dev;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Scene s;
    if (!s.open()) {
        std::fprintf(stderr, "draw bench: no GL device (a display is needed)\n");
        s.close();
        return 1;
    }
    scene = &s;
    // A warm-up batch each way: the first draws compile the driver's shader variants.
    rawBatch(s);
    deviceBatch(s);
    benchmark::RegisterBenchmark("BM_DrawCalls", BM_DrawCalls)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bestRaw > 0)
        std::printf("draw call: raw GL %.2f us, device %.2f us per draw; device / raw GL = %.2f\n", bestRaw,
                    bestDevice, bestDevice / bestRaw);
    s.close();
    return 0;
}
