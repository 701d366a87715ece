/*
 * Gives the link tests their shared set-up: a locked log of what the service double was asked,
 * hand-built link messages, a temporary morph-data folder, and a host with a connected processor
 * and controller. LinkHost hands the service module one hook that makes memory and one that writes
 * the log, then lets the host load the same file. LinkedPair initialises both halves against that
 * host's context, so the LinkHost must outlive the pair. Teardown runs backwards: the halves part
 * and terminate, the host goes, and the module is freed last.
 */
#include "link_test_support.h"

#include <fstream>
#include <mutex>
#include <utility>

#include "service_double.h"
#include "xhfakes/fakes.h"
#include "xhplat/thread.h"
#include "zchannel_stripstorage.h"
#include "zqpn3messages.h"

namespace hwlink_test {

using namespace Kestrafin;

namespace {

std::mutex gServiceLock;
std::vector<std::string> gServiceLog;

void RecordService(const char* line) {
    std::lock_guard guard(gServiceLock);
    gServiceLog.emplace_back(line);
}

// Taking the pointer out leaves the MemoryRef null, so its destructor does not drop the reference
// that the caller now owns.
IXHQuorvel* CreateMemory() {
    MemoryRef memory = NewMemory();
    return std::exchange(memory.p, nullptr);
}

}  // namespace

MorphFolder::MorphFolder() {
    namespace fs = std::filesystem;
    // The process id keeps test programs running side by side apart. Within one process the path
    // is the same each time, so only one MorphFolder may live at once.
    path = fs::temp_directory_path() / ("xh-link-morph-" + std::to_string(xhplat::CurrentProcessId()));
    fs::remove_all(path);
    fs::create_directories(path);
    for (const char* name : {"Vocal.kld", "Choir.kld"}) {
        std::ofstream file(path / name, std::ios::binary);
        // Four bytes replace four, so each file stays 512 bytes long: the tag, then 508 zeros.
        std::string block(512, '\0');
        block.replace(0, 4, "KLMD");
        file << block;
    }
    SetMorphDataFolderOverride(path.string());
}

MorphFolder::~MorphFolder() {
    SetMorphDataFolderOverride({});
    // With an error code, a folder that cannot be removed does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void WriteMorphName(IXHQuorvel* memory, uint16_t channel, const std::string& name) {
    // The loop runs one past the name to write its terminating zero, and only that write notifies.
    // "Ab" gives 'A' at 0, 'b' at 1 and 0 at 2; an empty name is a single notified zero. The cast
    // through uint8_t keeps bytes above 127 positive.
    for (uint32_t i = 0; i <= name.size(); ++i)
        memory->SetValue(MorphSystemName, channel, i < name.size() ? int32_t(uint8_t(name[i])) : 0, i, 0, i == name.size());
}

IPtr<qpn3host::HostMessage> LinkMessage(const char* id, const std::vector<uint8_t>& bytes) {
    IPtr<qpn3host::HostMessage> message(new qpn3host::HostMessage, false);
    message->setMessageID(id);
    if (!bytes.empty()) message->getAttributes()->setBinary("Ptr4", bytes.data(), uint32(bytes.size()));
    return message;
}

std::vector<uint8_t> AddressBytes(const void* object, size_t size) {
    uint8_t bytes[8];
    wmq::qpn3::EncodeAddress(object, bytes);
    // The size may be at most 8, the length of the local array.
    return std::vector<uint8_t>(bytes, bytes + size);
}

std::vector<std::string> ServiceLog() {
    std::lock_guard guard(gServiceLock);
    return gServiceLog;
}

void ClearServiceLog() {
    std::lock_guard guard(gServiceLock);
    gServiceLog.clear();
}

std::u16string BesideTests(const std::u16string& file) {
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + file;
}

LinkHost::LinkHost(bool service, bool noService, bool failInitialize, bool noMemory) {
    ClearServiceLog();
    mHost = std::make_unique<xh::wshost::Host>();
    if (!service) return;
    const std::u16string path = BesideTests(XH_SERVICE_DOUBLE_FILE);
    mModule = xhplat::ModuleLoad(path);
    EXPECT_NE(mModule, nullptr);
    if (!mModule) return;
    auto setHooks = reinterpret_cast<SetHooksProc>(xhplat::ModuleSymbol(mModule, "ServiceDoubleSetHooks"));
    EXPECT_NE(setHooks, nullptr);
    // The hooks must be in place before LoadModule below, so that the service already records and
    // makes memory through them when the host starts it.
    if (setHooks) setHooks(noMemory ? nullptr : &CreateMemory, &RecordService, noService, failInitialize);
    std::string error;
    EXPECT_TRUE(mHost->LoadModule(path, &error)) << error;
}

LinkHost::~LinkHost() {
    // As a member the host would otherwise be destroyed after this body, when the hooks are
    // withdrawn and the module is already freed.
    mHost.reset();
    if (mModule) {
        if (auto setHooks = reinterpret_cast<SetHooksProc>(xhplat::ModuleSymbol(mModule, "ServiceDoubleSetHooks")))
            setHooks(nullptr, nullptr, false, false);
        xhplat::ModuleFree(mModule);
    }
}

LinkedPair::LinkedPair(LinkHost& host) {
    processor = new Link::ZNXQpn3EffectWrapper;
    controller = new Link::ZNXQpn3ControllerWrapper;
    // The result is kept, not checked, so that each test can decide what start it expects.
    processorStarted = processor->initialize(host.context());
    EXPECT_EQ(controller->initialize(host.context()), kResultOk);
    handler = new qpn3host::RecordingComponentHandler;
    controller->setComponentHandler(handler);
    processor->connect(controller);
    controller->connect(processor);
}

LinkedPair::~LinkedPair() {
    processor->disconnect(controller);
    controller->disconnect(processor);
    controller->setComponentHandler(nullptr);
    controller->terminate();
    processor->terminate();
    controller->release();
    processor->release();
    handler->release();
}

void LinkedPair::Attach(IXHQuorvel* memory, uint16_t channel) {
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(processor->attachDeviceMemory(memory, channel, 0), kResultOk);
    ASSERT_EQ(processor->setHardwareActive(1), kResultOk);
}

std::vector<std::string> LinkedPair::Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : handler->calls)
        if (call.rfind(prefix, 0) == 0) out.push_back(call);
    return out;
}

}  // namespace hwlink_test
