// The applet's messages, its category value and the start of the control panel program,
// against the registry (a private store off Windows, the prefix's under Wine).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "applet/applet.h"
#include "xhplat/errors.h"
#include "xhplat/process.h"
#include "xhplat/registry.h"
#include "xhplat/testing/scratch_registry.h"

namespace xhapplet {
namespace {

using xhplat::RegKey;
using xhplat::RegRoot;

// Holds one scratch registry for the whole run: googletest calls SetUp before the first test and
// TearDown after the last. Tests therefore share the store, and the fixture has to clear the keys
// between them.
class Scratch : public ::testing::Environment {
public:
    void SetUp() override { registry_.emplace("xhapplet"); }
    void TearDown() override { registry_.reset(); }

private:
    // Optional, so that the store is made in SetUp and not when the object is constructed during
    // static initialization.
    std::optional<xhplat_testing::ScratchRegistry> registry_;
};
// The initializer registers the environment before main runs the tests. Googletest takes ownership
// of the object, so it is not deleted here.
const auto* const kScratch = ::testing::AddGlobalTestEnvironment(new Scratch);

// One message box the applet asked for. The texts are copied because the hook receives views,
// which need not outlive the call.
struct Box {
    std::u16string text, caption;
    uint32_t flags;
};

// The two category keys are written out here instead of being taken from the applet, so a changed
// key there makes the tests fail.
const std::u16string kVista =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Extended Properties\\System.ControlPanel.Category";
const std::u16string kXp =
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Extended Properties\\"
    u"{305CA226-D286-468e-B848-2B2E8E697B74} 2";

// Gives each test a System whose program start and Windows version are played by the fields below,
// and a hook that records message boxes. No process is started. The registry calls are real and go
// to the scratch store, so the constructor and destructor both remove the keys that tests write.
struct AppletTest : ::testing::Test {
    AppletTest() {
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, MachineKeyPath(Build::X64));
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, MachineKeyPath(Build::X86));
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kXp);
        // Windows has the category key; the private store gets it here.
        RegKey k;
        if (RegKey::Create(RegRoot::LocalMachine, kVista, k) == ERROR_SUCCESS) {
            // The category key itself stays between tests, so the values of both builds are
            // removed one by one.
            k.DeleteValue(CategoryValueName(Build::X64));
            k.DeleteValue(CategoryValueName(Build::X86));
        }
        // The hook captures this fixture, so it must not outlive it; the previous hook is kept for
        // the destructor to put back.
        previous = xhplat::SetMessageBoxHook([this](std::u16string_view t, std::u16string_view c, uint32_t f) {
            boxes.push_back({std::u16string(t), std::u16string(c), f});
            return xhplat::kIdOk;
        });
        // Fixed to X64 whatever the test program's own width, so the expected key and value names
        // do not depend on how the tests are built.
        system.build = Build::X64;
        // Records the path and returns startResult as it is at the time of the call, so a test can
        // change the outcome between two launches.
        system.startProgram = [this](const std::u16string& p) {
            started.push_back(p);
            return startResult;
        };
        system.windowsVersion = [this] { return version; };
    }
    // Putting the hook back comes first; a box shown later would otherwise reach a destroyed
    // fixture.
    ~AppletTest() override {
        xhplat::SetMessageBoxHook(previous);
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, MachineKeyPath(Build::X64));
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, MachineKeyPath(Build::X86));
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kXp);
    }
    // Stores `data` as raw bytes, so the type and the terminator are free to be wrong. C:\F takes
    // 10 bytes with its terminator and 8 without. A failed ASSERT leaves this helper but not the
    // test that called it.
    void setPath(Build b, uint32_t type, const std::u16string& data, bool terminator = true) {
        RegKey k;
        ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, MachineKeyPath(b), k), ERROR_SUCCESS);
        const uint32_t bytes = uint32_t((data.size() + (terminator ? 1 : 0)) * 2);
        ASSERT_EQ(k.SetValue(kPathValue, type, data.c_str(), bytes), ERROR_SUCCESS);
    }
    // Reads the value back as raw bytes with its type, so a number of the wrong size or type is
    // seen as it is stored. The name follows system.build, which must be set before the call. A
    // key that cannot be opened gives an empty result.
    std::optional<std::vector<uint8_t>> categoryValue(const std::u16string& key, uint32_t* type) {
        RegKey k;
        if (RegKey::Open(RegRoot::LocalMachine, key, k) != ERROR_SUCCESS) return std::nullopt;
        return k.ReadBinary(CategoryValueName(system.build), type);
    }

    System system;
    std::pair<uint32_t, uint32_t> version{10, 0};
    bool startResult = true;
    // Paths handed to startProgram, in call order, including those whose start was made to fail.
    std::vector<std::u16string> started;
    std::vector<Box> boxes;
    xhplat::MessageBoxHook previous;
};

TEST_F(AppletTest, AnswersTheMessagesAndFillsTheItemRecord) {
    EXPECT_EQ(AppletMessage(system, kCplInit, 0, 0), 1);
    EXPECT_EQ(AppletMessage(system, kCplGetCount, 0, 0), 1);
    // No field starts with the value expected of it, so each one that the message fails to write
    // shows up.
    CplInfo info{-1, -1, -1, 77};
    EXPECT_EQ(AppletMessage(system, kCplInquire, 0, reinterpret_cast<intptr_t>(&info)), 0);
    EXPECT_EQ(info.idIcon, 102);
    EXPECT_EQ(info.idName, 101);
    EXPECT_EQ(info.idInfo, 102);
    EXPECT_EQ(info.lData, 0);
    // Inquire also files the item under "Hardware and Sound" (2) on Windows 10.
    uint32_t type = 0;
    const auto v = categoryValue(kVista, &type);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(type, xhplat::kRegDword);
    // The number 2 as a 32-bit value, lowest byte first.
    EXPECT_EQ(*v, (std::vector<uint8_t>{2, 0, 0, 0}));
    // Other messages (4 select, 6 stop, 7 exit, 8 new-inquire) do nothing and answer 0.
    for (uint32_t m : {0u, 4u, 6u, 7u, 8u, 1000u}) EXPECT_EQ(AppletMessage(system, m, 0, 0), 0) << m;
    // Holds for the whole test: neither the inquire message nor the others start a program or show
    // a box.
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST(AppletCategory, ChosenByWindowsVersion) {
    // The major version decides alone here; a high minor version such as 10 does not lift 4 over
    // the limit.
    EXPECT_FALSE(CategoryFor(4, 10));
    EXPECT_FALSE(CategoryFor(5, 0));  // Windows 2000
    // 5.1 is the lowest version with a category. The ASSERT keeps the next lines from reading an
    // empty optional.
    ASSERT_TRUE(CategoryFor(5, 1));
    EXPECT_EQ(CategoryFor(5, 1)->number, 4u);
    EXPECT_EQ(CategoryFor(5, 2)->number, 4u);
    EXPECT_EQ(CategoryFor(5, 2)->key, kXp);
    EXPECT_EQ(CategoryFor(6, 0)->number, 2u);
    EXPECT_EQ(CategoryFor(10, 0)->key, kVista);
    EXPECT_EQ(CategoryValueName(Build::X64), u"%SystemRoot%\\System32\\zkusb_applet64.cpl");
    EXPECT_EQ(CategoryValueName(Build::X86), u"%SystemRoot%\\System32\\zkusb_applet32.cpl");
}

// Checks which stored values SetCplCategory replaces. Whatever fits in four bytes but is not
// exactly the right number is rewritten, and a longer value survives with its type and bytes. For
// the two-byte number {4, 0} the value read is already 4, so the size check alone causes the
// rewrite. The eight-byte value does not fit the four-byte read and is left.
TEST_F(AppletTest, CategoryValueOverwriteRules) {
    struct Case {
        const char* what;
        bool present;
        uint32_t type;
        std::vector<uint8_t> data;
        uint32_t wantType;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        {"missing", false, 0, {}, xhplat::kRegDword, {4, 0, 0, 0}},
        {"same number", true, xhplat::kRegDword, {4, 0, 0, 0}, xhplat::kRegDword, {4, 0, 0, 0}},
        {"other number", true, xhplat::kRegDword, {9, 0, 0, 0}, xhplat::kRegDword, {4, 0, 0, 0}},
        {"other type", true, xhplat::kRegBinary, {4, 0}, xhplat::kRegDword, {4, 0, 0, 0}},
        {"text of four bytes", true, xhplat::kRegSz, {'x', 0, 0, 0}, xhplat::kRegDword, {4, 0, 0, 0}},
        {"number of two bytes", true, xhplat::kRegDword, {4, 0}, xhplat::kRegDword, {4, 0, 0, 0}},
        {"longer than four bytes", true, xhplat::kRegBinary, {1, 2, 3, 4, 5, 6, 7, 8}, xhplat::kRegBinary,
         {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    version = {5, 1};  // Windows XP: its own key and number 4
    for (Build b : {Build::X64, Build::X86}) {
        system.build = b;
        for (const auto& c : cases) {
            // Each case starts from an empty key; otherwise the value left by the case before
            // would make "missing" untrue in the second round.
            xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, kXp);
            RegKey k;
            ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kXp, k), ERROR_SUCCESS);
            if (c.present) {
                ASSERT_EQ(k.SetValue(CategoryValueName(b), c.type, c.data.data(), uint32_t(c.data.size())),
                          ERROR_SUCCESS);
            }
            k.Close();
            SetCplCategory(system);
            uint32_t type = 0;
            // A fresh read through its own handle, so the check sees what was stored and not what
            // the applet held.
            const auto v = categoryValue(kXp, &type);
            ASSERT_TRUE(v.has_value()) << c.what;
            EXPECT_EQ(type, c.wantType) << c.what;
            EXPECT_EQ(*v, c.want) << c.what;
        }
    }
}

TEST_F(AppletTest, CategoryNeedsAnExistingKeyAndWindowsXpOrLater) {
    version = {5, 1};
    SetCplCategory(system);  // the XP key is absent: nothing is created
    RegKey k;
    EXPECT_NE(RegKey::Open(RegRoot::LocalMachine, kXp, k), ERROR_SUCCESS);
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, kXp, k), ERROR_SUCCESS);
    k.Close();
    // The key exists by now, so the version is the one thing left that stops the write.
    version = {5, 0};
    SetCplCategory(system);
    uint32_t type = 0;
    EXPECT_FALSE(categoryValue(kXp, &type).has_value());
}

// Follows one double click from the registry value to the path given to startProgram, then shows
// that the two builds read different keys.
TEST_F(AppletTest, DoubleClickStartsTheProgramInThePathFolder) {
    setPath(Build::X64, xhplat::kRegSz, u"C:\\Program Files (x86)\\Teskar");
    EXPECT_EQ(AppletMessage(system, kCplDoubleClick, 0, 0), 0);
    EXPECT_EQ(started, (std::vector<std::u16string>{u"C:\\Program Files (x86)\\Teskar\\zkusb_cp.exe"}));
    EXPECT_TRUE(boxes.empty());

    // The x86 build reads the key as written, the x64 build under Wow6432Node.
    started.clear();
    system.build = Build::X86;
    // The x64 key still holds a path at this point, so 0 shows that the x86 build does not fall
    // back to it.
    EXPECT_EQ(LaunchControlPanel(system), 0);
    setPath(Build::X86, xhplat::kRegSz, u"D:\\x86");
    EXPECT_NE(LaunchControlPanel(system), 0);
    EXPECT_EQ(started, (std::vector<std::u16string>{u"D:\\x86\\zkusb_cp.exe"}));
}

// "Path" with or without its trailing backslash names the same program, in both builds.
TEST_F(AppletTest, PathWithOrWithoutItsTrailingSeparatorStartsTheSameProgram) {
    // With its separator this folder has 248 characters, and the 12 of the file name bring the
    // program to 260, one below the buffer's 261.
    const std::u16string fits(247, u'a');
    const struct {
        std::u16string path, program;
    } cases[] = {
        {u"C:\\A B\\C", u"C:\\A B\\C\\zkusb_cp.exe"},
        {u"C:\\A B\\C\\", u"C:\\A B\\C\\zkusb_cp.exe"},
        {u"C:\\", u"C:\\zkusb_cp.exe"},
        {u"C:/A B/C", u"C:/A B/C/zkusb_cp.exe"},
        // 247 + "\\" + 12 = 260 characters: the longest that fits either way.
        {fits + u"\\", fits + u"\\zkusb_cp.exe"},
    };
    for (Build b : {Build::X64, Build::X86}) {
        system.build = b;
        for (const auto& c : cases) {
            // Overwrites the path of the previous case; `started` is cleared as well, so the
            // comparison sees one launch.
            setPath(b, xhplat::kRegSz, c.path);
            started.clear();
            EXPECT_NE(LaunchControlPanel(system), 0);
            EXPECT_EQ(started, std::vector<std::u16string>{c.program});
        }
    }
    EXPECT_TRUE(boxes.empty());
}

// Sends a double click for each way a launch can fail, plus the longest path that works, and
// checks both the start attempt and the box. The message answers 0 either way, so the box is the
// sign of failure.
TEST_F(AppletTest, FailuresShowTheWarningBox) {
    struct Case {
        const char* what;
        // 0 means that no value is written; with writeKey set, the key is then created empty.
        uint32_t type;
        std::u16string path;
        bool terminator;
        bool startOk;
        bool writeKey;
        // Whether startProgram is reached. It is true for "start fails" as well, where the path is
        // good and the start itself reports failure.
        bool wantStart;
    };
    const std::u16string fits(247, u'a');  // 247 + 13 ("\zkusb_cp.exe") = 260 characters
    // Lengths near the limit: 247 characters give a program of 260 and start, 248 give 261 and do
    // not. 261 characters without a terminator are 522 bytes, exactly the buffer, and ProgramPath
    // turns them down. 300 with a terminator are 602 bytes, more than the buffer holds.
    const Case cases[] = {
        {"no key", 0, u"", true, true, false, false},
        {"no value", 0, u"", true, true, true, false},
        {"empty path", xhplat::kRegSz, u"", true, true, true, false},
        {"empty without a terminator", xhplat::kRegSz, u"", false, true, true, false},
        {"expandable text", xhplat::kRegExpandSz, u"C:\\F", true, true, true, false},
        {"binary", xhplat::kRegBinary, u"C:\\F", true, true, true, false},
        {"start fails", xhplat::kRegSz, u"C:\\F", true, false, true, true},
        {"longest that fits", xhplat::kRegSz, fits, true, true, true, true},
        {"program would be cut", xhplat::kRegSz, fits + u"a", true, true, true, false},
        // 261 characters without a terminator fill the buffer exactly.
        {"buffer filled", xhplat::kRegSz, std::u16string(261, u'b'), false, true, true, false},
        {"larger than the buffer", xhplat::kRegSz, std::u16string(300, u'c'), true, true, true, false},
    };
    for (const auto& c : cases) {
        // Without this, "no key" and "no value" could find a path left by an earlier case.
        xhplat::RegDeleteKeyTree(RegRoot::LocalMachine, MachineKeyPath(Build::X64));
        if (c.writeKey && c.type == 0) {
            RegKey k;  // the key without its value
            ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, MachineKeyPath(Build::X64), k), ERROR_SUCCESS);
        } else if (c.writeKey) {
            setPath(Build::X64, c.type, c.path, c.terminator);
        }
        started.clear();
        boxes.clear();
        startResult = c.startOk;
        EXPECT_EQ(AppletMessage(system, kCplDoubleClick, 0, 0), 0) << c.what;
        EXPECT_EQ(started.size(), c.wantStart ? 1u : 0u) << c.what;
        if (c.wantStart) {
            EXPECT_EQ(started[0], c.path + u"\\zkusb_cp.exe") << c.what;
        }
        // A box is due in all other cases, whether the path was refused or the start failed.
        const bool launched = c.wantStart && c.startOk;
        // An ASSERT, because boxes[0] is read below and must exist.
        ASSERT_EQ(boxes.size(), launched ? 0u : 1u) << c.what;
        if (!launched) {
            EXPECT_EQ(boxes[0].text, u"Control Panel could not be launched.");
            EXPECT_EQ(boxes[0].caption, u"Teskar Kestrafin USB Driver");
            EXPECT_EQ(boxes[0].flags, xhplat::kMbOk | xhplat::kMbIconWarning);
        }
    }
}

// Records the order of the reflection calls and the start in one list, so the test can tell that
// reflection is back on before the program starts.
TEST_F(AppletTest, ReflectionIsSwitchedOffOnlyAroundTheRead) {
    setPath(Build::X64, xhplat::kRegSz, u"C:\\F");
    std::vector<std::string> calls;
    // The replaced functions capture these by reference, so changing them later changes the next
    // answer.
    bool disabled = false, queryOk = true;
    system.queryReflection = [&](void* key, bool* d) {
        EXPECT_NE(key, nullptr);
        calls.push_back("query");
        *d = disabled;
        return queryOk;
    };
    system.disableReflection = [&](void*) { calls.push_back("disable"); };
    system.enableReflection = [&](void*) { calls.push_back("enable"); };
    system.startProgram = [&](const std::u16string&) {
        calls.push_back("start");
        return true;
    };
    EXPECT_NE(LaunchControlPanel(system), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"query", "disable", "enable", "start"}));

    calls.clear();
    disabled = true;  // already off: left alone
    // No "enable" may follow either: LaunchControlPanel restores just what it switched off itself.
    EXPECT_NE(LaunchControlPanel(system), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"query", "start"}));

    calls.clear();
    disabled = false;
    // `disabled` is false here, which would call for switching off, so the failed query alone must
    // prevent it.
    queryOk = false;  // could not ask: left alone
    EXPECT_NE(LaunchControlPanel(system), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"query", "start"}));

    calls.clear();
    queryOk = true;
    // The reflection functions are still set, so it is the build check that keeps them from being
    // called.
    system.build = Build::X86;  // the x86 build never asks
    // The x86 build reads another key, so it needs a path of its own to reach the start.
    setPath(Build::X86, xhplat::kRegSz, u"C:\\F");
    EXPECT_NE(LaunchControlPanel(system), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"start"}));
}

}  // namespace
}  // namespace xhapplet
