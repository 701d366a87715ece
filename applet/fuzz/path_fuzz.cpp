// The install folder as the applet reads it from "Path": any bytes that fit its buffer.
#include <cstring>
#include <string_view>

#include "applet/applet.h"
#include "xh_fuzz.h"

using namespace xhapplet;

std::vector<FuzzBytes> XhFuzzSeeds() {
    FuzzBytes folder, withSeparator, slash;
    const char16_t text[] = u"C:\\F";
    const char16_t trailing[] = u"C:\\A B\\C\\";
    const char16_t forward[] = u"/";
    Append(folder, text, sizeof text);
    Append(withSeparator, trailing, sizeof trailing);
    Append(slash, forward, sizeof forward);
    return {folder, withSeparator, slash, FuzzBytes(2 * kPathChars, 'a'), FuzzBytes(2 * 248, 'b'),
            FuzzBytes{0, 0}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char16_t buffer[kPathChars] = {};
    const size_t bytes = size < sizeof buffer ? size : sizeof buffer;
    std::memcpy(buffer, data, bytes);
    const std::u16string program = ProgramPath(buffer, uint32_t(bytes));

    // The folder as read: up to its terminator, within the bytes read.
    size_t length = 0;
    while (length < bytes / 2 && buffer[length] != 0) ++length;
    const std::u16string_view folder(buffer, length);
    const std::u16string joined = xh::driver_registry::ControlPanelProgramIn(folder);

    // What a start may be given: nothing, or the folder's program in full, no longer than the
    // buffer a starter reads "Path" into, the file name right after a separator: the folder's
    // own last one, else one added.
    const bool fits = length > 0 && length < kPathChars && joined.size() < kPathChars;
    if (!fits) {
        if (!program.empty()) __builtin_trap();
        return 0;
    }
    const std::u16string_view file = xh::driver_registry::kControlPanelProgram;
    if (program != joined || program.size() <= file.size() ||
        program.compare(program.size() - file.size(), file.size(), file) != 0 ||
        program.compare(0, folder.size(), folder) != 0)
        __builtin_trap();
    const bool trailing = folder.back() == u'\\' || folder.back() == u'/';
    if (program.size() != folder.size() + (trailing ? 0 : 1) + file.size()) __builtin_trap();
    const char16_t separator = program[program.size() - file.size() - 1];
    if (separator != u'\\' && separator != u'/') __builtin_trap();
    return 0;
}
