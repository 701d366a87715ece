// The workstation-host double with the service double loaded, fake device memory, and the
// linked processor and controller of the mono channel strip built into the tests.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_test_support.h"
#include "storage_test_support.h"
#include "qpn3host/hostobjects.h"
#include "qpn3host/runloop.h"
#include "wshost/host.h"
#include "xhclient/elements.h"
#include "xhclient/quorvel.h"
#include "xhplat/process.h"
#include "znxqpn3controllerwrapper.h"
#include "znxqpn3effectwrapper.h"

namespace hwlink_test {

// Element numbers by name in every link test.
using enum xh::client::Element;

// A link message built by hand, with "Ptr4" of the given bytes (none when empty).
Kestrafin::IPtr<qpn3host::HostMessage> LinkMessage(const char* id, const std::vector<uint8_t>& bytes);
// The first `size` bytes of an address as a link message carries it.
std::vector<uint8_t> AddressBytes(const void* object, size_t size = 8);

// What the service double was asked, in order.
std::vector<std::string> ServiceLog();
void ClearServiceLog();

std::u16string BesideTests(const std::u16string& file);

// A morph-data folder with two sets, "Vocal" and "Choir", for the strip storages made while
// it lives.
struct MorphFolder {
    MorphFolder();
    ~MorphFolder();
    std::filesystem::path path;
};

// The device's morph name (element 65) of a channel, written byte by byte; the last byte is
// written with notification, as the device's own change arrives.
void WriteMorphName(IXHQuorvel* memory, uint16_t channel, const std::string& name);

// The reference count of a memory object, read through an add and a release.
inline uint32_t References(IXHQuorvel* memory) {
    memory->AddRef();
    return memory->Release();
}

// The host double; with `service`, the service double is loaded into it; with `noMemory` its
// service makes no device memory.
class LinkHost {
public:
    explicit LinkHost(bool service = true, bool noService = false, bool failInitialize = false,
                      bool noMemory = false);
    ~LinkHost();
    xh::wshost::Host& host() { return *mHost; }
    Kestrafin::FUnknown* context() { return mHost->context(); }

private:
    xhplat::ModuleHandle mModule = nullptr;
    std::unique_ptr<xh::wshost::Host> mHost;
};

// A processor and a controller made, initialised and connected as a host does, the controller
// with a recording component handler.
struct LinkedPair {
    explicit LinkedPair(LinkHost& host);
    ~LinkedPair();
    // The processor's storage works on `memory` and its channel from here on.
    void Attach(IXHQuorvel* memory, uint16_t channel);
    // Calls of the handler that start with `prefix` ("beginEdit", "performEdit").
    std::vector<std::string> Calls(const std::string& prefix) const;

    Kestrafin::Link::ZNXQpn3EffectWrapper* processor = nullptr;
    Kestrafin::Link::ZNXQpn3ControllerWrapper* controller = nullptr;
    qpn3host::RecordingComponentHandler* handler = nullptr;
    Kestrafin::tresult processorStarted = Kestrafin::kResultFalse;
};

// A linked strip pair in the host double over fresh device memory, with the morph folder made
// before its storage and the run loop its editor needs on this (the UI) thread.
struct LinkedStripRig {
    MorphFolder folder;
    LinkHost host;
    LinkedPair pair{host};
    MemoryRef memory = NewMemory();
#ifdef _WIN32
    // The editor's idle timer is a window timer there: UI time passes with messages pumped.
    qpn3host::HostRunLoop loop{true};
#else
    qpn3host::HostRunLoop loop;
#endif
};

}  // namespace hwlink_test
