// A fresh folder per test under the system's temporary folder, removed afterwards.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "qpnpreset/filestream.h"

namespace presettest {

namespace fs = std::filesystem;

// Windows paths are wchar_t text and are converted to UTF-16; elsewhere the native bytes pass
// through unchanged.
inline Kestrafin::Qpn::PathString pathText(const fs::path& p) {
#if defined(_WIN32)
    return p.u16string();
#else
    return p.native();
#endif
}

inline std::vector<uint8_t> fileBytes(const fs::path& p) {
    // A file that cannot be opened gives an empty vector, just like an empty file, so check
    // existence separately where it matters.
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    // Replaces earlier content. The parent folder must exist, and a failed write is not reported.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        // The counter separates folders within one process, the clock value those of different
        // runs.
        path = fs::temp_directory_path() / ("qpnpreset_" + std::to_string(stamp) + "_" + std::to_string(counter++));
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        // Read-only files left by a test must not stop the clean-up.
        for (const auto& e : fs::recursive_directory_iterator(path, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        // A failed removal ends in ec and does not fail the test.
        fs::remove_all(path, ec);
    }
    // Pass relative names: an absolute one would replace the folder.
    fs::path operator/(const fs::path& name) const { return path / name; }
    // The names in the folder.
    std::vector<std::string> names() const {
        // Direct children only, in unspecified order; sort before comparing several.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path)) out.push_back(e.path().filename().string());
        return out;
    }

    fs::path path;
};

}  // namespace presettest
