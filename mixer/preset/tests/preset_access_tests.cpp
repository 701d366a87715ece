// The mixer's preset operations on real files.
#include <gtest/gtest.h>

#include <cerrno>
#include <atomic>
#include <thread>
#include <vector>

#include "preset_fakes.h"
#include "qpnpreset/preset_access.h"
#include "temp_folder.h"

using namespace presettest;
using mixer::checkPresetClassId;
using mixer::PresetFileAccess;

namespace {

// A name with letters outside ASCII, a symbol and spaces, to put the path through the platform's
// own form of open.
const fs::path kUnicodeName = fs::path(u8"Gr\u00FC\u00DFe \u2713 Hall.qpnpreset");

// Saves the state from a fresh component and returns the path. EXPECT_TRUE marks the test as
// failed but does not stop it, so the path comes back even after a failed save.
fs::path savePreset(const TempFolder& dir, const fs::path& name, const Bytes& state, const FUID& id = kEffectId) {
    RecordingComponent comp;
    comp.state = state;
    const fs::path p = dir / name;
    EXPECT_TRUE(PresetFileAccess(&comp).save(pathText(p), id));
    return p;
}

}  // namespace

TEST(PresetFileAccess, SaveWritesThePresetAndLoadReturnsTheState) {
    TempFolder dir;
    const fs::path p = savePreset(dir, kUnicodeName, bytesOf("reverb-state"));
    // The whole file is compared, so header, offsets and list are pinned down along with the
    // state.
    EXPECT_EQ(fileBytes(p), expectedPreset(kEffectIdText, bytesOf("reverb-state")));
    EXPECT_EQ(dir.names().size(), 1u);  // no temporary file left

    RecordingComponent comp;
    // load must clear an errno left by earlier calls, as callers read it to tell a system failure
    // from a refused file.
    errno = EINVAL;
    ASSERT_TRUE(PresetFileAccess(&comp).load(pathText(p), kEffectId));
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(comp.received, std::vector<Bytes>{bytesOf("reverb-state")});

    EXPECT_FALSE(PresetFileAccess(&comp).load(pathText(p), kOtherId));
    // Still the one state from before: a different class id stops the load before the component is
    // called.
    EXPECT_EQ(comp.received.size(), 1u);
}

TEST(PresetFileAccess, EmptyStateRoundTrips) {
    TempFolder dir;
    const fs::path p = savePreset(dir, "empty.qpnpreset", {});
    EXPECT_EQ(fileBytes(p), expectedPreset(kEffectIdText, {}));
    RecordingComponent comp;
    ASSERT_TRUE(PresetFileAccess(&comp).load(pathText(p), kEffectId));
    // The empty chunk has offset 48 and size 0, and the list starts at 48 too. usable accepts
    // that, so setState is called once with nothing to read.
    EXPECT_EQ(comp.received, std::vector<Bytes>{Bytes{}});
}

TEST(PresetFileAccess, SaveReplacesAnOlderPreset) {
    TempFolder dir;
    // The first state is the longer one, so that leftovers of it past the new end would show.
    savePreset(dir, "p.qpnpreset", bytesOf("a much longer first state"));
    const fs::path p = savePreset(dir, "p.qpnpreset", bytesOf("short"));
    EXPECT_EQ(fileBytes(p), expectedPreset(kEffectIdText, bytesOf("short")));
    EXPECT_EQ(dir.names().size(), 1u);
}

TEST(PresetFileAccess, CheckClassId) {
    TempFolder dir;
    const fs::path mine = savePreset(dir, "mine.qpnpreset", bytesOf("x"));
    const fs::path other = savePreset(dir, "other.qpnpreset", bytesOf("x"), kOtherId);
    const fs::path text = dir / "notes.qpnpreset";
    // The text begins with the right four bytes, so it is turned down later: its 43 bytes end
    // inside the list offset that starts at 40.
    writeFile(text, bytesOf("QPN3 is the preset format of the plug-ins.\n"));
    struct Case {
        fs::path path;
        int expected;
    };
    // A folder gives -1 whether the open or the first read fails, which differs between platforms.
    for (const auto& c : {Case{mine, 1}, Case{other, 0}, Case{dir / "missing.qpnpreset", -1}, Case{text, -1},
                          Case{dir.path, -1}}) {
        EXPECT_EQ(checkPresetClassId(pathText(c.path), kEffectId), c.expected) << c.path;
    }
}

TEST(PresetFileAccess, LoadFailures) {
    TempFolder dir;
    RecordingComponent comp;
    errno = 0;
    EXPECT_FALSE(PresetFileAccess(&comp).load(pathText(dir / "missing.qpnpreset"), kEffectId));
    EXPECT_EQ(errno, ENOENT);

    const fs::path text = dir / "notes.qpnpreset";
    writeFile(text, bytesOf("not a preset"));
    EXPECT_FALSE(PresetFileAccess(&comp).load(pathText(text), kEffectId));
    // The file did open, so no system error is left: false with errno 0 means that the content was
    // refused.
    EXPECT_EQ(errno, 0);

    // A component that throws: the exception stays inside.
    const fs::path p = savePreset(dir, "p.qpnpreset", bytesOf("s"));
    comp.setMode = Mode::throws;
    EXPECT_FALSE(PresetFileAccess(&comp).load(pathText(p), kEffectId));
    // One entry shows that the load got as far as the component before the exception.
    EXPECT_TRUE(comp.received.size() == 1u);
}

TEST(PresetFileAccess, ReadOnlyTargetIsRefusedAndLeftAsItWas) {
    TempFolder dir;
    const fs::path p = savePreset(dir, "locked.qpnpreset", bytesOf("old"));
    const Bytes before = fileBytes(p);
    // With the three write bits gone, refusesWrites answers from the permissions alone, so the
    // test holds for root as well.
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    RecordingComponent comp;
    comp.state = bytesOf("new");
    EXPECT_FALSE(PresetFileAccess(&comp).save(pathText(p), kEffectId));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(fileBytes(p), before);
    // The refusal comes before ReplacingFile is opened, so no second file can appear.
    EXPECT_EQ(dir.names().size(), 1u);
}

TEST(PresetFileAccess, FailingComponentLeavesTheOldPresetIntact) {
    TempFolder dir;
    const fs::path p = savePreset(dir, kUnicodeName, bytesOf("old state"));
    const Bytes before = fileBytes(p);
    // Both failures strike after the header has been written, so the old preset survives only
    // because the new file is not committed.
    for (Mode mode : {Mode::fail, Mode::throws}) {
        RecordingComponent comp;
        comp.getMode = mode;
        EXPECT_FALSE(PresetFileAccess(&comp).save(pathText(p), kEffectId));
        EXPECT_EQ(fileBytes(p), before);
        EXPECT_EQ(dir.names().size(), 1u);
        // No file error: the caller shows its own message, not a stale system text.
        EXPECT_EQ(errno, 0);
    }
    // A null component is refused by storeComponentChunk, which again ends the save before the
    // commit.
    EXPECT_FALSE(PresetFileAccess(nullptr).save(pathText(p), kEffectId));
    EXPECT_EQ(fileBytes(p), before);
}

TEST(PresetFileAccess, SaveIntoMissingFolderFails) {
    TempFolder dir;
    RecordingComponent comp;
    comp.state = bytesOf("s");
    EXPECT_FALSE(PresetFileAccess(&comp).save(pathText(dir / "no" / "p.qpnpreset"), kEffectId));
    // The target does not exist, so the write check is skipped and the error comes from opening
    // the ReplacingFile.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(dir / "no"));
}

#if !defined(_WIN32)
// A replaced preset keeps who may read and write it.
TEST(PresetFileAccess, SaveKeepsTheReplacedFilesPermissions) {
    TempFolder dir;
    const fs::path p = savePreset(dir, "private.qpnpreset", bytesOf("old"));
    const fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
    // Owner-only access is narrower than what a new file usually gets, so a replacement that did
    // not take over the old permissions would show.
    fs::permissions(p, own, fs::perm_options::replace);
    savePreset(dir, "private.qpnpreset", bytesOf("new"));
    EXPECT_EQ(fileBytes(p), expectedPreset(kEffectIdText, bytesOf("new")));
    EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, own);
}
#endif

#if !defined(_WIN32)
// Symbolic links need privileges on Windows.
TEST(PresetFileAccess, SaveThroughALinkReplacesTheLinkedFile) {
    TempFolder dir;
    const fs::path real = savePreset(dir, "real.qpnpreset", bytesOf("old"));
    const fs::path link = dir / "link.qpnpreset";
    fs::create_symlink(real, link);
    savePreset(dir, "link.qpnpreset", bytesOf("new"));
    // The name must still be a link after the save; the new content belongs in the file it points
    // to.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fileBytes(real), expectedPreset(kEffectIdText, bytesOf("new")));
}
#endif

// Saves of one preset from several threads at once: each succeeds (on Windows a replace that
// meets another one at the same moment may fail, and says so), the file is always a whole
// preset of one of them, and no temporary file is left.
TEST(PresetFileAccess, SavesFromSeveralThreadsEachReplaceTheFileWhole) {
    TempFolder dir;
    const fs::path p = dir / "shared.qpnpreset";
    constexpr int kThreads = 4, kSaves = 40;
    std::vector<Bytes> states;
    // Each state is 256 KiB of a single letter, so a file mixed from two saves would match none of
    // them.
    for (int t = 0; t < kThreads; ++t) states.push_back(Bytes(256 * 1024, uint8('a' + t)));
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kSaves; ++i) {
                // Each save has its own component; the threads share only the path, the states
                // they read and the atomic failure count.
                RecordingComponent comp;
                comp.state = states[t];
                if (!PresetFileAccess(&comp).save(pathText(p), kEffectId)) ++failed;
            }
        });
    for (auto& th : threads) th.join();
#if !defined(_WIN32)
    EXPECT_EQ(failed.load(), 0);
#else
    // Here it is enough that at least one of the 160 saves succeeded.
    EXPECT_LT(failed.load(), kThreads * kSaves);
#endif
    // Which save comes last is open, so the file is compared with the preset of each thread and
    // must equal one of them.
    const Bytes stored = fileBytes(p);
    bool whole = false;
    for (const Bytes& s : states) whole = whole || stored == expectedPreset(kEffectIdText, s);
    EXPECT_TRUE(whole);
    EXPECT_EQ(dir.names().size(), 1u);
}
