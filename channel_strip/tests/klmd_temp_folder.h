// A morph-data folder built for one test under the system's temporary folder, removed
// afterwards: files of a given size and fill, and empty folders.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace chstriptest {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        static std::atomic<int> counter{0};
        path = fs::temp_directory_path() /
               ("klmd_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                std::to_string(counter++) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void file(const std::string& name, size_t size, uint8_t fill = 0) const {
        fs::create_directories((path / name).parent_path());
        std::ofstream out(path / name, std::ios::binary);
        const std::string bytes(size, char(fill));
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    void folder(const std::string& name) const { fs::create_directories(path / name); }
    std::string utf8() const {
        const std::u8string s = path.u8string();
        return std::string(s.begin(), s.end());
    }
    fs::path path;
};

}  // namespace chstriptest
