// Process set-up of the tests: a private registry store, ownership lock and private folder,
// short intervals, and the roles of child processes that the ownership tests start.
#include <cstdlib>
#include <memory>
#include <string>

#include "plyx_fixture.h"
#include "xhplat/process.h"
#include "xhplat/testing/scratch_registry.h"
#include "xhplat/text.h"

namespace xh::plyx::test {

PlyxPtr CreatePlyx() {
    IClassFactory* factory = nullptr;
    if (GetClassObject(kClsidPlyx, IID_IClassFactory, reinterpret_cast<void**>(&factory)) != S_OK) return nullptr;
    IPLYX* p = nullptr;
    factory->CreateInstance(nullptr, kClsidPlyx, reinterpret_cast<void**>(&p));
    factory->Release();
    return PlyxPtr(p);
}

namespace {

using xhplat_testing::SetEnv;

std::string PidText() { return xhplat::FormatUInt(xhplat::CurrentProcessId()); }

// Children inherit the store and the lock name of the test process that started them.
const auto gStore = [] {
    std::unique_ptr<xhplat_testing::ScratchRegistry> store;
    // A child ends with _Exit: a store of its own would be left behind.
    if (!std::getenv("XH_PLYX_TEST_LOCK")) {
        store = std::make_unique<xhplat_testing::ScratchRegistry>("xhplyx-test");
        SetEnv("XH_PLYX_TEST_LOCK", "zkusb_plyx_test_" + PidText());
        // The lock files of this run go with its store, not into the user's private folder.
        xhplat_testing::UsePrivateFolder(store->folder() / "run");
    }
    SetOwnershipLockName(xhplat::Utf8ToUtf16(std::getenv("XH_PLYX_TEST_LOCK")));
    Timings& t = ActiveTimings();
    t.claimRetryMs = 1;
    t.configRetryMs = 1;
    t.probeWaitMs = 100;
    t.firstSilenceMs = 500;
    t.outputReadyWaitMs = 500;
    t.notificationWaitMs = 50;
    return store;
}();

}  // namespace

// Runs this test binary as a child in `role`; its exit code.
uint32_t RunChild(const char* role) {
    SetEnv("XH_PLYX_CHILD", role);
    xhplat::Process child;
    const bool started = child.Start(xhplat::ModuleFilePath(), {u"--gtest_filter=ChildRole.Run"});
    SetEnv("XH_PLYX_CHILD", "");
    if (!started) return 100;
    uint32_t code = 101;
    if (child.Wait(60000, &code) != xhplat::kWaitObject0) return 102;
    return code;
}

// The child's side: "second" finds the device held by another process; "crash" owns it and
// dies without releasing anything.
TEST(ChildRole, Run) {
    const char* role = std::getenv("XH_PLYX_CHILD");
    if (!role || !*role) GTEST_SKIP() << "only in a child process";
    FakeDriver fake;
    xhplat::SetDeviceIoProvider(&fake);
    PlyxPtr p = CreatePlyx();
    const bool ready = p && p->Initialize(nullptr);
    char text[128] = {};
    if (p) p->QueryErrorMessage(text);
    const std::string r = role;
    if (r == "second") std::_Exit(!ready && std::string(text) == kErrorOpen ? 0 : 1);
    if (r == "crash") std::_Exit(ready ? 3 : 1);
    std::_Exit(2);
}

}  // namespace xh::plyx::test
