// Texts a host or a file hands to the SDK: 8-bit text in each code page made wide and back,
// compared, trimmed and copied, and numbers scanned from 16-bit record texts.
#include <cstdlib>
#include <string>

#include "base/source/fdebug.h"
#include "base/source/fstring.h"
#include "interfaces/ustring.h"
#include "xh_fuzz.h"

using namespace Kestrafin;

namespace {

// The SDK reports texts it cannot convert through its debug output and then looks for an
// attached debugger (a read of the process status file): on most fuzzed texts that is a
// print and a file read per input. Findings are crashes and sanitizer reports, so the
// reports are dropped for the whole run.
const bool kQuietReports = [] {
    gDebugPrintHook = [](const char8*) {};
    gDebugNeverBreak = true;
    return true;
}();

FuzzBytes Text(uint8_t page, uint8_t index, const std::string& text) {
    FuzzBytes seed{page, index};
    AppendText(seed, text);
    return seed;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {
        Text(0, 3, "Hall \xE9t\xE9"), Text(1, 0, "Gr\xC3\xBC\xC3\x9F" "e"), Text(2, 5, "  -12.5e3dB"),
        Text(1, 1, "\xF0\x9F\x8E\xB8 \xED\xA0\x80"), Text(0, 9, "9223372036854775807 "),
        Text(2, 2, "\xC3\xA9" "2"), Text(3, 0, "\x80\x81\x9F"),
    };
}

// Byte 0: code page (0, 1252, 65001, or one not offered), byte 1: an index and count; the
// rest is the text (cut at its first zero as an 8-bit text, whole as 16-bit units).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t pages[] = {kCP_ANSI, kCP_ANSI_WEL, kCP_Utf8, 437};
    const uint32 page = pages[in.Byte() % 4];
    const uint8_t index = in.Byte();
    const FuzzBytes rest = in.Rest();
    const std::string text8(reinterpret_cast<const char*>(rest.data()), rest.size());
    std::u16string text16(rest.size() / 2, u'\0');
    if (!text16.empty()) std::memcpy(text16.data(), rest.data(), text16.size() * 2);

    String wide(text8.c_str(), MBCodePage(page));
    String narrow(text8.c_str());
    wide.compare(narrow, ConstString::kCaseInsensitive);
    narrow.compareAt(index % 8, wide, index >> 3);
    narrow.toWideString(page);
    narrow.toMultiByte(page);
    wide.toMultiByte(page);
    wide.toWideString(page);
    String units(text16.c_str());
    units.removeChars(ConstString::CharGroup(index % 3));
    units.remove(index % 16, int32(index >> 4) - 1);
    units.setChar16(index, u'x');
    std::u16string copy(size_t(units.length()) + 1, u'\0');  // the caller sizes the copy
    units.copyTo16(copy.data(), index % 40, int32(index % 50) - 1);
    const int32 needed = String::multiByteToWideString(nullptr, text8.c_str(), 0, page);
    if (needed > 0) {
        std::u16string out(size_t(needed), u'\0');
        if (String::multiByteToWideString(out.data(), text8.c_str(), needed, page) > needed) std::abort();
    }

    UString128 record(text16.c_str());
    if (record.getLength() >= 128) std::abort();
    double d = 0;
    int64 i = 0;
    record.scanFloat(d);
    record.scanInt(i);
    record.append(text16.c_str(), index);
    char8 ascii[16];
    record.toAscii(ascii, index % 17);
    UString256 fromBytes(text8.c_str(), index);
    fromBytes.scanInt(i);
    return 0;
}
