/*
 * Lets a host set up the fake servers and read back what they recorded. Registration loads each
 * server module and runs that module's own DllRegisterServer; the record maker fills in a device
 * entry in memory; the readers turn the fakes' index-and-buffer calls into standard containers.
 */
#include <algorithm>
#include <cstring>

#include "xhfakes/fakes.h"
#include "xhplat/process.h"

namespace xh::fakes {

namespace {

HRESULT RegisterModule(const std::u16string& path) {
    xhplat::ModuleHandle module = xhplat::ModuleLoad(path);
    if (!module) return CO_E_DLLNOTFOUND;
    using Entry = HRESULT(XH_COMCALL*)();
    auto reg = reinterpret_cast<Entry>(xhplat::ModuleSymbol(module, "DllRegisterServer"));
    // A module that loads but lacks the entry gives CO_E_ERRORINDLL, distinct from
    // CO_E_DLLNOTFOUND for one that does not load.
    const HRESULT hr = reg ? reg() : CO_E_ERRORINDLL;
    xhplat::ModuleFree(module);
    return hr;
}

}  // namespace

HRESULT RegisterFakeServers(const std::u16string& folder) {
    const std::u16string base =
        (folder.empty() ? xhplat::FolderOf(xhplat::ModuleFilePath()) : folder) +
        xhplat::kPathSeparator;
    // The first result other than S_OK ends the loop, S_FALSE included; a module registered before
    // it stays registered.
    for (const char16_t* name : {XH_FAKE_DEVICE_MEMORY_FILE, XH_FAKE_USB_BULK_FILE}) {
        const HRESULT hr = RegisterModule(base + name);
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

client::UsbBulkDeviceRecord MakeDeviceRecord(bool plyxDevice, uint32_t sampleRate,
                                             std::u16string_view name) {
    client::UsbBulkDeviceRecord r{};
    r.IsPlyxDevice = plyxDevice ? 1 : 0;
    r.SampleRate = sampleRate;
    r.InChannels = 6;
    r.OutChannels = 4;
    r.VendorId = ids::kVendorId;
    r.ProductId = ids::kProductIdXhLn4;
    r.DeviceRelease = 0x0100;
    // Cut to 255 characters: a name of 300 stores its first 255 and a length of 255.
    const size_t n = std::min<size_t>(name.size(), 255);
    std::copy_n(name.data(), n, r.DeviceName);
    r.DeviceNameLength = uint16_t(n);
    const std::u16string path = u"\\\\?\\usb#xh-ln4#" + std::u16string(name);
    const size_t p = std::min<size_t>(path.size(), 255);
    std::copy_n(path.data(), p, r.InterfacePath);
    r.InterfacePathLength = uint16_t(p);
    return r;
}

std::vector<std::string> ReadLog(IFakeDeviceMemory* memory) {
    std::vector<std::string> lines;
    char buffer[512];
    for (uint32_t i = 0, n = memory->LogCount(); i < n; ++i)
        if (memory->LogLine(i, buffer, sizeof buffer) == S_OK) lines.emplace_back(buffer);
    return lines;
}

std::vector<std::string> ReadSimulatedLog(IFakeUsbBulkHub* hub) {
    std::vector<std::string> lines;
    char buffer[512];
    for (uint32_t i = 0, n = hub->SimulatedLogCount(); i < n; ++i)
        if (hub->SimulatedLogLine(i, buffer, sizeof buffer) == S_OK) lines.emplace_back(buffer);
    return lines;
}

std::vector<uint8_t> ReadSimulatedReceived(IFakeUsbBulkHub* hub) {
    uint32_t length = 0;
    if (hub->SimulatedReceived(nullptr, 0, &length) != S_OK) return {};
    std::vector<uint8_t> bytes(length);
    hub->SimulatedReceived(bytes.data(), length, &length);
    // The first call asked for the length alone. Should fewer bytes come the second time, the tail
    // is cut off.
    bytes.resize(std::min<size_t>(bytes.size(), length));
    return bytes;
}

}  // namespace xh::fakes
