/*
 * Exercises the registry API through RegKey handles, checking both the values read back and the
 * exact error codes. Tests on the Registry fixture get a key of their own under CurrentUser, which
 * is deleted with everything below it afterwards; the others make and remove their own state. The
 * part built only off Windows goes beneath the API: it finds a key's file on disk with KeyFileOf,
 * damages or replaces it, and then checks what the same calls report. Those tests depend on the
 * XH_REGISTRY_ROOT environment variable, and the two that change the process environment or umask
 * put them back before finishing.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "test_support.h"
#include "xhplat/registry.h"
#include "xhplat/testing/scratch_registry.h"

#if !defined(_WIN32)
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include <sys/stat.h>
#endif

using namespace xhplat;
using xhplat_test::TestKeyPath;

namespace {

// Gives each test an open, writable key at a path built from the test's name. A test may fill or
// damage what lies below path_, but must leave the key itself in place, because TearDown expects
// its deletion to succeed.
class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = TestKeyPath(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A fatal failure here makes GoogleTest skip the test body, so the tests can use key_
        // without checking it. TearDown still runs.
        ASSERT_EQ(RegKey::Create(RegRoot::CurrentUser, path_, key_), ERROR_SUCCESS);
    }
    void TearDown() override {
        // Closed first, so that the fixture holds no handle on the key while its tree is deleted.
        key_.Close();
        EXPECT_EQ(RegDeleteKeyTree(RegRoot::CurrentUser, path_), ERROR_SUCCESS);
    }
    std::u16string path_;
    RegKey key_;
};

}  // namespace

TEST_F(Registry, ValuesOfEveryTypeRoundTrip) {
    const uint8_t blob[] = {0, 1, 2, 0xFF};
    ASSERT_EQ(key_.WriteDword(u"Dword", 0x14434F), ERROR_SUCCESS);
    ASSERT_EQ(key_.WriteString(u"Text", u"Zürich"), ERROR_SUCCESS);
    // The variable reference must come back unexpanded: the read further down expects the literal
    // %TEMP% text.
    ASSERT_EQ(key_.WriteString(u"Expand", u"%TEMP%\\x", kRegExpandSz), ERROR_SUCCESS);
    ASSERT_EQ(key_.WriteBinary(u"Blob", blob, sizeof blob), ERROR_SUCCESS);
    ASSERT_EQ(key_.WriteMultiString(u"Multi", {u"a", u"bc"}), ERROR_SUCCESS);
    // An empty name addresses the key's default value, which is stored beside the named ones.
    ASSERT_EQ(key_.WriteString(u"", u"default"), ERROR_SUCCESS);

    // A second handle on the same path, so the reads do not depend on the handle that wrote.
    // Opened without an access argument it is read-only, which the refused write at the end relies
    // on.
    RegKey reader;
    ASSERT_EQ(RegKey::Open(RegRoot::CurrentUser, path_, reader), ERROR_SUCCESS);
    EXPECT_EQ(reader.ReadDword(u"DWORD"), 0x14434Fu);  // names ignore case
    EXPECT_EQ(reader.ReadString(u"Text"), u"Zürich");
    EXPECT_EQ(reader.ReadString(u"Expand"), u"%TEMP%\\x");
    EXPECT_EQ(reader.ReadString(u""), u"default");
    EXPECT_EQ(reader.ReadMultiString(u"Multi"), (std::vector<std::u16string>{u"a", u"bc"}));
    uint32_t type = 0;
    EXPECT_EQ(reader.ReadBinary(u"Blob", &type), std::vector<uint8_t>(blob, blob + 4));
    EXPECT_EQ(type, kRegBinary);

    // Raw query: size probe, short buffer, exact buffer.
    uint32_t size = 0;
    ASSERT_EQ(reader.QueryValue(u"Text", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, kRegSz);
    EXPECT_EQ(size, 14u);  // six UTF-16 units and the terminator
    // Room for 4 bytes where 14 are needed. The call must fail, yet still replace the size with
    // the full 14 so that a caller can allocate and try again.
    char16_t shortBuf[2];
    uint32_t shortSize = sizeof shortBuf;
    EXPECT_EQ(reader.QueryValue(u"Text", nullptr, shortBuf, &shortSize), ERROR_MORE_DATA);
    EXPECT_EQ(shortSize, 14u);
    EXPECT_EQ(reader.QueryValue(u"Missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    // A read-only handle cannot write.
    EXPECT_EQ(reader.WriteDword(u"Dword", 1), ERROR_ACCESS_DENIED);
}

// The typed readers give no value, instead of a converted or partial one, unless both the stored
// type and the data's shape fit.
TEST_F(Registry, TypedReadsTreatWrongTypeOrSizeAsAbsent) {
    const uint8_t three[] = {1, 2, 3};
    const char16_t noTerminator[] = {u'a', u'b'};
    const uint8_t odd[] = {'a', 0, 0};
    key_.WriteBinary(u"Three", three, 3);
    // Four bytes are the right size for a DWORD, so only the type can cause the refusal. "Three"
    // is wrong in both type and size.
    key_.SetValue(u"DwordAsBinary", kRegBinary, "\x01\0\0\0", 4);
    key_.SetValue(u"NoZero", kRegSz, noTerminator, sizeof noTerminator);
    // Three bytes are one and a half UTF-16 units, so the data cannot be a whole string even
    // though its type is kRegSz. "NoZero" has whole units but no terminator.
    key_.SetValue(u"Odd", kRegSz, odd, sizeof odd);
    key_.WriteDword(u"Number", 7);
    EXPECT_FALSE(key_.ReadDword(u"Three"));
    EXPECT_FALSE(key_.ReadDword(u"DwordAsBinary"));
    EXPECT_FALSE(key_.ReadString(u"NoZero"));
    EXPECT_FALSE(key_.ReadString(u"Odd"));
    EXPECT_FALSE(key_.ReadString(u"Number"));
    EXPECT_FALSE(key_.ReadDword(u"Absent"));
}

TEST_F(Registry, EnumerationAndDeletion) {
    RegKey a, b, deep;
    ASSERT_EQ(key_.CreateSubKey(u"Alpha", a), ERROR_SUCCESS);
    // Creates the missing parent Beta on the way to Deep.
    ASSERT_EQ(key_.CreateSubKey(u"Beta\\Deep", deep), ERROR_SUCCESS);
    // Starts as true so that the check below proves the call wrote false. The different case must
    // open the existing Beta, not add a third key.
    bool created = true;
    ASSERT_EQ(key_.CreateSubKey(u"BETA", b, false, &created), ERROR_SUCCESS);
    EXPECT_FALSE(created);
    key_.WriteDword(u"one", 1);
    key_.WriteDword(u"two", 2);

    std::vector<std::u16string> keys;
    std::u16string name;
    // Indexes run from 0 until the first call that does not succeed. Only direct children are
    // listed, so Deep does not appear, and Beta keeps the spelling it was created with although it
    // was reopened as BETA.
    for (uint32_t i = 0; key_.EnumKey(i, name) == ERROR_SUCCESS; ++i) keys.push_back(name);
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"Beta"}));
    std::vector<std::u16string> values;
    uint32_t type = 0;
    for (uint32_t i = 0; key_.EnumValue(i, name, &type) == ERROR_SUCCESS; ++i) values.push_back(name);
    EXPECT_EQ(values, (std::vector<std::u16string>{u"one", u"two"}));
    // With two subkeys the valid indexes are 0 and 1, so 2 is the first past the end.
    EXPECT_EQ(key_.EnumKey(2, name), ERROR_NO_MORE_ITEMS);

    EXPECT_EQ(key_.DeleteValue(u"ONE"), ERROR_SUCCESS);
    EXPECT_EQ(key_.DeleteValue(u"one"), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(key_.DeleteSubKey(u"Beta"), ERROR_SUCCESS);  // has a subkey
    EXPECT_EQ(key_.DeleteTree(u"Beta"), ERROR_SUCCESS);
    // The handle outlives its key: it was open when the tree was deleted, and using it reports the
    // deletion instead of bringing the key back.
    EXPECT_EQ(deep.WriteDword(u"x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(key_.DeleteSubKey(u"Alpha"), ERROR_SUCCESS);
    EXPECT_EQ(key_.EnumKey(0, name), ERROR_NO_MORE_ITEMS);
    RegKey gone;
    EXPECT_EQ(key_.OpenSubKey(u"Beta", gone), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegKey::Open(RegRoot::CurrentUser, path_ + u"\\Alpha", gone), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, VolatileKeysTakeOnlyVolatileChildren) {
    RegKey vol, child;
    ASSERT_EQ(key_.CreateSubKey(u"Vol", vol, true), ERROR_SUCCESS);
    // The third argument asks for a volatile key. A lasting child cannot sit under a parent that
    // will vanish, so false is refused here and true is accepted below.
    EXPECT_EQ(vol.CreateSubKey(u"Child", child, false), ERROR_CHILD_MUST_BE_VOLATILE);
    ASSERT_EQ(vol.CreateSubKey(u"Child", child, true), ERROR_SUCCESS);
    EXPECT_EQ(child.WriteDword(u"v", 3), ERROR_SUCCESS);
    EXPECT_EQ(child.ReadDword(u"v"), 3u);
}

TEST(RegistryView, ThirtyTwoBitSoftwareLivesUnderWow6432Node) {
    // Takes what follows the first 20 characters of a test path as a suffix for the leaf name. The
    // path must be at least that long, or substr throws.
    const std::u16string leaf = u"XhPlatTest" + TestKeyPath("view").substr(20);
    RegKey key;
    ASSERT_EQ(RegKey::Create(RegRoot::LocalMachine, u"SOFTWARE\\" + leaf, key, RegView::Bits32),
              ERROR_SUCCESS);
    ASSERT_EQ(key.WriteString(u"Path", u"C:\\Program Files (x86)\\Teskar"), ERROR_SUCCESS);
    key.Close();

    RegKey seen;
    // The 64-bit view shows where the 32-bit write really landed: under Wow6432Node, and not at
    // the plain SOFTWARE path, which the next open checks.
    ASSERT_EQ(RegKey::Open(RegRoot::LocalMachine, u"SOFTWARE\\Wow6432Node\\" + leaf, seen,
                           RegAccess::Read, RegView::Bits64),
              ERROR_SUCCESS);
    EXPECT_EQ(seen.ReadString(u"Path"), u"C:\\Program Files (x86)\\Teskar");
    EXPECT_EQ(RegKey::Open(RegRoot::LocalMachine, u"SOFTWARE\\" + leaf, seen, RegAccess::Read,
                           RegView::Bits64),
              ERROR_FILE_NOT_FOUND);
    // Deletes through the 32-bit view, using the path as it was given at creation; the last open
    // confirms that this removed the redirected key.
    EXPECT_EQ(RegDeleteKeyTree(RegRoot::LocalMachine, u"SOFTWARE\\" + leaf, RegView::Bits32),
              ERROR_SUCCESS);
    EXPECT_EQ(RegKey::Open(RegRoot::LocalMachine, u"SOFTWARE\\Wow6432Node\\" + leaf, seen,
                           RegAccess::Read, RegView::Bits64),
              ERROR_FILE_NOT_FOUND);
}

#if !defined(_WIN32)

namespace {

// Turns a key path under CurrentUser into the path of that key's file. For example, "A b\C" gives
// HKCU/k.a%20b/k.c/key below the store's root. XH_REGISTRY_ROOT must be set, since its value is
// used without a null check. If the store's naming changes, this must change with it.
std::filesystem::path KeyFileOf(const std::u16string& path) {
    // Mirrors the store layout: hive folder, then one "k.<folded name>" folder per key.
    std::filesystem::path p = std::filesystem::path(std::getenv("XH_REGISTRY_ROOT")) / "HKCU";
    std::string part;
    // The added backslash ends the last component, so the loop writes it out like the others and
    // needs no extra step afterwards.
    const std::string text = xhplat::Utf16ToUtf8(path) + "\\";
    for (char c : text) {
        if (c == '\\') {
            std::string enc = "k.";
            for (char d : part) {
                // Works on UTF-8 bytes, so a non-ASCII letter becomes one escape per byte, as é
                // becomes %C3%A9. The cast matters because isalnum is undefined for negative char
                // values. The hex buffer holds exactly a percent sign, two digits and the
                // terminator.
                if (std::isalnum(static_cast<unsigned char>(d)) || d == '-' || d == '_') enc += char(std::tolower(d));
                else { char hex[4]; std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(d)); enc += hex; }
            }
            p /= enc;
            part.clear();
        } else {
            part += c;
        }
    }
    return p / "key";
}

}  // namespace

// A process without a home keeps its store in this user's private folder, not in a folder
// under /tmp that anyone may have made first.
TEST(RegistryStore, WithoutAHomeTheStoreIsInThisUsersPrivateFolder) {
    namespace fs = std::filesystem;
    const fs::path runtime = fs::path(xhplat_test::ScratchDir()) / "no-home-runtime";
    fs::create_directory(runtime);
    // Sets the mode to exactly 0700, whatever the umask left at creation.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    // The variables blanked for this test. The same index pairs a name here with its saved value
    // in kept, so the order must not change between saving and restoring.
    const char* names[] = {"XH_REGISTRY_ROOT", "XDG_DATA_HOME", "HOME", "XDG_RUNTIME_DIR"};
    std::vector<std::string> kept;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        // getenv returns null for an unset variable, and a std::string cannot be built from null.
        kept.push_back(value ? value : "");
        xhplat_testing::SetEnv(name, "");
    }
    // Set after the loop, which has just blanked it along with the others. It is now the only one
    // of the four that names a folder.
    xhplat_testing::SetEnv("XDG_RUNTIME_DIR", runtime.string());
    {
        RegKey key;
        EXPECT_EQ(RegKey::Create(RegRoot::CurrentUser, TestKeyPath("NoHome"), key), ERROR_SUCCESS);
        EXPECT_EQ(key.WriteDword(u"v", 1), ERROR_SUCCESS);
    }
    EXPECT_TRUE(fs::is_directory(runtime / "xhln4" / "registry" / "HKCU"));
    for (size_t i = 0; i < kept.size(); ++i) xhplat_testing::SetEnv(names[i], kept[i]);
    fs::remove_all(runtime);
}

// The store stands in for the user's own registry: under an umask that opens everything, or
// one that takes even the owner's write, its folders (and the missing parents it makes) are
// still 0700 and its files 0600.
TEST(RegistryStore, UnderAnyUmaskTheStoreIsStillTheUsersOwn) {
    namespace fs = std::filesystem;
    // Mask 0 takes nothing away, while 0277 would turn a requested 0700 into 0500 and 0600 into
    // 0400. Exact modes under both show that the store does not leave them to the umask.
    for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        const fs::path top = fs::path(xhplat_test::ScratchDir()) / "umask";
        const std::string kept = std::getenv("XH_REGISTRY_ROOT");
        xhplat_testing::SetEnv("XH_REGISTRY_ROOT", (top / "data" / "registry").string());
        // umask returns the previous mask, kept here for restoring. The local variable hides the
        // function's name, so the calls need the leading colons. The mask is process-wide and must
        // be put back before other files are made.
        const mode_t umask = ::umask(mask);
        {
            RegKey key, child;
            EXPECT_EQ(RegKey::Create(RegRoot::CurrentUser, u"Software\\Teskar\\Open", key), ERROR_SUCCESS);
            EXPECT_EQ(key.WriteDword(u"PeriodFrames", 256), ERROR_SUCCESS);
            EXPECT_EQ(key.WriteDword(u"PeriodFrames", 512), ERROR_SUCCESS);  // a key file replaced
            EXPECT_EQ(RegKey::Create(RegRoot::LocalMachine, u"Software\\Teskar", child), ERROR_SUCCESS);
        }
        ::umask(umask);
        xhplat_testing::SetEnv("XH_REGISTRY_ROOT", kept);
        // The iterator does not yield top itself, so top is not counted. The five keys are
        // Software, Teskar and Open in one hive, and Software and Teskar in the other.
        size_t folders = 0, files = 0;
        for (const auto& e : fs::recursive_directory_iterator(top)) {
            SCOPED_TRACE(e.path().string());
            struct stat st {};
            // lstat examines the entry itself and would not follow a link to some other file's
            // mode.
            ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
            if (S_ISDIR(st.st_mode)) {
                EXPECT_EQ(st.st_mode & 07777, 0700u);
                ++folders;
            } else {
                EXPECT_EQ(st.st_mode & 07777, 0600u);
                ++files;
            }
        }
        // data, registry, two hives and five keys; the lock and five key files.
        EXPECT_EQ(folders, 9u);
        EXPECT_EQ(files, 6u);
        // Clears the tree so that the second mask also starts with nothing and every folder is
        // created under it.
        fs::remove_all(top);
    }
}

TEST_F(Registry, DamagedKeyFileIsReportedAndLosesNoOtherKey) {
    RegKey good, bad;
    ASSERT_EQ(key_.CreateSubKey(u"Good", good), ERROR_SUCCESS);
    ASSERT_EQ(key_.CreateSubKey(u"Bad", bad), ERROR_SUCCESS);
    good.WriteDword(u"kept", 5);
    bad.WriteDword(u"lost", 6);
    const auto file = KeyFileOf(path_ + u"\\Bad");
    // Shows that KeyFileOf agrees with the store's layout; otherwise the damage below would miss
    // the real key file.
    ASSERT_TRUE(std::filesystem::exists(file));
    // The temporary stream is flushed and closed at the end of the statement, so the damage is on
    // disk before the next call.
    std::ofstream(file, std::ios::trunc) << "XHREG 1\nvalue 4 zz";

    // This handle was opened while the file was whole, so the error shows that the query looks at
    // the file's present content.
    EXPECT_EQ(bad.QueryValue(u"lost", nullptr, nullptr, nullptr), ERROR_BADDB);
    EXPECT_EQ(bad.WriteDword(u"new", 1), ERROR_BADDB);  // never overwrites what is left
    EXPECT_EQ(good.ReadDword(u"kept"), 5u);
    std::vector<std::u16string> keys;
    std::u16string name;
    for (uint32_t i = 0; key_.EnumKey(i, name) == ERROR_SUCCESS; ++i) keys.push_back(name);
    // Both names are still listed: a damaged key does not end the enumeration or drop out of it.
    EXPECT_EQ(keys.size(), 2u);
    // The damaged key can still be deleted and made again.
    EXPECT_EQ(key_.DeleteTree(u"Bad"), ERROR_SUCCESS);
    ASSERT_EQ(key_.CreateSubKey(u"Bad", bad), ERROR_SUCCESS);
    EXPECT_EQ(bad.WriteDword(u"new", 1), ERROR_SUCCESS);
}

// Emptying a damaged key (every value and subkey) makes it whole again, its name kept.
TEST_F(Registry, EmptyingADamagedKeyMakesItUsable) {
    RegKey bad, child;
    ASSERT_EQ(key_.CreateSubKey(u"Bad", bad), ERROR_SUCCESS);
    ASSERT_EQ(bad.CreateSubKey(u"Child", child), ERROR_SUCCESS);
    child.Close();
    // Without its name line the key takes its folder's (case-folded) name.
    const struct {
        const char* damage;
        const char16_t* name;
    } cases[] = {{"XHREG 1\nvalue 4 zz", u"bad"}, {"XHREG 1\nname 426164\nvalue 4 6c6f7374 06000000\n", u"Bad"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        std::ofstream(KeyFileOf(path_ + u"\\Bad"), std::ios::trunc) << c.damage;
        ASSERT_EQ(bad.QueryValue(u"lost", nullptr, nullptr, nullptr), ERROR_BADDB);
        // An empty subkey name empties the key itself and leaves it in place, so the same handle
        // can write again straight away.
        EXPECT_EQ(bad.DeleteTree(u""), ERROR_SUCCESS);
        EXPECT_EQ(bad.WriteDword(u"new", 1), ERROR_SUCCESS);
        EXPECT_EQ(bad.ReadDword(u"new"), 1u);
        std::u16string name;
        EXPECT_EQ(bad.EnumKey(0, name), ERROR_NO_MORE_ITEMS);
        ASSERT_EQ(key_.EnumKey(0, name), ERROR_SUCCESS);
        EXPECT_EQ(name, c.name);
    }
}

// A key file that is no plain file (a link to an endless device, a pipe nobody writes) or
// larger than any the store writes is damaged: the calls fail at once, with bounded memory.
TEST_F(Registry, KeyFileThatIsNoPlainFileOrTooLargeIsDamaged) {
    namespace fs = std::filesystem;
    RegKey bad;
    ASSERT_EQ(key_.CreateSubKey(u"Bad", bad), ERROR_SUCCESS);
    const fs::path file = KeyFileOf(path_ + u"\\Bad");
    const auto makeZeroLink = [&] { fs::create_symlink("/dev/zero", file); };
    // A failed ASSERT inside a lambda leaves only the lambda, not the test.
    const auto makePipe = [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); };
    const auto makeHuge = [&] {
        std::ofstream(file) << "XHREG 1\nname 626164\n";
        // Grows the file to 4 GiB, so a reader that loaded it whole before checking would need
        // that much memory.
        fs::resize_file(file, uint64_t(1) << 32);  // sparse: no disk taken
    };
    // Well formed but past the limit: one value of 32 MiB and a byte (twice that as hex).
    const auto makeWholeButTooLarge = [&] {
        // The digit count is 2 * 33554432 + 2 = 67108866, which is 33554433 bytes of data. The
        // closing end line keeps the form complete, leaving size as the only ground for refusal.
        std::ofstream(file) << "XHREG 1\nname 626164\nvalue 3 6869 " << std::string((size_t(32) << 20) * 2 + 2, 'a')
                            << "\nend\n";
    };
    // Each lambda has its own type, so they are wrapped in std::function to share one list.
    for (const auto& make : {std::function<void()>(makeZeroLink), std::function<void()>(makePipe),
                             std::function<void()>(makeHuge), std::function<void()>(makeWholeButTooLarge)}) {
        // The old file must go first: create_symlink and mkfifo fail on an existing path, and
        // opening a stream over the link or pipe would write to its target.
        fs::remove(file);
        make();
        EXPECT_EQ(bad.QueryValue(u"v", nullptr, nullptr, nullptr), ERROR_BADDB);
        EXPECT_EQ(bad.WriteDword(u"v", 1), ERROR_BADDB);
        std::u16string name;
        EXPECT_EQ(key_.EnumKey(0, name), ERROR_SUCCESS);
        EXPECT_EQ(name, u"bad");  // listed still, by its folder's name
    }
    fs::remove(file);
}

// A value too large for the store's key file is refused and the key keeps what it held.
TEST_F(Registry, ValueTooLargeForTheKeyFileIsRefusedAndTheKeyKept) {
    ASSERT_EQ(key_.WriteDword(u"kept", 7), ERROR_SUCCESS);
    // 40 MiB takes 80 MiB as hex, well past what the key file may hold. The 8 MiB value below must
    // fit, so the two together bracket the limit.
    const std::vector<uint8_t> huge(size_t(40) << 20, 0xAB);
    EXPECT_EQ(key_.WriteBinary(u"huge", huge.data(), uint32_t(huge.size())), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(key_.ReadDword(u"kept"), 7u);
    // The refused value leaves no trace, not even an empty entry.
    EXPECT_EQ(key_.QueryValue(u"huge", nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    const std::vector<uint8_t> large(size_t(8) << 20, 0xCD);
    ASSERT_EQ(key_.WriteBinary(u"large", large.data(), uint32_t(large.size())), ERROR_SUCCESS);
    EXPECT_TRUE(key_.ReadBinary(u"large") == large);
}

// Subkey folders whose names the store never writes (hand-made or damaged) name no key: the
// listing skips them and goes on; a folder that lost only its key file still lists by name.
TEST_F(Registry, DamagedFolderNamesAreNotListed) {
    RegKey good;
    ASSERT_EQ(key_.CreateSubKey(u"Good", good), ERROR_SUCCESS);
    // Going up twice leads from the key file to the Good folder and then to the fixture key's own
    // folder, where subkey folders sit.
    const auto dir = KeyFileOf(path_ + u"\\Good").parent_path().parent_path();
    // Each name breaks the encoding in some way: escapes that are cut short or not hex, an escaped
    // letter that should stand plain (%41), an unfolded capital, lower-case hex digits, or a byte
    // that is not valid UTF-8 (%FF).
    for (const char* name : {"k.%zz", "k.a%4", "k.%4", "k.%", "k.%41", "k.Upper", "k.%c3%a9", "k.%FF",
                             "k.%2"})
        ASSERT_TRUE(std::filesystem::create_directory(dir / name)) << name;
    ASSERT_TRUE(std::filesystem::create_directory(dir / "k.lost%C3%A9"));

    std::vector<std::u16string> keys;
    std::u16string name;
    // Kept outside the loop because any failure ends it; the check afterwards tells a true end of
    // the list from an error at a bad folder.
    uint32_t rc = ERROR_SUCCESS;
    for (uint32_t i = 0; (rc = key_.EnumKey(i, name)) == ERROR_SUCCESS; ++i) keys.push_back(name);
    EXPECT_EQ(rc, ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Good", u"lost\u00e9"}));
}

TEST_F(Registry, VolatileKeyOfAnEarlierBootIsGone) {
    RegKey vol;
    ASSERT_EQ(key_.CreateSubKey(u"Vol", vol, true), ERROR_SUCCESS);
    vol.Close();
    const auto file = KeyFileOf(path_ + u"\\Vol");
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto pos = content.find("volatile ");
    ASSERT_NE(pos, std::string::npos);
    // Replaces the one line from "volatile " up to its newline, so the rest of the file stays as
    // the store wrote it.
    content.replace(pos, content.find('\n', pos) - pos, "volatile earlier-boot");
    std::ofstream(file, std::ios::trunc) << content;

    EXPECT_EQ(key_.OpenSubKey(u"Vol", vol), ERROR_FILE_NOT_FOUND);
    std::u16string name;
    EXPECT_EQ(key_.EnumKey(0, name), ERROR_NO_MORE_ITEMS);
    bool created = false;
    // The stale key must count as absent here too: the call reports a new key, and a lasting one
    // may take the volatile key's name.
    ASSERT_EQ(key_.CreateSubKey(u"Vol", vol, false, &created), ERROR_SUCCESS);
    EXPECT_TRUE(created);
}

#endif
