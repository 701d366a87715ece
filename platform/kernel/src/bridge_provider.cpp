// The bridge as the user-mode platform layer's device-I/O provider (on Windows builds it
// comes before the system's devices there).
#include "xhkernel/bridge.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <xhplat/devio.h>

namespace xh::km {

static_assert(static_cast<uint32_t>(xhplat::DeviceNotice::QueryRemove) == 1 &&
              static_cast<uint32_t>(xhplat::DeviceNotice::RemoveComplete) == 2);

namespace {

GUID kernelGuid(const ::GUID& g) {
    GUID k{g.Data1, g.Data2, g.Data3, {}};
    for (int i = 0; i < 8; ++i) k.data4[i] = g.Data4[i];
    return k;
}

}  // namespace

struct UserModeBridge::Provider final : xhplat::IDeviceIoProvider {
    explicit Provider(UserModeBridge& b) : bridge(b) {}

    std::vector<std::u16string> Enumerate(const ::GUID& interfaceClass) override {
        return bridge.Enumerate(kernelGuid(interfaceClass));
    }
    uint32_t Open(std::u16string_view path, void** context) override {
        const uint32_t st = bridge.Open(path, context);
        if (st == xhplat::kStatusSuccess) {
            std::lock_guard<std::mutex> g(m);
            opened.insert(*context);
        }
        return st;
    }
    xhplat::IoCompletion Ioctl(void* context, uint32_t code, const void* in, uint32_t inSize, void* out,
                               uint32_t outSize) override {
        const Completion c = bridge.Ioctl(context, code, in, inSize, out, outSize);
        return {c.status, c.information};
    }
    void Close(void* context) override {
        {
            std::lock_guard<std::mutex> g(m);
            opened.erase(context);
        }
        bridge.Close(context);  // ends a call to its watcher first
        std::lock_guard<std::mutex> g(m);
        watchers.erase(context);
    }

    std::u16string InstanceOf(std::u16string_view path) override { return bridge.InstanceOf(path); }
    std::vector<std::u16string> EnumerateInstance(const ::GUID& interfaceClass,
                                                  std::u16string_view instanceId) override {
        return bridge.Enumerate(kernelGuid(interfaceClass), instanceId);
    }
    bool PowerState(void* context, bool* working) override {
        DEVICE_POWER_STATE state = PowerDeviceUnspecified;
        if (!bridge.PowerState(context, &state)) return false;
        *working = state == PowerDeviceD0;
        return true;
    }

    struct Watcher {
        xhplat::DeviceNoticeFn fn;
        void* context;
    };
    static void notice(void* watcher, uint32_t n) {
        auto* w = static_cast<Watcher*>(watcher);
        w->fn(w->context, static_cast<xhplat::DeviceNotice>(n));  // the bridge's numbers are the platform's
    }
    bool Watch(void* context, xhplat::DeviceNoticeFn fn, void* fnContext) override {
        std::lock_guard<std::mutex> g(m);
        if (!opened.count(context)) return false;
        auto& w = watchers[context];
        if (!w) w = std::make_unique<Watcher>();
        // A watcher replaced while its call runs: the call reads the new values or the old.
        *w = Watcher{fn, fnContext};
        return bridge.Watch(context, &Provider::notice, w.get());
    }

    UserModeBridge& bridge;
    std::mutex m;
    std::unordered_set<void*> opened;  // files of handles the user side has not closed
    std::unordered_map<void*, std::unique_ptr<Watcher>> watchers;  // until the file is closed
};

void UserModeBridge::installDeviceIoProvider() {
    if (!provider_) provider_ = new Provider(*this);
    xhplat::SetDeviceIoProvider(provider_);
}

void UserModeBridge::uninstallDeviceIoProvider() {
    if (!provider_) return;
    xhplat::RemoveDeviceIoProvider(provider_);
    // The user side's handles are cut off now; their files are closed here.
    for (void* context : provider_->opened) Close(context);
    delete provider_;
    provider_ = nullptr;
}

}  // namespace xh::km

