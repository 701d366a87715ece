/*
 * Gives the tests their common ground: a scripted USB hub, a host filled with the linked plug-ins,
 * and a started main object. A test usually scripts the hub with a device first, then starts the
 * main object on a host and stops it before the hub is let go. Objects handed out carry a
 * reference that the caller owns; ReleaseHub and StopHvl give it back and null the caller's
 * pointer. Several helpers report a failure to the running test themselves.
 */
#include "test_support.h"

#include <atomic>

#include <algorithm>

#include <gtest/gtest.h>

#include "extbase/modulefactory.h"
#include "factory.h"
#include "hvl.h"
#include "wshost/host.h"
#include "xhplat/process.h"
#include "xhplat/thread.h"

namespace xhln4_test {

using Kestrafin::IPluginBase;
using Kestrafin::Xhln4::XH_HVL;

// The creation result is not passed on: hub starts as null, and the caller has to check for that.
xh::fakes::IFakeUsbBulkHub* BulkHub() {
    xh::fakes::IFakeUsbBulkHub* hub = nullptr;
    xhplat::CreateInstance(xh::fakes::kCLSID_FakeUsbBulkHub, nullptr, xh::fakes::kIID_IFakeUsbBulkHub,
                           reinterpret_cast<void**>(&hub));
    return hub;
}

bool Logged(const xh::wshost::Host& host, const std::string& line) {
    // A copy is taken once, so that begin and end belong to the same list.
    const auto log = host.Log();
    return std::find(log.begin(), log.end(), line) != log.end();
}

// Builds the path from the running module's folder, so the working directory does not matter.
std::u16string Beside(const std::u16string& file) {
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + file;
}

const std::vector<std::u16string>& LinkedPluginFiles() {
#ifdef _WIN32
// The leading u"" makes the whole joined literal UTF-16, so XH_MODULE("A") becomes u"A.dll".
#define XH_MODULE(name) u"" name u".dll"
#else
#define XH_MODULE(name) u"" name u".so"
#endif
    static const std::vector<std::u16string> files = {
        XH_MODULE("XH-LN4-SORVO_HALL"),     XH_MODULE("XH-LN4-SORVO_ROOM"),     XH_MODULE("XH-LN4-SORVO_PLATE"),
        XH_MODULE("XH-LN4-ChStrip_m"),      XH_MODULE("XH-LN4-ChStrip_s"),      XH_MODULE("XH-LN4-Tubeline_CLEAN"),
        XH_MODULE("XH-LN4-Tubeline_CRUNCH"), XH_MODULE("XH-LN4-Tubeline_LEAD"), XH_MODULE("XHLN4-Tubeline_DRIVE")};
#undef XH_MODULE
    return files;
}

bool LoadLinkedPlugins(xh::wshost::Host& host) {
    for (const std::u16string& file : LinkedPluginFiles()) {
        std::string error;
        // Stops at the first file that fails; modules loaded before it stay in the host.
        if (!host.LoadModule(Beside(file), &error)) {
            ADD_FAILURE() << error;
            return false;
        }
    }
    // The real plug-ins find the extension's service through its getter class.
    Kestrafin::IPluginFactory* factory = Kestrafin::Ext::moduleFactory(Kestrafin::Ext::moduleClasses());
    host.AddFactory(factory);
    factory->release();
    return true;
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
        // ReleaseHub also nulls hub, so the caller gets null here as it does when no hub could be
        // made.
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

// Returns void because ASSERT_EQ needs it. RestoreServers registers the doubles again afterwards.
void Unregister(const xh::ids::GuidValue& clsid) {
    ASSERT_EQ(xhplat::UnregisterInprocServer(xhplat::ToGuid(clsid)), S_OK);
}

void RestoreServers() {
    ASSERT_EQ(xh::fakes::RegisterFakeServers(), S_OK);
}

HandoverNames UniqueHandoverNames(const std::string& prefix) {
    static std::atomic<int> counter{0};
    // The process id keeps test processes running side by side apart, the counter the calls within
    // one. Process 42's first call with "a" gives "a-42-1-request" and "a-42-1-owner".
    const std::string base =
        prefix + "-" + std::to_string(xhplat::CurrentProcessId()) + "-" + std::to_string(++counter);
    return {base + "-request", base + "-owner"};
}

XH_HVL* StartHvl(xh::wshost::Host& host, const HandoverNames& names) {
    auto* hvl = static_cast<XH_HVL*>(static_cast<IPluginBase*>(Kestrafin::Xhln4::createHvlInstance(nullptr)));
    if (!hvl) return nullptr;
    // An object that did not initialise is released without terminate.
    if (hvl->initialize(host.context()) != 0) {
        ADD_FAILURE() << "the main object did not initialise";
        hvl->release();
        return nullptr;
    }
    hvl->setHandoverNames(names.event, names.mutex);
    hvl->setHandoverTimes(100, 30);
    return hvl;
}

// Null means the live object is not the double. Otherwise the caller owns a reference, which
// StopHvl can take back.
xh::fakes::IFakeDeviceMemory* FakeMemoryOf(XH_HVL* hvl) {
    xh::fakes::IFakeDeviceMemory* memory = nullptr;
    if (hvl->deviceMemory()->QueryInterface(xh::fakes::kIID_IFakeDeviceMemory, reinterpret_cast<void**>(&memory)) !=
        S_OK)
        return nullptr;
    return memory;
}

void StopHvl(XH_HVL*& hvl, xh::fakes::IFakeDeviceMemory*& memory) {
    // The memory reference goes first, before terminate shuts down the object it was got from.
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
