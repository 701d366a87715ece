// The install folder as the applet reads it from "Path": any bytes that fit its buffer.
#include <cstring>

#include "applet/applet.h"
#include "xh_fuzz.h"

using namespace xhapplet;

std::vector<FuzzBytes> XhFuzzSeeds() {
    FuzzBytes folder;
    const char16_t text[] = u"C:\\F";
    Append(folder, text, sizeof text);
    return {folder, FuzzBytes(2 * kPathChars, 'a'), FuzzBytes(2 * 248, 'b'), FuzzBytes{0, 0}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char16_t buffer[kPathChars] = {};
    const size_t bytes = size < sizeof buffer ? size : sizeof buffer;
    std::memcpy(buffer, data, bytes);
    const std::u16string program = ProgramPath(buffer, uint32_t(bytes));
    const std::u16string tail = kProgramFile;
    if (!program.empty() &&
        (program.size() >= kPathChars || program.size() == tail.size() || program.compare(program.size() - tail.size(), tail.size(), tail) != 0))
        __builtin_trap();
    return 0;
}
