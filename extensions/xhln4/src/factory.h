// The extension's three classes: the main object (one per process), the service getter
// through which the interface-model plug-ins reach its device service, and the host device.
#pragma once

#include <atomic>

#include "hwlink/teskar.h"
#include "interfaces/ipluginbase.h"

namespace Kestrafin::Xhln4 {

// The process's XH_HVL, made when none lives, else the living one with a reference added.
// Null when it cannot be made (the next call tries again).
FUnknown* createHvlInstance(void* context);
// A new TeskarServiceGetter on every call.
FUnknown* createServiceGetter(void* context);
// A new TeskarDevice on every call.
FUnknown* createDevice(void* context);

class TeskarServiceGetter : public IPluginBase, public Link::ITeskarServiceGetter {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override;
    uint32 XH_COMCALL addRef() override { return uint32(++refs_); }
    uint32 XH_COMCALL release() override;
    tresult XH_COMCALL initialize(FUnknown*) override { return kResultOk; }
    tresult XH_COMCALL terminate() override { return kResultOk; }
    Link::ITeskarService* XH_COMCALL getService() override;

private:
    virtual ~TeskarServiceGetter() = default;
    std::atomic<int32> refs_{1};
};

}  // namespace Kestrafin::Xhln4
