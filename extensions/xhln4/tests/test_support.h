#pragma once

#include <string>
#include <vector>

#include "xhfakes/fakes.h"

namespace Kestrafin::Xhln4 {
class XH_HVL;
}
namespace xh::wshost {
class Host;
struct ChannelOptions;
}  // namespace xh::wshost

namespace xhln4_test {

// The fake bulk library's script (add-referenced), or null.
xh::fakes::IFakeUsbBulkHub* BulkHub();

// Lists one XH-LN4 (with the PLYX interface or without) on the script and flushes it; false
// when the script does not take it.
bool ListOneDevice(xh::fakes::IFakeUsbBulkHub* hub, bool plyx = true);

// The script listing one XH-LN4 (with the PLYX interface or without) and flushed, or null.
xh::fakes::IFakeUsbBulkHub* HubWithOneDevice(bool plyx = true);

// True when the host logged exactly this line.
bool Logged(const xh::wshost::Host& host, const std::string& line);
// A file beside the test program.
std::u16string Beside(const std::u16string& file);
// The nine interface-model plug-in modules (file names beside the tests).
const std::vector<std::u16string>& LinkedPluginFiles();
// Loads the nine modules into the host with the extension's own factory, through which the
// real plug-ins find its service; false (with a test failure) when one does not load.
bool LoadLinkedPlugins(xh::wshost::Host& host);

// Resets and releases the script.
void ReleaseHub(xh::fakes::IFakeUsbBulkHub*& hub);

// Removes and restores the in-process server registration of a class, for the cases
// without the library or the service.
void Unregister(const xh::ids::GuidValue& clsid);
void RestoreServers();

// Hand-over names no other object uses: "<prefix>-<process id>-<count>-request" and "-owner".
struct HandoverNames {
    std::string event, mutex;
};
HandoverNames UniqueHandoverNames(const std::string& prefix);

// A new main object initialised on the host (null when that fails), with the hand-over names
// and short hand-over times.
Kestrafin::Xhln4::XH_HVL* StartHvl(xh::wshost::Host& host, const HandoverNames& names);

// The main object's fake device memory (add-referenced), or null.
xh::fakes::IFakeDeviceMemory* FakeMemoryOf(Kestrafin::Xhln4::XH_HVL* hvl);

// Releases the fake device memory, then terminates and releases the main object.
void StopHvl(Kestrafin::Xhln4::XH_HVL*& hvl, xh::fakes::IFakeDeviceMemory*& memory);

// A mixer channel fed by the named inputs.
xh::wshost::ChannelOptions Channel(std::u16string name, std::vector<std::u16string> inputs);

}  // namespace xhln4_test
