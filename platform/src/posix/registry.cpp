// File-backed registry. Layout under the store root:
//   HKCU/, HKLM/           hive roots
//   <key>/k.<name>/        one folder per subkey, named by its case-folded, escaped name
//   <key>/key              the key's own name, volatility and values (text, hex data)
//   .lock                  flock: shared for reads, exclusive for writes
// Keys appear and disappear by renaming whole folders, and value files are replaced by
// rename, so a reader never sees half a write.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "xhplat/registry.h"
#include "xhplat/replacing_file.h"
#include "xhplat/text.h"
#include "private_folder.h"

namespace xhplat {

namespace {

namespace fs = std::filesystem;

// name keeps the spelling it was first set with, while lookups go through EqualNoCase. data is
// stored as raw bytes and is not checked against type.
struct Value {
    std::u16string name;
    uint32_t type = kRegNone;
    std::vector<uint8_t> data;
};

// The decoded content of one key file. Subkeys are not part of it, as they are folders next to the
// file. The order of values is the order in the file, and EnumValue's index counts along it.
struct KeyFile {
    std::u16string name;
    std::string bootId;  // non-empty for a volatile key
    std::vector<Value> values;
};

// Sits behind RegKey::handle_. It holds a path and no open file or lock, so the key can disappear
// between two calls; the value calls load it afresh and then return ERROR_KEY_DELETED. writable is
// fixed when the handle is made and tested by the calls that change the store.
struct KeyImpl {
    fs::path dir;
    bool writable;
};

constexpr char kKeyFileMagic[] = "XHREG 1";
constexpr char kKeyFile[] = "key";
// No key file the store writes is larger (a value's bytes take twice their size as hex): a
// larger one is damaged, and reading it whole would take memory without end.
constexpr size_t kMaxKeyFileBytes = size_t(64) << 20;

// The first variable that is set and not empty decides. XH_REGISTRY_ROOT names the store folder
// itself, while the others are only its base: HOME=/home/u gives
// /home/u/.local/share/xhln4/registry.
fs::path StoreRoot() {
    if (const char* root = std::getenv("XH_REGISTRY_ROOT"); root && *root) return root;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return fs::path(data) / "xhln4" / "registry";
    if (const char* home = std::getenv("HOME"); home && *home)
        return fs::path(home) / ".local" / "share" / "xhln4" / "registry";
    // Without a home the store is in this user's private folder: a folder under /tmp that
    // another user made first would hand them the store. No private folder: a path that
    // cannot be made, so every call fails.
    const std::string folder = posix::PrivateFolderPath(nullptr);
    return folder.empty() ? fs::path("/dev/null/xhln4-registry") : fs::path(folder) / "xhln4" / "registry";
}

// The store stands in for the user's own registry, which no other user reads or changes:
// its folders are made with mode 0700 and its key files 0600, whatever the umask. Missing
// parents are made so as well, as a user's data folders are.
// One folder made 0700 (the umask may take more away); false with errno when it is not made.
bool MakePrivateFolder(const fs::path& dir) {
    // An existing folder makes mkdir fail with EEXIST, so the chmod below reaches only folders
    // made here and leaves the mode of others alone.
    if (::mkdir(dir.c_str(), 0700) != 0) return false;
    ::chmod(dir.c_str(), 0700);
    return true;
}

void MakePrivateFolders(const fs::path& dir, std::error_code& ec) {
    ec.clear();
    if (dir.empty() || fs::is_directory(dir, ec)) return;
    // Parents come first. The test above may have left an error in ec for the missing folder; the
    // inner call clears it on entry, so afterwards ec speaks of the parents only.
    MakePrivateFolders(dir.parent_path(), ec);
    if (ec) return;
    // EEXIST is no failure, as another process may have made the folder since the test above.
    if (!MakePrivateFolder(dir) && errno != EEXIST) ec = std::error_code(errno, std::generic_category());
}

// The kernel draws a new id at each boot, so a volatile key that carries another id belongs to an
// earlier one. The fallback must be a non-empty word without spaces: an empty bootId marks a
// lasting key, and Parse reads the id as a single field.
const std::string& CurrentBootId() {
    static const std::string id = [] {
        std::ifstream in("/proc/sys/kernel/random/boot_id");
        std::string s;
        std::getline(in, s);
        return s.empty() ? std::string("boot") : s;
    }();
    return id;
}

// Holds one flock for the whole store until the end of the scope. A call takes it once, before its
// first Load, and must not make a second StoreLock meanwhile: the two open the file separately, so
// an exclusive one would wait for its own caller without end.
class StoreLock {
public:
    StoreLock(const fs::path& root, bool exclusive) {
        std::error_code ec;
        MakePrivateFolders(root, ec);
        const fs::path lock = root / ".lock";
        // O_EXCL tells whether this call made the file, and only then is its mode set. O_CLOEXEC
        // keeps a started program from inheriting the descriptor, which would hold the lock beyond
        // this object's life.
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::fchmod(fd_, 0600);  // whatever the umask
        else if (errno == EEXIST)
            fd_ = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
        if (fd_ >= 0) ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
    }
    ~StoreLock() {
        if (fd_ >= 0) ::close(fd_);  // releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    int fd_ = -1;
};

// Folds A to Z only, so Ä and ä stay different names. Folder names on disk are built with this
// rule; changing it would leave existing keys out of reach.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// Foo.Bar becomes k.foo%2Ebar. Escaping dots and slashes keeps a name such as .. from leading out
// of its parent folder: it becomes k.%2E%2E. The k. prefix keeps subkeys apart from the key file
// and from the tmp. and del. folders.
std::string Encode(std::u16string_view name) {
    std::u16string folded(name);
    for (auto& c : folded) c = Fold(c);
    const std::string utf8 = Utf16ToUtf8(folded);
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "k.";
    for (unsigned char c : utf8) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ' ') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The name a subkey folder stands for; nothing for a folder name that Encode never writes
// (a damaged escape, an unescaped capital or sign, bytes that are not UTF-8).
std::optional<std::u16string> Decode(const std::string& dirName) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (dirName.rfind("k.", 0) != 0) return std::nullopt;
    std::string utf8;
    for (size_t i = 2; i < dirName.size(); ++i) {
        if (dirName[i] != '%') {
            utf8 += dirName[i];
            continue;
        }
        // i + 2 is the index of the second digit, so an escape cut off at the end is refused
        // before it is read. Only capital digits pass, as Encode writes no others.
        const int hi = i + 2 < dirName.size() ? hex(dirName[i + 1]) : -1;
        const int lo = hi >= 0 ? hex(dirName[i + 2]) : -1;
        if (lo < 0) return std::nullopt;
        utf8 += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    std::u16string name = Utf8ToUtf16(utf8);
    // Encoding the result again catches spellings that decode but are not the one Encode uses:
    // k.%61 gives the name a, whose folder is k.a, so it is refused. That way a key has exactly
    // one folder name.
    if (Encode(name) != dirName) return std::nullopt;
    return name;
}

std::vector<std::u16string> Split(std::u16string_view path) {
    std::vector<std::u16string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find(u'\\', pos);
        if (end == std::u16string_view::npos) end = path.size();
        if (end > pos) parts.emplace_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

std::string ToHex(const uint8_t* data, size_t size) {
    // Parse splits lines at spaces, so an empty field would vanish and shift those after it. The
    // dash holds its place, and FromHex turns it back into no bytes.
    if (size == 0) return "-";
    static const char kHex[] = "0123456789abcdef";
    std::string s;
    s.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        s += kHex[data[i] >> 4];
        s += kHex[data[i] & 15];
    }
    return s;
}

bool FromHex(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    if (text == "-") return true;
    if (text.size() % 2 != 0) return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        // out may be partly filled by now; Parse gives up on the whole file when this returns
        // false.
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

// Names are written as hex so that a space or line break in them cannot split a field or a line.
// The empty name becomes a dash.
std::string NameHex(std::u16string_view name) {
    const std::string utf8 = Utf16ToUtf8(name);
    return ToHex(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

bool NameFromHex(const std::string& text, std::u16string& out) {
    std::vector<uint8_t> bytes;
    if (!FromHex(text, bytes)) return false;
    out = Utf8ToUtf16(std::string(bytes.begin(), bytes.end()));
    return true;
}

// Reads what Serialise writes, such as value 4 - 01000000 for an unnamed value of type 4 with four
// bytes. A name line is required, and nothing after the end line is read. On failure key keeps
// what was read so far; DeleteTree relies on that to recover the name of a damaged key.
bool Parse(const std::string& content, KeyFile& key) {
    std::istringstream in(content);
    std::string line;
    if (!std::getline(in, line) || line != kKeyFileMagic) return false;
    bool haveName = false;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "name") {
            std::string hex;
            if (!(fields >> hex) || !NameFromHex(hex, key.name)) return false;
            haveName = true;
        } else if (tag == "volatile") {
            if (!(fields >> key.bootId)) return false;
        } else if (tag == "value") {
            Value v;
            std::string nameHex, dataHex;
            if (!(fields >> v.type >> nameHex >> dataHex)) return false;
            if (!NameFromHex(nameHex, v.name) || !FromHex(dataHex, v.data)) return false;
            key.values.push_back(std::move(v));
        } else if (tag == "end") {
            return haveName;
        } else {
            return false;
        }
    }
    return false;  // a file without its end line was cut short
}

// Must stay in step with Parse. A lasting key named Run gives the magic line, name 52756e, its
// value lines and end; the volatile line appears only when bootId is set.
std::string Serialise(const KeyFile& key) {
    std::string s = std::string(kKeyFileMagic) + "\nname " + NameHex(key.name) + "\n";
    if (!key.bootId.empty()) s += "volatile " + key.bootId + "\n";
    for (const auto& v : key.values)
        s += "value " + std::to_string(v.type) + " " + NameHex(v.name) + " " +
             ToHex(v.data.data(), v.data.size()) + "\n";
    s += "end\n";
    return s;
}

// Damaged is not Absent: such a key still exists, can be opened and leads on to its subkeys. The
// value calls refuse it with ERROR_BADDB, and DeleteTree can write it afresh.
enum class KeyState { Present, Absent, Damaged };

// Reads a key's file. A volatile key of an earlier boot counts as absent.
KeyState Load(const fs::path& dir, KeyFile& key) {
    // Callers reuse one KeyFile while walking down a path, and Parse appends to values; without
    // this reset a key would also show the values of its parent.
    key = KeyFile{};
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return KeyState::Absent;
    const fs::path file = dir / kKeyFile;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) {
        // Hive roots have no file until their first value.
        return dir.filename().string().rfind("k.", 0) != 0 ? KeyState::Present : KeyState::Damaged;
    }
    // A device or pipe in its place would be read without end or wait for a writer.
    if (!fs::is_regular_file(status)) return KeyState::Damaged;
    std::ifstream in(file, std::ios::binary);
    if (!in) return KeyState::Damaged;
    std::string content;
    char block[65536];
    // The last block is usually short, which makes read report failure although bytes arrived;
    // gcount keeps the loop going for them. The size is tested before appending, so content never
    // grows past the limit.
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        if (content.size() + size_t(in.gcount()) > kMaxKeyFileBytes) return KeyState::Damaged;
        content.append(block, size_t(in.gcount()));
    }
    if (in.bad() || !Parse(content, key)) return KeyState::Damaged;
    if (!key.bootId.empty() && key.bootId != CurrentBootId()) return KeyState::Absent;
    return KeyState::Present;
}

std::atomic<uint32_t> gTempCounter{0};

// The process id keeps processes apart and the counter keeps calls within one process apart, as in
// del.1234.0. Lacking the k. prefix, a folder left behind by a crash fails Decode and is not
// listed as a subkey.
fs::path TempName(const fs::path& dir, const char* prefix) {
    return dir / (std::string(prefix) + std::to_string(::getpid()) + "." +
                  std::to_string(gTempCounter++));
}

// ERROR_NOT_ENOUGH_MEMORY for a key too large to read back, the old file kept.
uint32_t Save(const fs::path& dir, const KeyFile& key) {
    const std::string text = Serialise(key);
    if (text.size() > kMaxKeyFileBytes) return ERROR_NOT_ENOUGH_MEMORY;
    std::string error;
    return WriteWholeFile(dir / kKeyFile, std::vector<uint8_t>(text.begin(), text.end()), error,
                          FileAccess::OwnerOnly)
               ? ERROR_SUCCESS
               : ERROR_ACCESS_DENIED;
}

// The rename takes the key and everything below it out of sight in one step. From then on it
// counts as deleted, so a failure while removing the files does not change the result. The new
// name is in the same parent, which keeps the rename within one folder.
bool RemoveAtomically(const fs::path& dir) {
    std::error_code ec;
    const fs::path trash = TempName(dir.parent_path(), "del.");
    fs::rename(dir, trash, ec);
    if (ec) return false;
    fs::remove_all(trash, ec);
    return true;
}

// Every root but CurrentUser lands in HKLM, ClassesRoot included; MapPath then puts
// SOFTWARE\Classes in front of its path.
fs::path HiveDir(RegRoot root) { return StoreRoot() / (root == RegRoot::CurrentUser ? "HKCU" : "HKLM"); }

std::vector<std::u16string> MapPath(RegRoot root, RegView view, std::u16string_view path) {
    std::vector<std::u16string> parts = Split(path);
    // Wow6432Node goes in first and the fixed prefix before it, so in the 32-bit view CLSID\X
    // becomes SOFTWARE\Classes\Wow6432Node\CLSID\X. Other class keys are shared by both views.
    if (root == RegRoot::ClassesRoot) {
        if (view == RegView::Bits32 && !parts.empty() &&
            (EqualNoCase(parts[0], u"CLSID") || EqualNoCase(parts[0], u"Interface")))
            parts.insert(parts.begin(), u"Wow6432Node");
        parts.insert(parts.begin(), {u"SOFTWARE", u"Classes"});
    } else if (root == RegRoot::LocalMachine && view == RegView::Bits32 && !parts.empty() &&
               EqualNoCase(parts[0], u"SOFTWARE") &&
               !(parts.size() > 1 && EqualNoCase(parts[1], u"Wow6432Node"))) {
        // SOFTWARE\Foo becomes SOFTWARE\Wow6432Node\Foo. A path that already names Wow6432Node is
        // left alone, so it is not inserted twice.
        parts.insert(parts.begin() + 1, u"Wow6432Node");
    }
    return parts;
}

KeyImpl* Impl(void* handle) { return static_cast<KeyImpl*>(handle); }

uint32_t OpenFrom(const fs::path& start, const std::vector<std::u16string>& parts, bool writable,
                  void*& out) {
    // The shared lock spans the whole walk, so no key on the path can be removed halfway through.
    StoreLock lock(StoreRoot(), false);
    fs::path dir = start;
    KeyFile key;
    // A missing start means that the key behind the caller's handle is gone, which is reported
    // differently from a missing part of the path.
    if (Load(dir, key) == KeyState::Absent) return ERROR_KEY_DELETED;
    for (const auto& part : parts) {
        dir /= Encode(part);
        // Each level is loaded, not just the last, because a volatile key of an earlier boot must
        // hide whatever folders still lie below it.
        if (Load(dir, key) == KeyState::Absent) return ERROR_FILE_NOT_FOUND;
    }
    out = new KeyImpl{dir, writable};
    return ERROR_SUCCESS;
}

uint32_t CreateFrom(const fs::path& start, const std::vector<std::u16string>& parts,
                    bool isVolatile, bool* created, void*& out) {
    // Held from the first look to the last rename, so two processes cannot both find a key absent
    // and both make it.
    StoreLock lock(StoreRoot(), true);
    std::error_code ec;
    fs::path dir = start;
    KeyFile key;
    if (Load(dir, key) == KeyState::Absent) {
        // A k. folder that is gone was a deleted key behind a handle and must not come back this
        // way. Only a hive root, which has no prefix, is made here.
        if (dir.filename().string().rfind("k.", 0) == 0) return ERROR_KEY_DELETED;
        MakePrivateFolders(dir, ec);  // a hive root on first use
        if (ec) return ERROR_ACCESS_DENIED;
    }
    bool parentVolatile = !key.bootId.empty();
    bool madeLast = false;
    for (const auto& part : parts) {
        const fs::path child = dir / Encode(part);
        KeyFile childKey;
        const KeyState state = Load(child, childKey);
        madeLast = false;
        if (state == KeyState::Absent) {
            // A lasting key may not sit below a volatile one. Keys made by this call all share
            // isVolatile, so this can only strike before the call has made anything.
            if (parentVolatile && !isVolatile) return ERROR_CHILD_MUST_BE_VOLATILE;
            if (fs::exists(child, ec)) RemoveAtomically(child);  // volatile key of an earlier boot
            // The key is built under a temporary name, with its file inside, and appears only by
            // the rename. A k. folder without a key file would count as Damaged.
            const fs::path tmp = TempName(dir, "tmp.");
            ec.clear();
            if (!MakePrivateFolder(tmp)) ec = std::error_code(errno, std::generic_category());
            KeyFile fresh;
            fresh.name = part;
            if (isVolatile) fresh.bootId = CurrentBootId();
            if (ec || Save(tmp, fresh) != ERROR_SUCCESS) {
                fs::remove_all(tmp, ec);
                return ERROR_ACCESS_DENIED;
            }
            fs::rename(tmp, child, ec);
            if (ec) {
                fs::remove_all(tmp, ec);
                return ERROR_ACCESS_DENIED;
            }
            madeLast = true;
            parentVolatile = isVolatile;
        } else {
            parentVolatile = !childKey.bootId.empty();
        }
        dir = child;
    }
    // Speaks of the last part only: for A\B it is true when B was made here, whether or not A was
    // there before. An empty path reports false.
    if (created) *created = madeLast;
    out = new KeyImpl{dir, true};
    return ERROR_SUCCESS;
}

// Lists damaged keys too, but not volatile ones of an earlier boot.
std::vector<fs::path> SubKeyDirs(const fs::path& dir) {
    std::vector<fs::path> dirs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        // A folder whose name Encode never writes names no key: it is not listed.
        if (entry.is_directory() && Decode(entry.path().filename().string())) {
            KeyFile key;
            if (Load(entry.path(), key) != KeyState::Absent) dirs.push_back(entry.path());
        }
    }
    // The directory iterator promises no order. Sorting by folder name gives EnumKey an index that
    // means the same key on each call as long as the subkeys do not change.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

// Loads the key behind a handle for a value call.
uint32_t LoadForValues(const KeyImpl* impl, KeyFile& key) {
    // ERROR_SUCCESS is zero, so callers can test the result in an if and go on when it is false.
    switch (Load(impl->dir, key)) {
        case KeyState::Present: return ERROR_SUCCESS;
        case KeyState::Absent: return ERROR_KEY_DELETED;
        case KeyState::Damaged: return ERROR_BADDB;
    }
    return ERROR_BADDB;
}

}  // namespace

uint32_t RegKey::Open(RegRoot root, std::u16string_view path, RegKey& out, RegAccess access,
                      RegView view) {
    // Closed before anything can fail, so after an error out holds no key instead of the one it
    // had before.
    out.Close();
    std::error_code ec;
    const fs::path hive = HiveDir(root);
    // With the hive root in place, a read from a fresh store reports ERROR_FILE_NOT_FOUND for the
    // missing key and not ERROR_KEY_DELETED for the root.
    if (!fs::exists(hive, ec)) MakePrivateFolders(hive, ec);
    return OpenFrom(hive, MapPath(root, view, path), access == RegAccess::ReadWrite, out.handle_);
}

uint32_t RegKey::Create(RegRoot root, std::u16string_view path, RegKey& out, RegView view,
                        bool isVolatile, bool* created) {
    out.Close();
    return CreateFrom(HiveDir(root), MapPath(root, view, path), isVolatile, created, out.handle_);
}

uint32_t RegKey::OpenSubKey(std::u16string_view path, RegKey& out, RegAccess access) const {
    // out must not be this same object: its handle would be gone before it is used, and the call
    // would end with ERROR_INVALID_HANDLE.
    out.Close();
    if (!handle_) return ERROR_INVALID_HANDLE;
    // The path is taken as it stands, without MapPath: the view was settled when the first key was
    // opened, and dir already contains any Wow6432Node.
    return OpenFrom(Impl(handle_)->dir, Split(path), access == RegAccess::ReadWrite, out.handle_);
}

uint32_t RegKey::CreateSubKey(std::u16string_view path, RegKey& out, bool isVolatile,
                              bool* created) const {
    out.Close();
    if (!handle_) return ERROR_INVALID_HANDLE;
    // Needed even if the subkey exists, because CreateFrom hands out a writable handle in either
    // case.
    if (!Impl(handle_)->writable) return ERROR_ACCESS_DENIED;
    return CreateFrom(Impl(handle_)->dir, Split(path), isVolatile, created, out.handle_);
}

void RegKey::Close() {
    delete Impl(handle_);
    handle_ = nullptr;
}

// With data null, size receives the length needed, so a caller can ask first and then allocate.
// With size null too, the call only tests that the value exists and gives its type.
uint32_t RegKey::QueryValue(std::u16string_view name, uint32_t* type, void* data,
                            uint32_t* size) const {
    if (!handle_) return ERROR_INVALID_HANDLE;
    if (data && !size) return ERROR_INVALID_PARAMETER;
    StoreLock lock(StoreRoot(), false);
    KeyFile key;
    if (const uint32_t rc = LoadForValues(Impl(handle_), key)) return rc;
    for (const auto& v : key.values) {
        if (!EqualNoCase(v.name, name)) continue;
        if (type) *type = v.type;
        const auto needed = static_cast<uint32_t>(v.data.size());
        if (!size) return ERROR_SUCCESS;
        // Nothing is copied into a buffer that is too small: for a 4-byte value and a size of 2,
        // size becomes 4 and the buffer stays as it was. type has been set by then.
        if (data && *size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (data && needed) std::memcpy(data, v.data.data(), needed);
        *size = needed;
        return ERROR_SUCCESS;
    }
    return ERROR_FILE_NOT_FOUND;
}

uint32_t RegKey::SetValue(std::u16string_view name, uint32_t type, const void* data,
                          uint32_t size) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    if (!Impl(handle_)->writable) return ERROR_ACCESS_DENIED;
    // A null data with size 0 is allowed and stores an empty value.
    if (size && !data) return ERROR_INVALID_PARAMETER;
    // Setting a value reads the whole key file, changes it and writes it back. The exclusive lock
    // must cover all of it, or a change made by another process in between would be lost.
    StoreLock lock(StoreRoot(), true);
    KeyFile key;
    if (const uint32_t rc = LoadForValues(Impl(handle_), key)) return rc;
    const auto* bytes = static_cast<const uint8_t*>(data);
    Value value{std::u16string(name), type, std::vector<uint8_t>(bytes, bytes + size)};
    auto it = std::find_if(key.values.begin(), key.values.end(),
                           [&](const Value& v) { return EqualNoCase(v.name, name); });
    // An existing value keeps its place and its first spelling: setting PATH over Path replaces
    // type and data only. A new value goes to the end.
    if (it != key.values.end()) {
        it->type = type;
        it->data = std::move(value.data);
    } else {
        key.values.push_back(std::move(value));
    }
    return Save(Impl(handle_)->dir, key);
}

uint32_t RegKey::DeleteValue(std::u16string_view name) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    if (!Impl(handle_)->writable) return ERROR_ACCESS_DENIED;
    StoreLock lock(StoreRoot(), true);
    KeyFile key;
    if (const uint32_t rc = LoadForValues(Impl(handle_), key)) return rc;
    auto it = std::find_if(key.values.begin(), key.values.end(),
                           [&](const Value& v) { return EqualNoCase(v.name, name); });
    if (it == key.values.end()) return ERROR_FILE_NOT_FOUND;
    // Later values move down by one, so a caller that deletes while enumerating must ask for the
    // same index again.
    key.values.erase(it);
    return Save(Impl(handle_)->dir, key);
}

uint32_t RegKey::DeleteTree(std::u16string_view subKey) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    if (!Impl(handle_)->writable) return ERROR_ACCESS_DENIED;
    StoreLock lock(StoreRoot(), true);
    fs::path dir = Impl(handle_)->dir;
    KeyFile key;
    const KeyState state = Load(dir, key);
    if (state == KeyState::Absent) return ERROR_KEY_DELETED;
    const auto parts = Split(subKey);
    // An empty subKey empties the key but keeps the key itself, while a path removes the key it
    // names together with all below it.
    if (parts.empty()) {
        for (const auto& child : SubKeyDirs(dir)) RemoveAtomically(child);
        // Saves a needless write, and leaves a hive root that has no file yet without one.
        if (state == KeyState::Present && key.values.empty()) return ERROR_SUCCESS;
        key.values.clear();
        // A damaged file is written afresh, with the name it held or else its folder's.
        if (state == KeyState::Damaged && key.name.empty())
            key.name = Decode(dir.filename().string()).value_or(u"");
        return Save(dir, key);
    }
    for (const auto& part : parts) {
        dir /= Encode(part);
        if (Load(dir, key) == KeyState::Absent) return ERROR_FILE_NOT_FOUND;
    }
    return RemoveAtomically(dir) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

uint32_t RegKey::DeleteSubKey(std::u16string_view subKey) {
    if (!handle_) return ERROR_INVALID_HANDLE;
    if (!Impl(handle_)->writable) return ERROR_ACCESS_DENIED;
    const auto parts = Split(subKey);
    // An empty path would mean the key behind this handle, which this call does not delete.
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    StoreLock lock(StoreRoot(), true);
    fs::path dir = Impl(handle_)->dir;
    KeyFile key;
    for (const auto& part : parts) {
        dir /= Encode(part);
        if (Load(dir, key) == KeyState::Absent) return ERROR_FILE_NOT_FOUND;
    }
    // Only keys that SubKeyDirs lists stand in the way; leftovers of an earlier boot do not and go
    // with the folder.
    if (!SubKeyDirs(dir).empty()) return ERROR_ACCESS_DENIED;
    return RemoveAtomically(dir) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

uint32_t RegKey::EnumKey(uint32_t index, std::u16string& name) const {
    if (!handle_) return ERROR_INVALID_HANDLE;
    StoreLock lock(StoreRoot(), false);
    KeyFile key;
    if (Load(Impl(handle_)->dir, key) == KeyState::Absent) return ERROR_KEY_DELETED;
    const auto dirs = SubKeyDirs(Impl(handle_)->dir);
    if (index >= dirs.size()) return ERROR_NO_MORE_ITEMS;
    const fs::path& child = dirs[index];
    // The file holds the name as it was first written, whereas a damaged key has only its
    // case-folded folder name to offer. value() cannot throw here, as SubKeyDirs lists only
    // folders that Decode accepts.
    name = Load(child, key) == KeyState::Present ? key.name : Decode(child.filename().string()).value();
    return ERROR_SUCCESS;
}

uint32_t RegKey::EnumValue(uint32_t index, std::u16string& name, uint32_t* type) const {
    if (!handle_) return ERROR_INVALID_HANDLE;
    StoreLock lock(StoreRoot(), false);
    KeyFile key;
    if (const uint32_t rc = LoadForValues(Impl(handle_), key)) return rc;
    // The file is read anew on each call, so an index is only good as long as no value is deleted
    // in between; new ones are added at the end.
    if (index >= key.values.size()) return ERROR_NO_MORE_ITEMS;
    name = key.values[index].name;
    if (type) *type = key.values[index].type;
    return ERROR_SUCCESS;
}

}  // namespace xhplat
