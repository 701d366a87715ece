// The Windows resource scripts: every image of the linked groups is a "PNG" resource of the
// module under its file name, holding a PNG of the listed size.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "xh/art/art.h"

namespace {

using namespace xh;

uint32_t get32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

TEST(ArtResources, LinkedGroupsArePngResourcesByName) {
  int found = 0;
  for (const art::ImageInfo& info : art::images()) {
    const std::string_view group = info.group;
    const std::wstring name(info.name, info.name + std::strlen(info.name));
    HRSRC res = FindResourceW(nullptr, name.c_str(), L"PNG");
    if (group != "klcs" && group != "mixer") {
      EXPECT_EQ(res, nullptr) << info.name;
      continue;
    }
    SCOPED_TRACE(info.name);
    ASSERT_NE(res, nullptr);
    const DWORD size = SizeofResource(nullptr, res);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, res)));
    ASSERT_NE(bytes, nullptr);
    ASSERT_GT(size, 24u);
    EXPECT_EQ(std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(get32(bytes + 16), static_cast<uint32_t>(info.width));
    EXPECT_EQ(get32(bytes + 20), static_cast<uint32_t>(info.height));
    ++found;
  }
  EXPECT_GT(found, 0);
}

}  // namespace
