// Placeholder configuration: publishes the device's identity, name and bus figures and keeps
// or sets the rate, without reading the audio descriptors.
#include "driver/config/configure.h"

#include <algorithm>
#include <cstring>

#include "driver/adapter/settings.h"

namespace xh::driver {

namespace {

ConfigureOverride gOverride = nullptr;
constexpr ULONG kPlaceholderRate = 48000;
constexpr char16_t kGenericName[] = u"USB Audio";
constexpr char16_t kMakerPrefix[] = u"TESKAR ";
constexpr char16_t kMakerName[] = u"Teskar ";

void copyName(char16_t (&dest)[128], std::u16string_view a, std::u16string_view b = {}) {
    size_t n = 0;
    for (char16_t c : a)
        if (n < 127) dest[n++] = c;
    for (char16_t c : b)
        if (n < 127) dest[n++] = c;
    dest[n] = 0;
}

}  // namespace

void SetConfigureOverride(ConfigureOverride hook) { gOverride = hook; }

void PublishDeviceName(DEVEXT* ext) {
    zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    std::memset(r.DeviceName, 0, sizeof r.DeviceName);
    if (!ext->productFromDevice) {
        copyName(r.DeviceName, kGenericName);
        return;
    }
    const std::u16string_view product = view(ext->productString);
    const std::u16string_view prefix = kMakerPrefix;
    if (product.size() >= prefix.size() && equalsNoCase(product.substr(0, prefix.size()), prefix))
        copyName(r.DeviceName, kMakerName, product.substr(prefix.size()));
    else
        copyName(r.DeviceName, product);
}

NTSTATUS ConfigureDevice(DEVEXT* ext, ULONG rate) {
    if (gOverride) return gOverride(ext, rate);
    if (!ext->deviceInfo || !ext->configDescriptor || !ext->deviceDescriptor) return STATUS_DEVICE_NOT_READY;
    LockDevice(ext);
    if (ext->configured != kConfigured && ext->configured != kConfiguring) {
        UnlockDevice(ext);
        return STATUS_INVALID_DEVICE_STATE;
    }
    zkusb::ZKUSB_DEVICE_INFO& r = *ext->deviceInfo;
    const ULONG previous = r.SampleRate;
    const USB_DEVICE_DESCRIPTOR& dd = *ext->deviceDescriptor;
    r.VendorId = dd.idVendor;
    r.ProductId = dd.idProduct;
    r.DeviceRelease = dd.bcdDevice;
    r.PacketsPerSecond = 1000 * ext->packetsPerMs;
    PublishDeviceName(ext);
    r.SampleRate = rate ? rate : (previous ? previous : kPlaceholderRate);
    r.FramesPerPacket = r.SampleRate / r.PacketsPerSecond;
    r.InFeatureUnit = r.OutFeatureUnit = 0;
    r.InMuteChannel = r.InVolumeChannel = r.OutMuteChannel = r.OutVolumeChannel = 255;
    if (previous && previous != r.SampleRate) WriteBackSettings(ext);
    UnlockDevice(ext);
    return STATUS_SUCCESS;
}

NTSTATUS ReconfigureLocked(DEVEXT* ext, ULONG rate) {
    LockDevice(ext);
    const NTSTATUS st = ConfigureDevice(ext, rate);
    UnlockDevice(ext);
    return st;
}

NTSTATUS AllocateCommonBuffers(DEVEXT*) { return STATUS_SUCCESS; }
void FreeCommonBuffers(DEVEXT*) {}
void StopMonitorThread(DEVEXT*) {}

}  // namespace xh::driver
