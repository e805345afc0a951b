// Names and descriptions of the platform layer's result codes.
#include "platform/base/Result.h"

namespace plat {

namespace {
// One row of the lookup table: the code and its two static texts, valid for the whole run.
struct ResultText {
    HRESULT code;
    const char* name;
    const char* description;
};

// Several codes share a value (S_OK, D3D_OK and DS_OK are all 0; DSERR_GENERIC equals E_FAIL), and
// the earlier row is the one found, so their order here decides the name given.
constexpr ResultText kResults[] = {
    {S_OK, "S_OK", "The operation succeeded."},
    {S_FALSE, "S_FALSE", "The operation succeeded with nothing to do."},
    {E_FAIL, "E_FAIL", "An unspecified failure occurred."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Not enough memory to complete the call."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed."},
    {E_NOTIMPL, "E_NOTIMPL", "The function is not available."},
    {E_ACCESSDENIED, "E_ACCESSDENIED", "Access was denied."},
    {E_FILENOTFOUND, "E_FILENOTFOUND", "The file was not found."},
    {E_BADFORMAT, "E_BADFORMAT", "The file's contents are damaged or of an unknown format."},
    {E_POINTER, "E_POINTER", "A needed object or pointer is missing."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "The device has been lost and cannot be reset yet."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET", "The device has been lost and can be reset now."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "The method call is invalid."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "The queried technique or format is not available."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "Not enough display memory."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR", "The graphics driver reported an error."},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING", "The previous operation has not finished yet."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The requested item was not found."},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "More data is available than the buffer can hold."},
    {D3DXERR_INVALIDDATA, "D3DXERR_INVALIDDATA", "The data is invalid."},
    {D3DXERR_INVALIDMESH, "D3DXERR_INVALIDMESH", "The mesh is invalid."},
    {DSERR_GENERIC, "DSERR_GENERIC", "An undetermined error occurred in the sound system."},
    {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM", "An invalid parameter was passed to the sound system."},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST", "The sound buffer memory has been lost."},
    {DSERR_NODRIVER, "DSERR_NODRIVER", "No sound device is available."},
    {DSERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY", "Not enough memory for the sound system."},
    {DSERR_BADFORMAT, "DSERR_BADFORMAT", "The wave format is not supported."},
    {DSERR_CONTROLUNAVAIL, "DSERR_CONTROLUNAVAIL", "The buffer was not made with the control asked for."},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED", "The sound device has not been initialised."},
    {CO_E_NOTINITIALIZED, "CO_E_NOTINITIALIZED", "The object has not been initialised."},
    {DS_NO_VIRTUALIZATION, "DS_NO_VIRTUALIZATION", "The buffer was made without 3D virtualization."},
};

// A linear scan returning the first row whose code matches; DSERR_INVALIDPARAM, having
// E_INVALIDARG's value, gets that row.
const ResultText* find(HRESULT hr) {
    for (const auto& r : kResults)
        if (r.code == hr) return &r;
    return nullptr;
}
} // namespace

const char* resultName(HRESULT hr) {
    const ResultText* r = find(hr);
    // The texts are string literals, so callers may keep the pointers without copying.
    return r ? r->name : "UNKNOWN";
}

const char* resultDescription(HRESULT hr) {
    const ResultText* r = find(hr);
    // An unknown code gets a fixed sentence rather than null, so callers can print it directly.
    return r ? r->description : "Unknown result code.";
}

} // namespace plat
