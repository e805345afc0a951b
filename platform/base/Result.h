// Result codes of the platform layer in the style the game code expects: negative is failure.
#pragma once
#include <cstdint>

namespace plat {

using HRESULT = std::int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT DS_OK = 0;

// Failures, with the documented HRESULT values of the interfaces the game was written against, so the
// log's "HR == %d" lines can be looked up. The sound system's generic codes share the COM values.
constexpr HRESULT makeResult(std::uint32_t code) {
    return HRESULT(code);
}
constexpr HRESULT E_FAIL = makeResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = makeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = makeResult(0x80070057u);
constexpr HRESULT E_NOTIMPL = makeResult(0x80004001u);
constexpr HRESULT E_ACCESSDENIED = makeResult(0x80070005u);
constexpr HRESULT E_POINTER = makeResult(0x80004003u);
// The system's "file not found" and "bad format" errors as results.
constexpr HRESULT E_FILENOTFOUND = makeResult(0x80070002u);
constexpr HRESULT E_BADFORMAT = makeResult(0x8007000Bu);
constexpr HRESULT D3DERR_DEVICELOST = makeResult(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = makeResult(0x88760869u);
constexpr HRESULT D3DERR_INVALIDCALL = makeResult(0x8876086Cu);
constexpr HRESULT D3DERR_NOTAVAILABLE = makeResult(0x8876086Au);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = makeResult(0x8876017Cu);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = makeResult(0x88760827u);
constexpr HRESULT D3DERR_WASSTILLDRAWING = makeResult(0x8876021Cu);
constexpr HRESULT D3DERR_NOTFOUND = makeResult(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = makeResult(0x887600A3u);
constexpr HRESULT D3DXERR_INVALIDMESH = makeResult(0x88760B54u);
constexpr HRESULT D3DXERR_INVALIDDATA = makeResult(0x88760B59u);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = makeResult(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = makeResult(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = makeResult(0x88780096u);
constexpr HRESULT DSERR_CONTROLUNAVAIL = makeResult(0x8878001Eu);
constexpr HRESULT DSERR_UNINITIALIZED = makeResult(0x887800AAu);
constexpr HRESULT CO_E_NOTINITIALIZED = makeResult(0x800401F0u);
// A success: the buffer was made without 3D virtualization.
constexpr HRESULT DS_NO_VIRTUALIZATION = makeResult(0x0878000Au);

constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}

// Symbolic name of a result for the log ("D3DERR_DEVICELOST"); unknown codes give "UNKNOWN". A value two
// names share gives the general one ("E_FAIL" for DSERR_GENERIC).
const char* resultName(HRESULT hr);
// One-sentence description of a result for message boxes and the log.
const char* resultDescription(HRESULT hr);

} // namespace plat
