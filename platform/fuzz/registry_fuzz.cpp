// The registry store as the disk holds it: a key file of any bytes and a subkey folder of any
// name. Reading either gives values or a clear error code, never an abort, and every typed
// read agrees with the raw value it reads.
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "xh_fuzz.h"
#include "xhplat/registry.h"

using namespace xhplat;
namespace fs = std::filesystem;

namespace {

constexpr char16_t kKeyPath[] = u"Software\\XhFuzz";
// Has to match the folder "k.values" that the seeds are read from and the fuzzed file is written
// to.
constexpr char16_t kValuesKey[] = u"values";

// A store of this process's own, made once and removed at exit: the fuzzed key's folder.
const fs::path& KeyDir() {
    static const fs::path dir = [] {
        // Static because mkdtemp fills in the X's in place and the exit handler, which captures
        // nothing, still reads the path at the end of the process.
        static char root[] = "/tmp/xh-registry-fuzz-XXXXXX";
        if (!mkdtemp(root)) std::abort();
        // Has to precede the first registry call, so that the key below is created under the
        // temporary folder.
        setenv("XH_REGISTRY_ROOT", root, 1);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(root, ec);
        });
        RegKey key;
        if (RegKey::Create(RegRoot::CurrentUser, kKeyPath, key) != ERROR_SUCCESS) std::abort();
        // Each key becomes a folder named "k." plus its name in lower case, so Software\XhFuzz
        // lies in k.software/k.xhfuzz.
        return fs::path(root) / "HKCU" / "k.software" / "k.xhfuzz";
    }();
    return dir;
}

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One input: a folder-name length, the name (after "k."), then the values key's file.
FuzzBytes Input(const std::string& folder, const std::string& keyFile) {
    // The target takes this byte modulo 64, so a seed's folder name must stay under 64 bytes to
    // come back whole: "good" is stored as 4, then its four letters.
    FuzzBytes input{uint8_t(folder.size())};
    AppendText(input, folder);
    AppendText(input, keyFile);
    return input;
}

void ReadEverything(const RegKey& key) {
    std::u16string name;
    uint32_t type = 0;
    for (uint32_t i = 0; key.EnumValue(i, name, &type) == ERROR_SUCCESS; ++i) {
        uint32_t size = 0;
        // A null buffer asks for the size alone. A value that was just enumerated must also be
        // found by its name.
        if (key.QueryValue(name, &type, nullptr, &size) != ERROR_SUCCESS) std::abort();
        FuzzBytes raw(size);
        if (size && key.QueryValue(name, &type, raw.data(), &size) != ERROR_SUCCESS) std::abort();
        // A typed read may refuse a value, but one that succeeds must fit the raw type and size: a
        // DWORD has exactly 4 bytes.
        if (const auto v = key.ReadDword(name); v && (type != kRegDword || size != 4)) std::abort();
        // Only an upper bound, since a terminator may be counted in the raw size: "Mixer 1" is 7
        // units, so it needs at least 14 raw bytes.
        if (const auto s = key.ReadString(name);
            s && ((type != kRegSz && type != kRegExpandSz) || s->size() * 2 > size))
            std::abort();
        if (const auto m = key.ReadMultiString(name); m && type != kRegMultiSz) std::abort();
        // No type check here: a binary read may accept a value of another type, provided the bytes
        // are the same.
        if (const auto b = key.ReadBinary(name); b && *b != raw) std::abort();
    }
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    // Called for its side effect: it points the registry at the temporary store before the key is
    // opened.
    KeyDir();
    RegKey key, values;
    if (RegKey::Open(RegRoot::CurrentUser, kKeyPath, key, RegAccess::ReadWrite) != ERROR_SUCCESS ||
        key.CreateSubKey(kValuesKey, values) != ERROR_SUCCESS)
        std::abort();
    values.WriteDword(u"Rate", 48000);
    values.WriteString(u"Caf\u00e9", u"Mixer 1");
    values.WriteString(u"Path", u"%HOME%\\xh", kRegExpandSz);
    values.WriteMultiString(u"List", {u"one", u"two"});
    const uint8_t blob[] = {0, 1, 2, 0xff};
    values.WriteBinary(u"Blob", blob, sizeof blob);
    // Copied before DeleteTree removes the key along with its file.
    const std::string file = FileText(KeyDir() / "k.values" / "key");
    values.Close();
    key.DeleteTree(kValuesKey);
    // "%zz" and "a%4" are malformed percent escapes, "caf%C3%A9" a well-formed one.
    return {Input("good", file), Input("%zz", file), Input("caf%C3%A9", "XHREG 1\nname 76616c756573\nend\n"),
            Input("a%4", "XHREG 1\nname 76\nvolatile boot\nvalue 4 52 01000000\nend\n")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = KeyDir();
    FuzzInput in(data, size);
    std::string folder = "k.";
    // A slash would split the name into several folders and a zero byte would cut it short, so
    // both become '_'. At most 63 bytes follow the prefix.
    for (uint8_t c : in.Take(in.Byte() % 64)) folder += c == '/' || c == 0 ? '_' : char(c);
    const FuzzBytes keyFile = in.Rest();
    std::error_code ec;
    fs::create_directory(dir / folder, ec);
    fs::create_directory(dir / "k.values", ec);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // registry reads it.
    std::ofstream(dir / "k.values" / "key", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(keyFile.data()), std::streamsize(keyFile.size()));

    RegKey key;
    // Damaged subkeys must not keep their parent from opening.
    if (RegKey::Open(RegRoot::CurrentUser, kKeyPath, key) != ERROR_SUCCESS) std::abort();
    std::u16string name;
    for (uint32_t i = 0; key.EnumKey(i, name) == ERROR_SUCCESS; ++i) {
        RegKey child;
        // A subkey may refuse to open; only one that does open has its values checked.
        if (key.OpenSubKey(name, child) == ERROR_SUCCESS) ReadEverything(child);
    }
    // Removes the subkey folders so that no input sees those of the one before; plain files of the
    // parent key stay.
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_directory()) fs::remove_all(entry.path(), ec);
    return 0;
}
