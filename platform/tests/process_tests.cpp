// Processes, modules, class creation through a registered server, and objects shared with a
// child process (the test binary itself, started with a role in XH_TEST_CHILD).
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "com_server.h"
#include "test_support.h"
#include "xhplat/errors.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"
#include "xhplat/sync.h"
#include "xhplat/testing/scratch_registry.h"
#include "xhplat/text.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#endif

using namespace xhplat;

namespace {

using xhplat_testing::SetEnv;

std::u16string Unique(const char* what) { return xhplat_test::TestKeyPath(what).substr(20); }

// Runs this test binary as a child with `role` and `arg`; returns its exit code.
uint32_t RunChild(const std::string& role, const std::u16string& arg) {
    SetEnv("XH_TEST_CHILD", role + ":" + Utf16ToUtf8(arg));
    Process child;
    uint32_t error = 0;
    bool started = child.Start(ModuleFilePath(), {u"--gtest_filter=-*"}, {}, &error);
    // Wine now and then refuses a process start on a loaded machine with ERROR_INTERNAL_ERROR
    // (1359) before the child runs at all; what these tests check starts after that.
    for (int retry = 0; !started && error == 1359 && retry < 3; ++retry)
        started = child.Start(ModuleFilePath(), {u"--gtest_filter=-*"}, {}, &error);
    SetEnv("XH_TEST_CHILD", "");
    EXPECT_TRUE(started) << error;
    uint32_t code = 0xFFFF;
    EXPECT_EQ(child.Wait(60000, &code), kWaitObject0);
    return code;
}

#if !defined(_WIN32)
namespace pidreuse {

// Runs `body` as a process of a new pid namespace with a /proc of its own, in which the
// process ids from 2 on are given out afresh, as after a reboot or in a container started
// again: its exit code, 77 when namespaces may not be made here.
int InNewPidNamespace(int (*body)(const std::u16string&), const std::u16string& name) {
    const pid_t helper = ::fork();
    if (helper < 0) return 77;
    if (helper == 0) {
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) ::_exit(77);
        const pid_t init = ::fork();
        if (init < 0) ::_exit(77);
        if (init == 0) {
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(77);
            ::_exit(body(name));
        }
        int status = 0;
        ::waitpid(init, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 98);
    }
    int status = 0;
    ::waitpid(helper, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

// The process id that the tests give out twice: one the namespace's own threads (a
// sanitizer's helper) have not taken yet.
constexpr pid_t kReused = 100;

// Forks with the next process id set to `id` (its own helper threads take ids as well).
pid_t ForkAs(pid_t id) {
    std::ofstream last("/proc/sys/kernel/ns_last_pid");
    last << id - 1;
    last.close();
    return ::fork();
}

// Pid kReused takes the mutex, makes a signalled event, and ends holding both.
int TakeAndEnd(const std::u16string& name) {
    const pid_t child = ForkAs(kReused);
    if (child == 0) {
        Handle m = MutexCreate(false, name);
        Handle e = EventCreate(true, true, name + u"-event");
        ::_exit(m && e && WaitOne(m, 0) == kWaitObject0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child == kReused && WIFEXITED(status) ? WEXITSTATUS(status) : 97;
}

// Pid kReused is another process that lives on; the next one finds the mutex free to take.
int TakeWhilePidTwoLives(const std::u16string& name) {
    int gate[2];
    if (::pipe(gate) != 0) return 96;
    const pid_t other = ForkAs(kReused);
    if (other == 0) {
        char c;
        ::close(gate[1]);
        ::_exit(::read(gate[0], &c, 1) < 0 ? 1 : 0);  // until the gate closes
    }
    ::close(gate[0]);
    const pid_t taker = ::fork();
    if (taker == 0) {
        // The event went with its only holder: made afresh, not signalled.
        bool existed = true;
        Handle e = EventCreate(true, false, name + u"-event", &existed);
        if (!e || existed || WaitOne(e, 0) != kWaitTimeout) ::_exit(4);
        Handle m = MutexCreate(false, name);
        const uint32_t r = m ? WaitOne(m, 0) : kWaitFailed;
        ::_exit(r == kWaitObject0 || r == kWaitAbandoned0 ? 0 : r == kWaitTimeout ? 2 : 3);
    }
    int status = 0;
    ::waitpid(taker, &status, 0);
    ::close(gate[1]);
    ::waitpid(other, nullptr, 0);
    return other == kReused && taker != other && WIFEXITED(status) ? WEXITSTATUS(status) : 97;
}

// Waits until the clock ticks that process start times count in have moved on twice, so a
// process started next has another start time than one started before.
void NextStartTime() {
    const long tick = ::sysconf(_SC_CLK_TCK);
    const auto ticks = [tick] {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        return (uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec)) * uint64_t(tick) / 1000000000u;
    };
    for (const uint64_t first = ticks(); ticks() < first + 2;) SleepMs(1);
}

// Forks a process that runs `body`, says its result and then waits for the gate to close.
pid_t ForkHeld(const int gate[2], const int ready[2], int (*body)(const std::u16string&),
               const std::u16string& name, pid_t id = 0) {
    const pid_t child = id ? ForkAs(id) : ::fork();
    if (child != 0) return child;
    ::close(gate[1]);
    const int code = body(name);
    char c = char(code);
    if (::write(ready[1], &c, 1) != 1) ::_exit(95);
    ::read(gate[0], &c, 1);
    ::_exit(code);
}

int Hold(const std::u16string& name) { return MutexCreate(false, name) ? 0 : 1; }

// The process with the ended owner's id (and so its thread's id) finds the mutex abandoned,
// not its own to take again; once it lets go, the mutex is free for others.
int TakeAsReusedIdAndLetGo(const std::u16string& name) {
    Handle m = MutexCreate(false, name);
    if (!m) return 1;
    const uint32_t r = WaitOne(m, 0);
    if (r != kWaitAbandoned0) return r == kWaitObject0 ? 2 : r == kWaitTimeout ? 3 : 4;
    return MutexRelease(m) ? 0 : 5;
}

// In one namespace: one process holds the mutex open throughout, pid kReused takes it and
// ends, and its id is given out again to a process that lives on while another takes the mutex.
int OwnerIdGivenOutAgain(const std::u16string& name) {
    int gate[2], ready[2];
    if (::pipe(gate) != 0 || ::pipe(ready) != 0) return 96;
    char c = 0;
    const pid_t holder = ForkHeld(gate, ready, Hold, name);
    if (::read(ready[0], &c, 1) != 1 || c != 0) return 10;
    const pid_t owner = ForkAs(kReused);
    if (owner == 0) {
        Handle m = MutexCreate(false, name);
        ::_exit(m && WaitOne(m, 0) == kWaitObject0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(owner, &status, 0);
    if (holder <= 0 || owner != kReused || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 97;
    NextStartTime();
    const pid_t again = ForkHeld(gate, ready, TakeAsReusedIdAndLetGo, name, kReused);
    if (::read(ready[0], &c, 1) != 1) return 11;
    int code = again == kReused ? c : 97;
    if (code == 0) {
        const pid_t taker = ::fork();
        if (taker == 0) {
            Handle m = MutexCreate(false, name);
            ::_exit(m && WaitOne(m, 0) == kWaitObject0 ? 0 : 1);
        }
        ::waitpid(taker, &status, 0);
        code = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 12;
    }
    ::close(gate[1]);
    ::waitpid(holder, nullptr, 0);
    ::waitpid(again, nullptr, 0);
    return code;
}

}  // namespace pidreuse
#endif

// Child side: runs before main when XH_TEST_CHILD names a role, and exits with its result.
int RunRole(const std::string& role, const std::u16string& arg) {
    if (role == "set-event") {
        Handle e = EventOpen(arg);
        return e && EventSet(e) ? 0 : 1;
    }
    if (role == "hold-mutex") {  // takes the mutex, says so, and exits still holding it
        Handle m = MutexOpen(arg);
        Handle held = EventOpen(arg + u"-held");
        if (!m || !held || WaitOne(m, 0) != kWaitObject0) return 1;
        EventSet(held);
        return 0;
    }
    if (role == "write-reg") {
        RegKey key;
        if (RegKey::Create(RegRoot::CurrentUser, arg, key) != ERROR_SUCCESS) return 1;
        return key.WriteDword(u"FromChild", 0x5150) == ERROR_SUCCESS ? 0 : 1;
    }
    if (role == "read-reg") {
        RegKey key;
        if (RegKey::Open(RegRoot::CurrentUser, arg, key) != ERROR_SUCCESS) return 101;
        return static_cast<int>(key.ReadDword(u"FromParent").value_or(102));
    }
    if (role == "instance") {
        SingleInstanceLock lock;
        return lock.Acquire(arg) ? 0 : 1;
    }
    if (role == "own-segment") {  // uses named objects in a namespace of its own, then ends
        SetEnv("XH_SYNC_NAMESPACE", Utf16ToUtf8(arg));
        Handle e = EventCreate(true, false, u"segment-user");
        return e && EventSet(e) ? 0 : 1;
    }
#if !defined(_WIN32)
    if (role == "planted-segment") {  // meets a segment file it may not trust: 0 when refused
        SetEnv("XH_SYNC_NAMESPACE", Utf16ToUtf8(arg));
        std::u16string said;
        SetDebugOutputHook([&](std::u16string_view text) { said += text; });
        Handle e = EventCreate(true, false, u"planted-user");
        if (e || !EventCreate(false, false)) return e ? 1 : 0;  // unnamed objects fail as well
        if (SyncSegmentError() != ERROR_ACCESS_DENIED) return 2;
        const bool oneLine = said.find(u"is not used") != std::u16string::npos && said.back() == u'\n' &&
                             said.find(u'\n') == said.size() - 1;
        return oneLine ? 0 : 3;
    }
    if (role == "pid-reuse") {  // a mutex whose owner's process id now names a live process
        const int taken = pidreuse::InNewPidNamespace(pidreuse::TakeAndEnd, arg);
        if (taken != 0) return taken;
        pidreuse::NextStartTime();
        const int again = pidreuse::InNewPidNamespace(pidreuse::TakeWhilePidTwoLives, arg);
        if (again != 0) return again;
        return pidreuse::InNewPidNamespace(pidreuse::OwnerIdGivenOutAgain, arg + u"-kept");
    }
#endif
    if (role == "replacing-signals") return xhplat_test::ReplacingFileSignalCases(Utf16ToUtf8(arg));
#if defined(_WIN32)
    if (role == "replacing-signal-ends") return xhplat_test::ReplacingFileEndedBySignal(Utf16ToUtf8(arg));
#endif
    if (role == "counters") {  // adds 5 to the second counter and ends without closing
        SharedCounters c;
        if (!c.Open(arg, 3)) return 99;
        return c.Add(1, 5);
    }
    return 99;
}

[[maybe_unused]] const int gChildRole = [] {
    const char* spec = std::getenv("XH_TEST_CHILD");
    if (!spec || !*spec) return 0;
    const std::string s = spec;
    const size_t colon = s.find(':');
    std::exit(RunRole(s.substr(0, colon), Utf8ToUtf16(s.substr(colon + 1))));
}();

}  // namespace

// The test programs' own environment setting and registry store.
TEST(TestingHelpers, AnEmptyValueRemovesAVariableAndAScratchStoreGoesWithItsFolder) {
    SetEnv("XH_TEST_HELPER_VALUE", "one");
    ASSERT_NE(std::getenv("XH_TEST_HELPER_VALUE"), nullptr);
    EXPECT_STREQ(std::getenv("XH_TEST_HELPER_VALUE"), "one");
    SetEnv("XH_TEST_HELPER_VALUE", "");
    EXPECT_EQ(std::getenv("XH_TEST_HELPER_VALUE"), nullptr);

    const char* before = std::getenv("XH_REGISTRY_ROOT");
    const std::string kept = before ? before : "";
    std::filesystem::path folder;
    {
        const xhplat_testing::ScratchRegistry scratch("xhplat-helper");
        folder = scratch.folder();
        EXPECT_EQ(folder, std::filesystem::temp_directory_path() /
                              ("xhplat-helper-" + std::to_string(CurrentProcessId())));
#if !defined(_WIN32)
        EXPECT_EQ(std::filesystem::path(std::getenv("XH_REGISTRY_ROOT")), folder / "registry");
#endif
        std::filesystem::create_directories(folder / "registry");
        std::ofstream(folder / "registry" / "key") << "x";
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    SetEnv("XH_REGISTRY_ROOT", kept);
}

TEST(CrossProcess, NamedEventSetByChildWakesParent) {
    const std::u16string name = Unique("child-event");
    Handle e = EventCreate(false, false, name);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(RunChild("set-event", name), 0u);
    EXPECT_EQ(WaitOne(e, 10000), kWaitObject0);
    EXPECT_EQ(WaitOne(e, 10), kWaitTimeout);
    HandleClose(e);
}

#if !defined(_WIN32)
// The segment that holds the named objects goes with the last process that used it (a process
// of its own here: this one's segment is in use by this test program).
TEST(CrossProcess, LastProcessLeavingRemovesTheSyncSegment) {
    const std::string name = "xhplat-test-own-" + std::to_string(CurrentProcessId());
    EXPECT_EQ(RunChild("own-segment", Utf8ToUtf16("/" + name)), 0u);
    const std::filesystem::path folder = Utf16ToUtf8(PrivateFolder());
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(std::filesystem::exists(folder / name));
}

// Objects planted where this user's named objects live: another owner's file, one anyone may
// write, a link, a folder, a socket. Each is refused with its one line and left as it is; the
// rightful user's objects work again once it is gone.
namespace planted {

namespace fs = std::filesystem;

enum class Plant { OpenToAll, OtherOwner, Link, Folder, Socket };

struct Case {
    Plant plant;
    const char* what;
};

constexpr Case kCases[] = {{Plant::OpenToAll, "mode 0666"}, {Plant::OtherOwner, "another owner"}, {Plant::Link, "a link"},
                           {Plant::Folder, "a folder"}, {Plant::Socket, "a socket"}};

// A uid nobody on a test machine has; only root can give a file to it.
constexpr uid_t kOtherUid = 4242;

fs::path Folder() { return Utf16ToUtf8(PrivateFolder()); }

// Turns the file at `path` into the planted object; false when this user cannot plant it.
bool PlantAt(const fs::path& path, Plant plant, const fs::path& target) {
    switch (plant) {
        case Plant::OpenToAll:
            if (!fs::exists(path)) std::ofstream(path) << "";
            return ::chmod(path.c_str(), 0666) == 0;
        case Plant::OtherOwner:
            if (!fs::exists(path)) std::ofstream(path) << "";
            return ::chmod(path.c_str(), 0600) == 0 && ::chown(path.c_str(), kOtherUid, static_cast<gid_t>(-1)) == 0;
        case Plant::Link:
            fs::remove(path);
            fs::create_symlink(target, path);
            return true;
        case Plant::Folder:
            fs::remove(path);
            return fs::create_directory(path);
        case Plant::Socket: {
            fs::remove(path);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            if (path.native().size() >= sizeof address.sun_path) return false;
            std::strcpy(address.sun_path, path.c_str());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
            if (fd >= 0) ::close(fd);  // the socket's file stays
            return bound;
        }
    }
    return false;
}

// What a planted link points at: a file of this user's that nobody else may open (a link's
// target passes every check but the link's own), holding four bytes.
void MakeTarget(const fs::path& target) {
    std::ofstream(target) << "keep";
    ::chmod(target.c_str(), 0600);
}

// The files of the private folder whose names begin with `prefix`.
std::vector<fs::path> FilesOf(const std::string& prefix) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(Folder()))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) out.push_back(entry.path());
    return out;
}

// The one file that `make` adds to the private folder under `prefix`.
fs::path FileMadeBy(const std::string& prefix, const std::function<void()>& make) {
    const auto before = FilesOf(prefix);
    make();
    for (const auto& p : FilesOf(prefix))
        if (std::find(before.begin(), before.end(), p) == before.end()) return p;
    return {};
}

// Records the debug output for as long as it lives.
struct Said {
    Said() {
        SetDebugOutputHook([this](std::u16string_view t) { text += t; });
    }
    ~Said() { SetDebugOutputHook({}); }
    bool OneLineAbout(const fs::path& path) const {
        return text.find(Utf8ToUtf16(path.string() + " is not used")) != std::u16string::npos &&
               text.find(u'\n') == text.size() - 1;
    }
    std::u16string text;
};

// Plants each case at the file that `make` adds to the private folder under `prefix`:
// `refused` (an open by the rightful user, checking its own result) meets each with one line,
// and a link's target keeps its bytes. False when a case needs root to plant.
bool EachPlantIsRefused(const std::string& prefix, const std::function<void()>& make,
                        const std::function<void()>& refused) {
    const fs::path path = FileMadeBy(prefix, make);
    EXPECT_FALSE(path.empty());
    if (path.empty()) return true;
    const fs::path target = path.string() + "-target";
    MakeTarget(target);
    bool planted = true;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        if (!PlantAt(path, c.plant, target)) {
            planted = false;
            continue;
        }
        Said said;
        refused();
        EXPECT_TRUE(said.OneLineAbout(path)) << Utf16ToUtf8(said.text);
        EXPECT_EQ(fs::file_size(target), 4u);
        fs::remove(path);
    }
    fs::remove(path);
    fs::remove(target);
    return planted;
}

}  // namespace planted

TEST(PlantedObjects, ASegmentFileNotOfThisUserIsRefusedAndLeftAlone) {
    using namespace planted;
    bool all = true;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string name = "xhplat-test-planted-" + std::to_string(CurrentProcessId());
        const fs::path path = Folder() / name;
        const fs::path target = Folder() / (name + "-target");
        MakeTarget(target);
        if (!PlantAt(path, c.plant, target)) {  // the other cases still run
            fs::remove(path);
            fs::remove(target);
            all = false;
            continue;
        }
        EXPECT_EQ(RunChild("planted-segment", Utf8ToUtf16("/" + name)), 0u);
        EXPECT_TRUE(fs::exists(fs::symlink_status(path)));  // not removed, not changed
        EXPECT_EQ(fs::file_size(target), 4u);
        fs::remove(path);
        fs::remove(target);
        EXPECT_EQ(RunChild("own-segment", Utf8ToUtf16("/" + name)), 0u);  // the rightful user's works again
    }
    if (!all) GTEST_SKIP() << "planting another owner's file needs root";
}

TEST(PlantedObjects, AnInstanceLockFileNotOfThisUserIsRefusedWithItsCode) {
    using namespace planted;
    const std::u16string name = Unique("planted-lock");
    const bool all = EachPlantIsRefused(
        "xhplat-instance-",
        [&] {
            SingleInstanceLock lock;
            EXPECT_TRUE(lock.Acquire(name));
        },
        [&] {
            SingleInstanceLock lock;
            uint32_t error = 0;
            EXPECT_FALSE(lock.Acquire(name, &error));
            EXPECT_EQ(error, ERROR_ACCESS_DENIED);
        });
    // The rightful user's lock works again, and a second holder learns that it is taken.
    SingleInstanceLock lock;
    uint32_t error = 1;
    ASSERT_TRUE(lock.Acquire(name, &error));
    EXPECT_EQ(error, ERROR_SUCCESS);
    SingleInstanceLock second;
    EXPECT_FALSE(second.Acquire(name, &error));
    EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
    if (!all) GTEST_SKIP() << "planting another owner's file needs root";
}

TEST(PlantedObjects, CountersRefuseAFileNotOfThisUserAndNeverTruncateALinksTarget) {
    using namespace planted;
    const std::u16string name = Unique("planted-counters");
    const bool all = EachPlantIsRefused(
        "xhplat-counters-", [&] { EXPECT_TRUE(SharedCounters().Open(name, 2)); },
        [&] { EXPECT_FALSE(SharedCounters().Open(name, 2)); });
    EXPECT_TRUE(SharedCounters().Open(name, 2));
    if (!all) GTEST_SKIP() << "planting another owner's file needs root";
}

// A runtime folder that others may enter, or one named relative to the working folder (another
// folder in each), is passed over for one of this user's own.
TEST(PlantedObjects, ARuntimeFolderOthersMayEnterOrARelativeOneIsPassedOver) {
    using namespace planted;
    const std::string kept = std::getenv("XDG_RUNTIME_DIR");
    const fs::path open = fs::path(xhplat_test::ScratchDir()) / "open-run";
    const fs::path own = fs::path(xhplat_test::ScratchDir()) / "relative-run";
    fs::create_directories(open);
    fs::create_directories(own);
    ::chmod(open.c_str(), 0755);
    ::chmod(own.c_str(), 0700);
    const fs::path relative = fs::relative(own, fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    for (const fs::path& runtime : {open, relative}) {
        SCOPED_TRACE(runtime.string());
        SetEnv("XDG_RUNTIME_DIR", runtime.string());
        Said said;
        uint32_t error = 1;
        const fs::path used = Utf16ToUtf8(PrivateFolder(&error));
        SetEnv("XDG_RUNTIME_DIR", kept);
        EXPECT_EQ(error, ERROR_SUCCESS);
        EXPECT_EQ(used, fs::path("/tmp/xhplat-" + std::to_string(::geteuid())));
        EXPECT_TRUE(said.OneLineAbout(runtime)) << Utf16ToUtf8(said.text);
        struct stat st {};
        ASSERT_EQ(::stat(used.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
    }
}
#endif

// A signal that ends the run removes the file being written; one the program handles or
// ignores reaches its action, also while the removal's hook goes in.
TEST(CrossProcess, ReplacingFileSignalsEndOnlyWhatWouldEndAnyway) {
    const std::string folder = xhplat_test::ScratchDir() + "/replacing-signals";
    EXPECT_EQ(RunChild("replacing-signals", Utf8ToUtf16(folder)), 0u);
#if defined(_WIN32)
    // The runtime's default action for SIGTERM ends the run with code 3.
    std::filesystem::create_directories(folder);
    EXPECT_EQ(RunChild("replacing-signal-ends", Utf8ToUtf16(folder + "/ended")), 3u);
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // neither the file nor its temporary one
    std::filesystem::remove_all(folder);
#endif
}

#if !defined(_WIN32)
// A mutex left by a process that ended, whose id a live process has since: the next start
// takes it over, not blocked for as long as that other process runs, and an event it alone
// held is made afresh. The process that has the id now finds the mutex abandoned, not its
// own. Run as a user who may make namespaces.
TEST(CrossProcess, MutexOfAnEndedOwnerWhoseIdLivesOnIsTakenOver) {
    const uint32_t code = RunChild("pid-reuse", Unique("pid-reuse"));
    if (code == 77) GTEST_SKIP() << "pid namespaces cannot be made here";
    EXPECT_EQ(code, 0u);
}
#endif

#if !defined(_WIN32)
namespace ownerview {

// Where the owner runs, set up in a forked child; false when this machine cannot.
bool WithoutProc() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0;
}

#ifndef CLONE_NEWTIME
#define CLONE_NEWTIME 0x80
#endif

// Its clocks since the boot are 100 s ahead of everyone else's, and so are the start times it
// reads; processes started from here on are in that namespace.
bool BootedEarlier() {
    if (::unshare(CLONE_NEWTIME) != 0) return false;
    {
        std::ofstream offsets("/proc/self/timens_offsets");
        offsets << "boottime 100 0\n";
        if (!offsets.flush()) return false;
    }
    const pid_t inner = ::fork();
    if (inner < 0) return false;
    if (inner > 0) {
        int status = 0;
        ::waitpid(inner, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    return true;
}

}  // namespace ownerview

// An owner whose start time others cannot read as it does (no /proc where it runs, or its
// clocks in a namespace of their own) is still told apart by its id: the mutex is not taken
// from it while it lives, and is abandoned once it ends.
TEST(CrossProcess, MutexOfAnOwnerSeenOtherwiseIsKeptWhileItLives) {
    const struct {
        const char* where;
        bool (*setUp)();
    } cases[] = {{"without /proc", ownerview::WithoutProc}, {"booted earlier", ownerview::BootedEarlier}};
    int setUp = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::u16string name = Unique("owner-view");
        Handle m = MutexCreate(false, name);
        ASSERT_NE(m, nullptr);
        int gate[2], ready[2];
        ASSERT_EQ(::pipe(gate), 0);
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(gate[1]);
            char said = 77;
            if (c.setUp()) {
                Handle own = MutexOpen(name);
                said = own && WaitOne(own, 0) == kWaitObject0 ? 0 : 1;
            }
            if (::write(ready[1], &said, 1) != 1) ::_exit(1);
            ::read(gate[0], &said, 1);
            ::_exit(0);
        }
        ASSERT_GT(child, 0);
        char said = 1;
        EXPECT_EQ(::read(ready[0], &said, 1), 1);
        if (said != 77) {
            EXPECT_EQ(said, 0);
            EXPECT_EQ(WaitOne(m, 0), kWaitTimeout);
        }
        ::close(gate[1]);
        ::waitpid(child, nullptr, 0);
        for (int fd : {gate[0], ready[0], ready[1]}) ::close(fd);
        if (said != 77) {
            EXPECT_EQ(WaitOne(m, 10000), kWaitAbandoned0);
            EXPECT_TRUE(MutexRelease(m));
            ++setUp;
        }
        HandleClose(m);
    }
    if (!setUp) GTEST_SKIP() << "mount and time namespaces cannot be made here";
}
#endif

TEST(CrossProcess, MutexHeldByEndedChildIsAbandoned) {
    const std::u16string name = Unique("child-mutex");
    Handle m = MutexCreate(false, name);
    Handle held = EventCreate(true, false, name + u"-held");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(RunChild("hold-mutex", name), 0u);
    EXPECT_EQ(WaitOne(held, 0), kWaitObject0);
    EXPECT_EQ(WaitOne(m, 10000), kWaitAbandoned0);
    EXPECT_TRUE(MutexRelease(m));
    HandleClose(held);
    HandleClose(m);
}

TEST(CrossProcess, RegistryValuesPassBetweenProcesses) {
    const std::u16string path = xhplat_test::TestKeyPath("child-reg");
    EXPECT_EQ(RunChild("write-reg", path), 0u);
    RegKey key;
    ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, path, key, RegAccess::ReadWrite), ERROR_SUCCESS);
    EXPECT_EQ(key.ReadDword(u"FromChild"), 0x5150u);
    key.WriteDword(u"FromParent", 77);
    EXPECT_EQ(RunChild("read-reg", path), 77u);
    key.Close();
    RegDeleteKeyTree(RegRoot::CurrentUser, path);
}

TEST(CrossProcess, SingleInstanceLockIsExclusiveAndDiesWithItsHolder) {
    const std::u16string name = u"C:\\Program Files\\Teskar\\" + Unique("instance");
    {
        SingleInstanceLock lock;
        ASSERT_TRUE(lock.Acquire(name));
        EXPECT_EQ(RunChild("instance", name), 1u);
    }
    EXPECT_EQ(RunChild("instance", name), 0u);  // free again, also after that child ended
    SingleInstanceLock again;
    EXPECT_TRUE(again.Acquire(name));
}

TEST(Modules, InprocServerIsRegisteredCreatedAndUnloaded) {
    const std::u16string path = FolderOf(ModuleFilePath()) + kPathSeparator + Utf8ToUtf16(XH_TEST_SERVER_FILE);
    {
        ModuleHandle module = ModuleLoad(path);
        ASSERT_NE(module, nullptr);
        auto doRegister = reinterpret_cast<HRESULT(XH_COMCALL*)()>(ModuleSymbol(module, "DllRegisterServer"));
        ASSERT_NE(doRegister, nullptr);
        ASSERT_EQ(doRegister(), S_OK);
        EXPECT_EQ(ModuleFilePath(reinterpret_cast<const void*>(doRegister)), path);
        ModuleFree(module);
    }
    ASSERT_TRUE(SUCCEEDED(ComInitialize()));
    RegKey server;
    ASSERT_EQ(RegKey::Open(RegRoot::ClassesRoot,
                           u"CLSID\\" + GuidToString16(kClsidTestServerThing) + u"\\InprocServer32", server),
              ERROR_SUCCESS);
    EXPECT_EQ(server.ReadString(u"ThreadingModel"), u"Both");

    ITestServerThing* thing = nullptr;
    ASSERT_EQ(CreateInstance(kClsidTestServerThing, nullptr, kIidTestServerThing,
                             reinterpret_cast<void**>(&thing)),
              S_OK);
    EXPECT_EQ(thing->Answer(), 42);
    EXPECT_TRUE(ModuleIsLoaded(path));
    FreeUnusedLibraries();
    EXPECT_TRUE(ModuleIsLoaded(path));  // an object is alive
    thing->Release();
    FreeUnusedLibraries();
    EXPECT_FALSE(ModuleIsLoaded(path));

    // Unregistered through the module's own export.
    ModuleHandle module = ModuleLoad(path);
    auto doUnregister = reinterpret_cast<HRESULT(XH_COMCALL*)()>(ModuleSymbol(module, "DllUnregisterServer"));
    ASSERT_NE(doUnregister, nullptr);
    EXPECT_EQ(doUnregister(), S_OK);
    ModuleFree(module);
    void* object = nullptr;
    EXPECT_EQ(CreateInstance(kClsidTestServerThing, nullptr, kIidTestServerThing, &object), REGDB_E_CLASSNOTREG);
    ComUninitialize();
}

TEST(Process, StartsInFolderAndReportsMissingProgram) {
    Process p;
    uint32_t error = 0;
    EXPECT_FALSE(p.Start(FolderOf(ModuleFilePath()) + kPathSeparator + u"no-such-program.exe", {}, {}, &error));
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(p.Wait(0), kWaitFailed);
}

TEST(Process, HooksReplaceMessageBoxAndDebugOutput) {
    std::u16string seen;
    auto previous = SetMessageBoxHook([&](std::u16string_view text, std::u16string_view caption, uint32_t flags) {
        seen = std::u16string(caption) + u"|" + std::u16string(text);
        return flags == kMbOkCancel ? kIdCancel : kIdOk;
    });
    EXPECT_EQ(ShowMessageBox(nullptr, u"WMQ_ASSERT( x )", u"WMQ_ASSERT", kMbOkCancel), kIdCancel);
    EXPECT_EQ(seen, u"WMQ_ASSERT|WMQ_ASSERT( x )");
    SetMessageBoxHook(previous);

    std::u16string debug;
    auto previousDebug = SetDebugOutputHook([&](std::u16string_view t) { debug += t; });
    DebugOutput(u"a.cpp(3) : Assert failed: p\n");
    EXPECT_EQ(debug, u"a.cpp(3) : Assert failed: p\n");
    SetDebugOutputHook(previousDebug);

    EXPECT_FALSE(GetSpecialFolder(SpecialFolder::CommonDocuments).empty());
    EXPECT_FALSE(GetSpecialFolder(SpecialFolder::AppData).empty());
}

#if !defined(_WIN32)
// Without HOME the user's folders are in the account's home (here root's, or the test user's),
// never under /tmp, where another user could have made them first.
TEST(Process, WithoutAHomeSpecialFoldersAreInTheAccountsHome) {
    const char* names[] = {"HOME", "XH_FOLDER_APPDATA", "XDG_CONFIG_HOME", "XH_FOLDER_COMMON_DOCUMENTS",
                           "XDG_DOCUMENTS_DIR"};
    std::vector<std::string> kept;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        kept.push_back(value ? value : "");
        SetEnv(name, "");
    }
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const std::string home = account->pw_dir;
    EXPECT_EQ(Utf16ToUtf8(GetSpecialFolder(SpecialFolder::AppData)), home + "/.config");
    EXPECT_EQ(Utf16ToUtf8(GetSpecialFolder(SpecialFolder::CommonDocuments)), home + "/Documents");
    for (size_t i = 0; i < kept.size(); ++i) SetEnv(names[i], kept[i]);
}
#endif

TEST(CrossProcess, SharedCountersAreSeenByEveryProcess) {
    const std::u16string name = Unique("counters");
    {
        SharedCounters c;
        ASSERT_TRUE(c.Open(name, 3));
        EXPECT_EQ(c.Increment(1), 1);
        EXPECT_EQ(RunChild("counters", name), 6u);  // 1 + 5
        EXPECT_EQ(c.Load(1), 6);
        EXPECT_EQ(c.Load(0), 0);
        EXPECT_EQ(c.Load(2), 0);
        EXPECT_EQ(c.Decrement(1), 5);
        EXPECT_EQ(c.Decrement(0), -1);
        EXPECT_EQ(c.Add(3, 1), 0);  // past the count: nothing changes
        SharedCounters same;
        ASSERT_TRUE(same.Open(name, 3));
        EXPECT_EQ(same.Load(1), 5);
        EXPECT_EQ(same.Increment(2), 1);
        EXPECT_EQ(c.Load(2), 1);
        SharedCounters more;
        EXPECT_FALSE(more.Open(name, 4));  // more counters than the users made
        EXPECT_FALSE(more.IsOpen());
        EXPECT_EQ(more.Increment(0), 0);
        SharedCounters none;
        EXPECT_FALSE(none.Open(name, 0));
    }
    // With every user gone, the next one starts from zero again.
    EXPECT_EQ(RunChild("counters", name), 5u);
}
