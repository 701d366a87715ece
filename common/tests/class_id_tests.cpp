// The effect class-id table, and that no class or interface id in the common headers is
// given twice.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "xh/effect_class_ids.h"
#include "xh/host_ids.h"
#include "xh/link_ids.h"
#include "xh/qpn3_iids.h"

namespace {

using namespace xh::ids;
using namespace xh::ids::effects;

std::string Digits(const GuidValue& g) {
    char text[33];
    std::snprintf(text, sizeof text, "%08X%04X%04X", unsigned(g.data1), unsigned(g.data2), unsigned(g.data3));
    for (int i = 0; i < 8; ++i) std::snprintf(text + 16 + 2 * i, 3, "%02X", unsigned(g.data4[i]));
    return text;
}

bool Same(const GuidValue& a, const GuidValue& b) {
    return Digits(a) == Digits(b);
}

TEST(EffectClassIds, RowsInTheGuidLayout) {
    // Hall: 51504E36 3476 6873, then "orvo hal".
    EXPECT_TRUE(Same(ProcessorClassId(kHallRow),
                     GuidValue{0x51504E36, 0x3476, 0x6873, {0x6F, 0x72, 0x76, 0x6F, 0x20, 0x68, 0x61, 0x6C}}));
    // DRIVE's controller: "QPE" = 51 50 45, "dg04" = 64 67 30 34, then "tubeline ".
    EXPECT_TRUE(Same(ControllerClassId(kDriveRow),
                     GuidValue{0x51504564, 0x6730, 0x3474, {0x75, 0x62, 0x65, 0x6C, 0x69, 0x6E, 0x65, 0x20}}));
    // Stereo strip's controller differs from the mono one in the id's last character only.
    EXPECT_EQ(Digits(ControllerClassId(kStripStereoRow)), "51504563737453786820636820737472");
    EXPECT_EQ(Digits(ControllerClassId(kStripMonoRow)), "5150456373744D786820636820737472");

    // Within a row the id number, its text and the digits agree.
    for (const EffectClassRow& row : kEffectClasses) {
        char number[5] = {char(row.uniqueId >> 24), char(row.uniqueId >> 16), char(row.uniqueId >> 8),
                          char(row.uniqueId), 0};
        EXPECT_STREQ(number, row.uniqueIdText) << row.name;
        char idDigits[9];
        std::snprintf(idDigits, sizeof idDigits, "%08X", unsigned(row.uniqueId));
        EXPECT_EQ(std::string(row.processorIdText), std::string("51504E") + idDigits + (row.processorIdText + 14))
            << row.name;
        EXPECT_EQ(std::strlen(row.processorIdText), 32u) << row.name;
    }
}

// Every id the headers spell: GuidValue initialisers and id texts of 32 hex digits (braces and
// dashes allowed). A "QPN" processor text also stands for its "QPE" controller class.
std::map<std::string, std::vector<std::string>> IdsInHeaders() {
    const std::regex guid(
        R"(\{\s*0x([0-9A-Fa-f]{1,8})u?\s*,\s*0x([0-9A-Fa-f]{1,4})\s*,\s*0x([0-9A-Fa-f]{1,4})\s*,\s*\{([^{}]*)\}\s*\})");
    const std::regex byte(R"(0x([0-9A-Fa-f]{1,2}))");
    const std::regex text(R"re("([0-9A-Fa-f{}-]+)")re");
    std::map<std::string, std::vector<std::string>> seen;
    for (const auto& entry : std::filesystem::directory_iterator(XH_COMMON_HEADER_DIR)) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string source = buffer.str();
        const std::string file = entry.path().filename().string();
        for (std::sregex_iterator m(source.begin(), source.end(), guid), end; m != end; ++m) {
            GuidValue g{uint32_t(std::stoul((*m)[1], nullptr, 16)), uint16_t(std::stoul((*m)[2], nullptr, 16)),
                        uint16_t(std::stoul((*m)[3], nullptr, 16)), {}};
            const std::string tail = (*m)[4];
            int n = 0;
            for (std::sregex_iterator b(tail.begin(), tail.end(), byte); b != end && n < 9; ++b, ++n)
                if (n < 8) g.data4[n] = uint8_t(std::stoul((*b)[1], nullptr, 16));
            EXPECT_EQ(n, 8) << file << ": " << m->str();
            seen[Digits(g)].push_back(file + ": " + m->str());
        }
        for (std::sregex_iterator m(source.begin(), source.end(), text), end; m != end; ++m) {
            std::string digits;
            for (char c : (*m)[1].str())
                if (std::isxdigit(static_cast<unsigned char>(c))) digits += char(std::toupper(static_cast<unsigned char>(c)));
            if (digits.size() != 32) continue;
            seen[digits].push_back(file + ": " + m->str());
            if (digits.compare(0, 6, "51504E") == 0)
                seen["515045" + digits.substr(6)].push_back(file + ": controller of " + m->str());
        }
    }
    return seen;
}

TEST(CommonIds, EveryClassAndInterfaceIdIsDistinct) {
    const auto seen = IdsInHeaders();
    // The scan reads every form the headers use.
    const GuidValue known[] = {qpn3::kIidDependent, link::kClsidLinkedProcessors[8], link::kIidExternalEffectUsingHVL,
                               host::kIidMediaItemAttributes, fakes::kIidFakeUsbBulkHub, kIidXHQuorvel};
    for (const GuidValue& g : known) EXPECT_EQ(seen.count(Digits(g)), 1u) << Digits(g);
    for (int row = 0; row < kEffectRowCount; ++row) {
        EXPECT_EQ(seen.count(Digits(ProcessorClassId(EffectRow(row)))), 1u) << row;
        EXPECT_EQ(seen.count(Digits(ControllerClassId(EffectRow(row)))), 1u) << row;
    }

    for (const auto& [digits, places] : seen) {
        std::string where;
        for (const std::string& p : places) where += "\n  " + p;
        EXPECT_EQ(places.size(), 1u) << digits << " is given " << places.size() << " times:" << where;
    }
}

}  // namespace
