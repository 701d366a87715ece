// Typed texts read back into device values, for every element, and the texts of any value.
#include "quorvel/value_text.h"
#include "xhplat/text.h"
#include "xh_fuzz.h"

using namespace xh::quorvel;

namespace {

FuzzBytes Typed(uint16_t element, const std::string& text) {
    FuzzBytes seed{uint8_t(element), uint8_t(element >> 8), 0, 0, 0, 0, 0};
    AppendText(seed, text);
    return seed;
}

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    const std::pair<uint16_t, const char*> examples[] = {
        {ChSendMixBus1Level, "-inf"}, {ChSendMixBus1Level, "-∞"}, {ChSendMixBus1Level, "-9.8"},
        {FxCompRatio, "4.1"},         {FxEqMidFreq, "1.00k"},     {ChSendMixBus1Pan, "L5"},
        {DawSendMixBus1Bal, "2.5"},   {SysFsCode, "44.1k"},       {FxRevType, "room"},
        {GtrFxCleanOutput, "-INFdB"}, {ChPairOnf, "on"},          {FxMorphValue, "42abc"},
        {HaInputGain, "+4dBu"},       {FxRevTime, "2.5s"},        {MorphSystemName, "01 Basic"},
    };
    std::vector<FuzzBytes> seeds;
    for (const auto& [element, text] : examples) seeds.push_back(Typed(element, text));
    return seeds;
}

// Bytes 0-1: element (numbers past the map included), 2: reverb type, 3: room size (both
// brought into range),
// 4-6: a value to show; the rest is the text, as UTF-8 or, when byte 2's top bit is set,
// as raw UTF-16 units.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint16_t element = in.U16() % (kElementCount + 8);
    const uint8_t type = in.Byte();
    const uint8_t room = in.Byte();
    const int32_t value = int32_t(in.U16()) - 0x8000 + in.Byte();
    const FuzzBytes rest = in.Rest();
    std::u16string text;
    if (type & 0x80) {
        text.resize(rest.size() / 2);
        if (!text.empty()) std::memcpy(text.data(), rest.data(), text.size() * 2);
    } else {
        text = xhplat::Utf8ToUtf16({reinterpret_cast<const char*>(rest.data()), rest.size()});
    }

    // The image holds what a load could leave: values within each element's range.
    static const DeviceMemoryImage start = MakeStartupImage();
    DeviceMemoryImage image = start;
    for (auto [e, v] : {std::pair<uint16_t, int32_t>{FxRevType, type & 0x7F}, {FxSorvoRoomSize, room}}) {
        const ElementDescriptor& d = *FindElement(e);
        StoreAt(image, d, d.offset, d.minimum + v % (d.maximum - d.minimum + 1));
    }
    ParseValueText(image, element, text);
    ValueText(image, element, value);
    return 0;
}
