#include "test_support.h"

#include <atomic>

#include <gtest/gtest.h>

#include "factory.h"
#include "hvl.h"
#include "wshost/host.h"
#include "xhplat/thread.h"

namespace xhln4_test {

using Kestrafin::IPluginBase;
using Kestrafin::Xhln4::XH_HVL;

xh::fakes::IFakeUsbBulkHub* BulkHub() {
    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    xhplat::CreateInstance(xh::fakes::kCLSID_FakeUsbBulkHub, nullptr, xh::fakes::kIID_IFakeUsbBulkHub,
                           reinterpret_cast<void**>(&hub));
    return hub;
}

bool ListOneDevice(xh::fakes::IFakeUsbBulkHub* hub, bool plyx) {
    const auto record = xh::fakes::MakeDeviceRecord(plyx);
    if (hub->SetDevices(&record, 1) != S_OK) return false;
    hub->Flush();
    return true;
}

xh::fakes::IFakeUsbBulkHub* HubWithOneDevice(bool plyx) {
    xh::fakes::IFakeUsbBulkHub* hub = BulkHub();
    if (hub && !ListOneDevice(hub, plyx)) {
        ADD_FAILURE() << "the script took no device";
        ReleaseHub(hub);
    }
    return hub;
}

void ReleaseHub(xh::fakes::IFakeUsbBulkHub*& hub) {
    if (hub) {
        hub->Reset();
        hub->Release();
    }
    hub = nullptr;
}

void Unregister(const xh::ids::GuidValue& clsid) {
    ASSERT_EQ(xhplat::UnregisterInprocServer(xhplat::ToGuid(clsid)), S_OK);
}

void RestoreServers() {
    ASSERT_EQ(xh::fakes::RegisterFakeServers(), S_OK);
}

HandoverNames UniqueHandoverNames(const std::string& prefix) {
    static std::atomic<int> counter{0};
    const std::string base =
        prefix + "-" + std::to_string(xhplat::CurrentProcessId()) + "-" + std::to_string(++counter);
    return {base + "-request", base + "-owner"};
}

XH_HVL* StartHvl(xh::wshost::Host& host, const HandoverNames& names) {
    auto* hvl = static_cast<XH_HVL*>(static_cast<IPluginBase*>(Kestrafin::Xhln4::createHvlInstance(nullptr)));
    if (!hvl) return nullptr;
    if (hvl->initialize(host.context()) != 0) {
        ADD_FAILURE() << "the main object did not initialise";
        hvl->release();
        return nullptr;
    }
    hvl->setHandoverNames(names.event, names.mutex);
    hvl->setHandoverTimes(100, 30);
    return hvl;
}

xh::fakes::IFakeDeviceMemory* FakeMemoryOf(XH_HVL* hvl) {
    xh::fakes::IFakeDeviceMemory* memory = nullptr;
    if (hvl->deviceMemory()->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, reinterpret_cast<void**>(&memory)) !=
        S_OK)
        return nullptr;
    return memory;
}

void StopHvl(XH_HVL*& hvl, xh::fakes::IFakeDeviceMemory*& memory) {
    if (memory) memory->Release();
    memory = nullptr;
    if (hvl) {
        hvl->terminate();
        hvl->release();
    }
    hvl = nullptr;
}

xh::wshost::ChannelOptions Channel(std::u16string name, std::vector<std::u16string> inputs) {
    xh::wshost::ChannelOptions o;
    o.name = std::move(name);
    o.inputs = std::move(inputs);
    return o;
}

}  // namespace xhln4_test
