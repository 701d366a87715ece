// Text answers of a device (string descriptors, vendor strings) of any length and content.
#include "driver/usb/descriptor_text.h"
#include "xh_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t capacity = 1 + in.Byte() % 140;
    const uint16_t language = in.U16();
    const FuzzBytes answer = in.Rest();
    char16_t text[140];
    const uint32_t n = xh::driver::DecodeDescriptorText(answer.data(), static_cast<uint32_t>(answer.size()), text,
                                                        capacity);
    if (n >= capacity || text[n] != 0) __builtin_trap();
    uint16_t first = 0;
    xh::driver::LanguageListed(answer.data(), static_cast<uint32_t>(answer.size()), language, &first);
    return 0;
}

std::vector<FuzzBytes> XhFuzzSeeds() {
    return {
        {64, 0x09, 0x04, 6, 3, 'X', 0, 'H', 0},       // "XH"
        {255, 0x09, 0x04, 4, 3, 0x09, 0x04},          // language list
        {10, 0x00, 0x00, 40, 3, 'A', 0},              // length beyond what arrived
    };
}
