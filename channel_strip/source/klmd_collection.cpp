/*
 * Walks a folder on disk and appends a heap-allocated KLMD_Data to the list for each subfolder and
 * each readable file with the right extension. Load checks that the folder exists and starts
 * ScanFolder at depth 0, which calls itself for subfolders with their own child lists. The
 * directory calls report through error codes, so a folder that cannot be opened adds nothing
 * instead of throwing.
 */
#include "klmd_collection.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "xhplat/process.h"
#include "xhplat/text.h"

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::string& utf8) {
    // The char8_t string makes the path read the bytes as UTF-8, not in the platform's narrow
    // encoding.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string s = path.u8string();
    return std::string(s.begin(), s.end());
}

// On success stem is a view into name, so it is valid only as long as name's characters are; on
// failure it is left untouched. "a.b.KLD" gives "a.b", and ".kld" gives an empty stem, which
// ScanFolder skips.
bool HasKldExtension(std::string_view name, std::string_view& stem) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view ext = name.substr(dot + 1);
    if (ext.size() != 3) return false;
    static const char kKld[] = "kld";
    for (size_t i = 0; i < 3; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != kKld[i]) return false;
    }
    stem = name.substr(0, dot);
    return true;
}

}  // namespace

std::string KLMD_DefaultFolder() {
    const std::u16string documents = xhplat::GetSpecialFolder(xhplat::SpecialFolder::CommonDocuments);
    // Without this check the result would be a relative path, resolved against the current
    // directory.
    if (documents.empty()) return {};
    return Utf8Of(PathOf(xhplat::Utf16ToUtf8(documents)) / "Teskar" / "KLMD");
}

void KLMD_CollectionImp::Load(KLMD_DataList& list) {
    if (FolderExists()) ScanFolder(0, mFolder, list);
}

KLMD_WinCollectionImp::KLMD_WinCollectionImp(std::string folder) {
    mFolder = folder.empty() ? KLMD_DefaultFolder() : std::move(folder);
}

bool KLMD_WinCollectionImp::FolderExists() {
    if (mFolder.empty()) return false;
    std::error_code ec;
    return fs::is_directory(PathOf(mFolder), ec);
}

void KLMD_WinCollectionImp::ScanFolder(int32_t depth, const std::string& folder, KLMD_DataList& list) {
    std::error_code ec;
    fs::directory_iterator it(PathOf(folder), ec);
    if (ec) return;
    // increment reports a failure through ec where ++ would throw; entries added before the
    // failure stay in the list.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        const std::string name = Utf8Of(entry.path().filename());
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            // One level of subfolders only.
            if (depth >= 1) continue;
            // Added before its contents are scanned, so a subfolder without matching files still
            // gets an entry. Children are deleted by their parent's destructor; entries of the top
            // list have no such parent.
            auto* data = new KLMD_Data;
            list.push_back(data);
            KLMD_DataList& children = data->SetFolderName(name.c_str());
            ScanFolder(depth + 1, Utf8Of(entry.path()), children);
            continue;
        }
        std::string_view stem;
        if (!HasKldExtension(name, stem) || stem.empty()) continue;
        // Only files: opening a pipe or device would wait for a writer that never comes.
        if (!entry.is_regular_file(typeError)) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        if (!file) continue;
        const uint64_t fileSize = entry.file_size(typeError);
        if (typeError) continue;
        // The minimum is taken in 64 bits before narrowing, so a 5 GiB file gives 65536 and not a
        // wrapped size.
        const int32_t keep = int32_t(std::min<uint64_t>(fileSize, uint64_t(kKLMD_MaxFileBytes)));
        std::vector<char> held(static_cast<size_t>(keep));
        if (keep > 0) file.read(held.data(), keep);
        // A file that shrank since it was listed keeps what was read, so a cut block is
        // judged by its real size when it is loaded, not taken with zeros in its place.
        const int32_t got = int32_t(std::max<std::streamsize>(file.gcount(), 0));
        // Created only after the read, so a file that cannot be opened or sized leaves no entry.
        auto* data = new KLMD_Data;
        list.push_back(data);
        uint8_t* bytes = data->SetData(std::string(stem).c_str(), got);
        std::copy_n(held.data(), got, bytes);
    }
}

void KLMD_Collection::Load(KLMD_DataList& list) {
    KLMD_WinCollectionImp imp(mFolder);
    imp.Load(list);
}
