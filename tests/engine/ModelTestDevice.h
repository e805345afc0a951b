// The device of the model-building tests: one per test suite, with the vertex declarations the models
// need; closing it empties the libraries the built models filled.
#pragma once
#include "EngineTestDevice.h"

#include "common/engine/CXFileEntity.h"
#include "common/engine/cSysD3Dmesh.h"
#include "common/engine/libMeshMaterial.h"
#include "common/engine/libTex.h"
#include "common/engine/vertexDecls.h"

namespace enginetest {

inline TestDevice* openModelDevice() {
    auto* gl = new TestDevice();
    if (gl->device()) createVertexDecls(gl->device());
    return gl;
}

inline void closeModelDevice(TestDevice*& gl) {
    meshMaterialLib.Clear();
    sysMeshLib.Clear();
    xFileEntityLib.Clear();
    texLib.Reset();
    releaseVertexDecls();
    delete gl;
    gl = nullptr;
}

} // namespace enginetest
