// Result codes of the platform layer in the style the game code expects: negative is failure.
#pragma once
#include <cstdint>

namespace plat {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT DS_OK = 0;

// Failures: our own values, named after what they mean to the game code.
constexpr HRESULT E_FAIL = -1;
constexpr HRESULT E_OUTOFMEMORY = -2;
constexpr HRESULT E_INVALIDARG = -3;
constexpr HRESULT E_NOTIMPL = -4;
constexpr HRESULT E_ACCESSDENIED = -5;
constexpr HRESULT E_FILENOTFOUND = -6;
constexpr HRESULT E_BADFORMAT = -7;
constexpr HRESULT E_POINTER = -8;
constexpr HRESULT D3DERR_DEVICELOST = -100;
constexpr HRESULT D3DERR_DEVICENOTRESET = -101;
constexpr HRESULT D3DERR_INVALIDCALL = -102;
constexpr HRESULT D3DERR_NOTAVAILABLE = -103;
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = -104;
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = -105;
constexpr HRESULT D3DERR_WASSTILLDRAWING = -106;
constexpr HRESULT D3DERR_NOTFOUND = -107;
constexpr HRESULT D3DERR_MOREDATA = -108;
constexpr HRESULT D3DXERR_INVALIDDATA = -120;
constexpr HRESULT D3DXERR_INVALIDMESH = -121;
constexpr HRESULT DSERR_GENERIC = -200;
constexpr HRESULT DSERR_INVALIDPARAM = -201;
constexpr HRESULT DSERR_BUFFERLOST = -202;
constexpr HRESULT DSERR_NODRIVER = -203;
constexpr HRESULT DSERR_OUTOFMEMORY = -204;
constexpr HRESULT DSERR_BADFORMAT = -205;

constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

// Symbolic name of a result for the log ("D3DERR_DEVICELOST"); unknown codes give "UNKNOWN".
const char* resultName(HRESULT hr);
// One-sentence description of a result for message boxes and the log.
const char* resultDescription(HRESULT hr);

} // namespace plat
