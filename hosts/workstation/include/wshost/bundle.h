// Our ".qrb" resource bundle: one text header line, a directory, then the entries' data.
//
//   "XHQRB 1\n"
//   u32 entry count
//   per entry: u16 name length, name (UTF-8), u8 method (0 raw, 1 zlib), u32 offset from the
//              start of the bundle, u32 stored size, u32 size, u32 CRC-32 of the data
//   data
//
// Numbers are little-endian. A bundle is taken whole or refused whole: every entry is checked
// (bounds, method, inflation to exactly its size, CRC) before any is handed out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xh::wshost {

inline constexpr std::string_view kBundleHeader = "XHQRB 1\n";
inline constexpr uint8_t kBundleRaw = 0;
inline constexpr uint8_t kBundleZlib = 1;
// Limits a bundle must keep (a small skin, not an archive).
inline constexpr uint32_t kBundleMaxEntries = 4096;
inline constexpr uint32_t kBundleMaxEntrySize = 64u << 20;

enum class BundleError {
    None,
    BadHeader,     // the header line is missing or another
    BadDirectory,  // the directory is cut short, or a name is empty or repeated
    PastEnd,       // an entry's data lies (partly) past the end of the bundle
    BadMethod,     // neither raw nor zlib
    BadData,       // zlib data that does not inflate to exactly the entry's size
    CrcMismatch,
    TooLarge,      // more entries or a larger entry than the limits
};
const char* BundleErrorText(BundleError error);

uint32_t Crc32(std::span<const uint8_t> data);

class Bundle {
public:
    static std::optional<Bundle> Parse(std::span<const uint8_t> bytes, BundleError* error = nullptr);

    // The data of an entry, or null.
    const std::vector<uint8_t>* Find(std::string_view name) const;
    std::vector<std::string> Names() const;

private:
    std::map<std::string, std::vector<uint8_t>, std::less<>> entries_;
};

struct BundleItem {
    std::string name;
    std::vector<uint8_t> data;
};
// Entries are stored with zlib where that makes them smaller, raw otherwise (or always raw).
std::vector<uint8_t> PackBundle(const std::vector<BundleItem>& items, bool compress = true);

}  // namespace xh::wshost
