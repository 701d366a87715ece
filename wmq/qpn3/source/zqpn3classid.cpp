/*
 * Gives a product's processor and controller their class ids, either read from two id texts or
 * assembled from the four-character id and a name. MakeClassId picks the way, and both ways hand
 * FUID::fromString a string of upper-case hex digits.
 */
#include "zqpn3classid.h"

#include <cstdio>
#include <string>

#include "misc/zassert.h"
#include "zpluginfo.h"

namespace {

constexpr const char* kClassIdSource = "wmq/qpn3/source/zqpn3effectwrapper";
constexpr int kNameBytes = 9;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

char ToUpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

unsigned char ToLowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

void ParseUidString(const char* inUIDString, Kestrafin::FUID& outId) {
    WMQ_CHECK(inUIDString, kClassIdSource);
    if (!inUIDString) return;
    std::string uidStr;
    for (const char* p = inUIDString; *p; ++p) {
        // Upper-casing comes first because IsHexDigit knows no lower-case letters: without it
        // "ab12" would shrink to "12".
        const char c = ToUpperAscii(*p);
        if (IsHexDigit(c)) uidStr += c;
    }
    WMQ_CHECK(uidStr.size() == 32, kClassIdSource);
    outId.fromString(uidStr.c_str());
}

void MakeClassId(Kestrafin::FUID& outId, uint32_t inUniqueId, const char* inName, bool inController) {
    const char* controllerFUID = PluginInfo::GetControllerIdText();
    const char* efffctFUID = PluginInfo::GetProcessorIdText();
    // One text without the other is reported, and the id is then assembled from the name as if
    // neither were given.
    WMQ_CHECK(!((efffctFUID != 0) ^ (controllerFUID != 0)), kClassIdSource);
    if (efffctFUID && controllerFUID) {
        ParseUidString(inController ? controllerFUID : efffctFUID, outId);
        return;
    }

    const char* alternate = PluginInfo::GetAlternateName();
    const char* name = alternate ? alternate : (inName ? inName : "");
    // "QPN" or "QPE" as a 24-bit number, first letter highest.
    const unsigned prefix = inController ? 0x515045u : 0x51504Eu;
    char digits[33];
    int at = std::snprintf(digits, sizeof digits, "%06X%08X", prefix, unsigned(inUniqueId));
    bool ended = false;
    // 6 + 8 + 9 * 2 digits make 32, and the last byte of the buffer takes the terminator. Once the
    // name's zero byte is seen, ended stops further reads: "Ab" gives 61, 62 and seven times 00.
    for (int i = 0; i < kNameBytes; ++i) {
        // Bytes are taken unsigned, so every byte gives two digits.
        const unsigned char byte = ended ? 0 : static_cast<unsigned char>(name[i]);
        if (byte == 0) ended = true;
        at += std::snprintf(digits + at, sizeof digits - size_t(at), "%02X", unsigned(ToLowerAscii(byte)));
    }
    outId.fromString(digits);
}
