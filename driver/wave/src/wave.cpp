// Placeholder wave side: the adapter-common object takes power notices, the wave subdevice is
// only named.
#include "driver/wave/wave.h"

#include <algorithm>

namespace xh::driver {

namespace {

struct AdapterCommon final : IAdapterPowerManagement {
    LONG refs = 1;
    DEVEXT* ext;
    explicit AdapterCommon(DEVEXT* e) : ext(e) {}
    NTSTATUS XH_COMCALL QueryInterface(REFIID iid, PVOID* out) override {
        if (iid == IID_IUnknown || iid == IID_IAdapterPowerManagement) {
            AddRef();
            *out = static_cast<IAdapterPowerManagement*>(this);
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_NOT_SUPPORTED;
    }
    ULONG XH_COMCALL AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs)); }
    ULONG XH_COMCALL Release() override {
        const LONG n = InterlockedDecrement(&refs);
        if (n == 0) delete this;
        return static_cast<ULONG>(n);
    }
    void XH_COMCALL PowerChangeState(POWER_STATE) override {}
    NTSTATUS XH_COMCALL QueryPowerChangeState(POWER_STATE) override { return STATUS_SUCCESS; }
    NTSTATUS XH_COMCALL QueryDeviceCapabilities(DEVICE_CAPABILITIES*) override { return STATUS_SUCCESS; }
};

}  // namespace

NTSTATUS CreateAdapterCommon(DEVEXT* ext, IUnknown** adapterCommon) {
    auto* common = new AdapterCommon(ext);
    if (ext->portNames) {
        if (ext->portNames->adapterCommon) ext->portNames->adapterCommon->Release();
        common->AddRef();
        ext->portNames->adapterCommon = common;
    }
    *adapterCommon = common;
    return STATUS_SUCCESS;
}

NTSTATUS InstallWaveSubdevice(DEVEXT* ext, IResourceList*, const char16_t* name) {
    PortNameBlock* block = ext->portNames;
    if (!block) return STATUS_DEVICE_NOT_READY;
    size_t i = 0;
    for (; name[i] && i + 1 < std::size(block->waveName); ++i) block->waveName[i] = name[i];
    block->waveName[i] = 0;
    block->installed = true;
    return STATUS_SUCCESS;
}

NTSTATUS RecreateWaveSubdevice(DEVEXT*) { return STATUS_SUCCESS; }
NTSTATUS SetInterfaceFriendlyNames(DEVEXT*) { return STATUS_SUCCESS; }
NTSTATUS UpdateEndpointFormats(DEVEXT*) { return STATUS_SUCCESS; }

void ReleaseWavePort(DEVEXT* ext) {
    PortNameBlock* block = ext->portNames;
    if (!block) return;
    if (block->port) block->port->Release();
    block->port = nullptr;
    if (block->adapterCommon) block->adapterCommon->Release();
    block->adapterCommon = nullptr;
    block->installed = false;
}

}  // namespace xh::driver
