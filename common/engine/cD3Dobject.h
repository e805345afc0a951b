// The device-object protocol: what the application frame calls on objects that hold device resources
// around device creation, loss, reset and release.
#pragma once
#include "platform/base/Result.h"

namespace plat::gfx {
class Device;
}

class cD3Dobject {
  public:
    virtual void InitD3Dobj(plat::gfx::Device* device) { (void)device; }
    virtual void InvalidateD3Dobj() {}
    virtual plat::HRESULT RestoreD3Dobj(plat::gfx::Device* device) {
        (void)device;
        return 0;
    }
    virtual void DeleteD3Dobj() { InvalidateD3Dobj(); }
    // Virtual so that deleting a derived object through this interface is safe.
    virtual ~cD3Dobject() = default;
};
