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
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xh/chstrip_ids.h"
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

// The strip modules describe themselves by their rows: mono "cstM", stereo "cstS", and the
// alternate names that stand in their class ids (the same nine characters for both).
TEST(EffectClassIds, StripDescriptionsAreTheirRows) {
    EXPECT_EQ(kChStripMonoId, 0x6373744Du);
    EXPECT_STREQ(kChStripMonoIdText, "cstM");
    EXPECT_STREQ(kChStripMonoAlternateName, "XH Ch Strip [m]");
    EXPECT_EQ(kChStripStereoId, 0x63737453u);
    EXPECT_STREQ(kChStripStereoIdText, "cstS");
    EXPECT_STREQ(kChStripStereoAlternateName, "XH Ch Strip [s]");
}

// The values of a list that holds nothing but integer literals (hexadecimal or decimal, any
// suffix) and commas; none for anything else. Read by hand: the standard regex recurses once
// per character and overflows the stack on long spans.
std::vector<unsigned long> Literals(std::string_view list) {
    std::vector<unsigned long> values;
    size_t at = 0;
    for (;;) {
        at = list.find_first_not_of(" \t\r\n,", at);
        if (at == std::string_view::npos) return values;
        if (!std::isdigit(static_cast<unsigned char>(list[at]))) return {};
        const size_t digitsEnd = list.find_first_not_of("0123456789abcdefABCDEFxX", at);
        const std::string token(list.substr(at, digitsEnd - at));
        size_t used = 0;
        try {
            values.push_back(std::stoul(token, &used, 0));
        } catch (const std::logic_error&) {
            return {};
        }
        if (used != token.size()) return {};
        at = list.find_first_not_of("uUlL", digitsEnd);
        if (at != std::string_view::npos && list.find_first_of(" \t\r\n,", at) != at) return {};
    }
}

// Every brace initialiser with one nested brace list, "{a, b, c, {d, ...}}": the shape of a
// GuidValue. Each is handed over as its outer text, head and nested list.
struct Initialiser {
    std::string_view text, head, tail;
};
std::vector<Initialiser> Initialisers(std::string_view source) {
    std::vector<Initialiser> found;
    for (size_t open = source.find('{'); open != std::string_view::npos; open = source.find('{', open + 1)) {
        const size_t inner = source.find_first_of("{}", open + 1);
        if (inner == std::string_view::npos || source[inner] != '{') continue;
        const size_t innerClose = source.find_first_of("{}", inner + 1);
        if (innerClose == std::string_view::npos || source[innerClose] != '}') continue;
        const size_t close = source.find_first_not_of(" \t\r\n", innerClose + 1);
        if (close == std::string_view::npos || source[close] != '}') continue;
        found.push_back({source.substr(open, close + 1 - open), source.substr(open + 1, inner - open - 1),
                         source.substr(inner + 1, innerClose - inner - 1)});
    }
    return found;
}

// The id an initialiser spells: three literals, then eight in the nested list.
bool ReadGuid(const Initialiser& i, GuidValue& g) {
    const std::vector<unsigned long> head = Literals(i.head);
    const std::vector<unsigned long> tail = Literals(i.tail);
    if (head.size() != 3 || tail.size() != 8) return false;
    g = GuidValue{uint32_t(head[0]), uint16_t(head[1]), uint16_t(head[2]), {}};
    for (int n = 0; n < 8; ++n) g.data4[n] = uint8_t(tail[n]);
    return true;
}

// Every id the headers spell: GuidValue initialisers and id texts of 32 hex digits (braces and
// dashes allowed). A "QPN" processor text also stands for its "QPE" controller class. A
// GuidValue constant the scan cannot read, or an id constant of another type, fails the test,
// so that no id slips past it in a spelling of its own.
std::map<std::string, std::vector<std::string>> IdsInHeaders() {
    const std::regex constant(R"(constexpr\s+GuidValue\s+(k\w*)\s*(\[[^\]\n]*\])?\s*=)");
    const std::regex otherConstant(R"(\b(GUID|FUID|TUID|IID|CLSID)\s+k\w*\s*(\[[^\]\n]*\])?\s*[={(])");
    const std::regex text(R"re("([0-9A-Fa-f{}-]{32,38})")re");
    std::map<std::string, std::vector<std::string>> seen;
    for (const auto& entry : std::filesystem::directory_iterator(XH_COMMON_HEADER_DIR)) {
        if (entry.path().extension() != ".h") continue;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string source = buffer.str();
        const std::string file = entry.path().filename().string();
        for (const Initialiser& i : Initialisers(source)) {
            GuidValue g;
            if (ReadGuid(i, g)) seen[Digits(g)].push_back(file + ": " + std::string(i.text));
        }
        for (std::sregex_iterator c(source.begin(), source.end(), constant), end; c != end; ++c) {
            const size_t from = size_t(c->position() + c->length());
            const std::string_view body = std::string_view(source).substr(from, source.find(';', from) - from);
            const std::vector<Initialiser> spelt = Initialisers(body);
            for (const Initialiser& i : spelt) {
                GuidValue g;
                EXPECT_TRUE(ReadGuid(i, g)) << file << ": " << (*c)[1] << " spells " << i.text;
            }
            EXPECT_FALSE(spelt.empty()) << file << ": " << (*c)[1] << " holds no id the scan reads";
        }
        for (std::sregex_iterator c(source.begin(), source.end(), otherConstant), end; c != end; ++c)
            ADD_FAILURE() << file << ": " << c->str() << " is an id constant the scan does not read";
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
        // Derived, never spelt: no header may give the same value.
        EXPECT_EQ(seen.count(Digits(link::LinkedControllerClassId(row))), 0u) << row;
    }

    for (const auto& [digits, places] : seen) {
        std::string where;
        for (const std::string& p : places) where += "\n  " + p;
        EXPECT_EQ(places.size(), 1u) << digits << " is given " << places.size() << " times:" << where;
    }
}

}  // namespace
