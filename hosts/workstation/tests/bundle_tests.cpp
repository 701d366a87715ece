#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "wshost/bundle.h"

using namespace xh::wshost;

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// A bundle with one compressible (zlib) and one tiny (raw) entry.
std::vector<uint8_t> Sample() {
    return PackBundle({{"view.xml", Bytes(std::string(200, 'a').append("<view/>"))}, {"b", Bytes("xy")}});
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// Directory layout of Sample(): header 8, count 4, then entry "view.xml":
// name length 2 + name 8 + method 1 -> offset field at 8 + 4 + 2 + 8 + 1 = 23, stored size at 27,
// size at 31, CRC at 35; the second entry starts at 39.
constexpr size_t kFirstMethod = 22;
constexpr size_t kFirstOffset = 23;
constexpr size_t kFirstStored = 27;
constexpr size_t kFirstCrc = 35;

}  // namespace

TEST(Bundle, Crc32MatchesTheStandardCheckValue) {
    // The CRC-32 check value of "123456789" is CBF43926.
    EXPECT_EQ(Crc32(Bytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(Crc32({}), 0u);
}

TEST(Bundle, RoundTripKeepsEveryEntry) {
    const auto packed = Sample();
    ASSERT_EQ(std::string(packed.begin(), packed.begin() + 8), "XHQRB 1\n");
    EXPECT_EQ(packed[kFirstMethod], kBundleZlib);
    EXPECT_EQ(packed[39 + 2 + 1], kBundleRaw);  // "b": length 2, name 1, then its method
    BundleError error;
    auto bundle = Bundle::Parse(packed, &error);
    ASSERT_TRUE(bundle) << BundleErrorText(error);
    EXPECT_EQ(bundle->Names(), (std::vector<std::string>{"b", "view.xml"}));
    EXPECT_EQ(*bundle->Find("view.xml"), Bytes(std::string(200, 'a').append("<view/>")));
    EXPECT_EQ(*bundle->Find("b"), Bytes("xy"));
    EXPECT_EQ(bundle->Find("missing"), nullptr);

    // Zeros deflate about 1000-fold, near the format's limit: still taken.
    auto zeros = Bundle::Parse(PackBundle({{"z", std::vector<uint8_t>(4u << 20, 0)}}));
    ASSERT_TRUE(zeros);
    EXPECT_EQ(zeros->Find("z")->size(), 4u << 20);

    auto raw = Bundle::Parse(PackBundle({{"e", {}}, {"f", Bytes("abc")}}, false));
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->Find("e")->empty());
}

TEST(Bundle, DamagedBundlesAreRefusedWhole) {
    const auto good = Sample();
    const uint32_t firstOffset = good[kFirstOffset] | good[kFirstOffset + 1] << 8;
    const uint32_t firstStored = good[kFirstStored] | good[kFirstStored + 1] << 8;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        BundleError expected;
    };
    const Case cases[] = {
        {"header", [](auto& b) { b[0] = 'Y'; }, BundleError::BadHeader},
        {"no header", [](auto& b) { b.resize(5); }, BundleError::BadHeader},
        {"directory cut", [](auto& b) { b.resize(20); }, BundleError::BadDirectory},
        {"entry past the end", [&](auto& b) { PutU32(b, kFirstOffset, uint32_t(b.size()) - 3); }, BundleError::PastEnd},
        {"size past the end", [&](auto& b) { PutU32(b, kFirstStored, 0xFFFFFFF0u); }, BundleError::PastEnd},
        {"crc", [](auto& b) { b[kFirstCrc] ^= 1; }, BundleError::CrcMismatch},
        {"method", [](auto& b) { b[kFirstMethod] = 7; }, BundleError::BadMethod},
        {"truncated zlib", [&](auto& b) { PutU32(b, kFirstStored, firstStored - 4); }, BundleError::BadData},
        {"zlib data damaged", [&](auto& b) { b[firstOffset + 2] ^= 0xFF; }, BundleError::BadData},
        // The size field follows the stored size; no deflate stream inflates more than 1032-fold.
        {"size past what the data holds", [&](auto& b) { PutU32(b, kFirstStored + 4, firstStored * 1032 + 1); }, BundleError::BadData},
        {"too many entries", [](auto& b) { PutU32(b, 8, kBundleMaxEntries + 1); }, BundleError::TooLarge},
        // One byte of the next entry's data after the zlib stream's end.
        {"bytes after zlib data", [&](auto& b) { PutU32(b, kFirstStored, firstStored + 1); }, BundleError::BadData},
        // "b" is stored raw: 2 bytes whose size field says 1 (its size field is at 39 + 2 + 1 + 1 + 8 = 51).
        {"raw size differs", [](auto& b) { PutU32(b, 51, 1); }, BundleError::BadData},
    };
    for (const Case& c : cases) {
        auto bad = good;
        c.damage(bad);
        BundleError error = BundleError::None;
        EXPECT_FALSE(Bundle::Parse(bad, &error)) << c.what;
        EXPECT_EQ(error, c.expected) << c.what;
    }
    // A repeated name.
    auto twice = PackBundle({{"a", Bytes("1")}, {"a", Bytes("2")}});
    BundleError error;
    EXPECT_FALSE(Bundle::Parse(twice, &error));
    EXPECT_EQ(error, BundleError::BadDirectory);
}

TEST(Bundle, BriefFuzzNeverCrashes) {
    // Every cut and a few thousand random byte changes: parsed or refused, never a crash.
    const auto good = Sample();
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(Bundle::Parse(std::span(good.data(), n))) << n;
    std::mt19937 random(66);
    for (int i = 0; i < 3000; ++i) {
        auto b = good;
        for (int k = 0; k < 1 + i % 4; ++k) b[random() % b.size()] = uint8_t(random());
        if (auto parsed = Bundle::Parse(b)) {
            EXPECT_LE(parsed->Names().size(), 2u);
        }
    }
}
