// Processor states and connection messages from the host: any bytes give a clear answer, a
// refused state leaves every value as it was, and an address that names no live object is
// never followed.
#include <cstdlib>
#include <vector>

#include "adapter_fixture.h"
#include "qpn3host/memorystream.h"
#include "xh_fuzz.h"
#include "zqpn3messages.h"

namespace {

adaptertest::Instance& Plugin() {
    static adaptertest::Instance* plugin = new adaptertest::Instance(2);
    return *plugin;
}

std::vector<Kestrafin::uint8> State(adaptertest::Instance& plugin) {
    auto* stream = new qpn3host::MemoryStream;
    plugin.processor->getState(stream);
    std::vector<Kestrafin::uint8> bytes = stream->bytes();
    stream->release();
    return bytes;
}

const char* const kMessages[] = {
    wmq::qpn3::kConnectEffectPointer, wmq::qpn3::kStereoMessage, wmq::qpn3::kMonoMessage,
    wmq::qpn3::kNumChannelMessage,    wmq::qpn3::kActiveMessage, wmq::qpn3::kConnectEditorPointer,
    wmq::qpn3::kDisconnectEditorPointer,
};

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    adaptertest::Instance& plugin = Plugin();
    std::vector<Kestrafin::uint8> state = State(plugin);
    state.insert(state.begin(), 0);  // selector 0: a state
    std::vector<Kestrafin::uint8> address(9, 1);
    wmq::qpn3::EncodeAddress(plugin.effect(), *reinterpret_cast<uint8_t(*)[8]>(address.data() + 1));
    return {state, address, {2, 0, 0, 0, 0}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    adaptertest::Instance& plugin = Plugin();
    // The recording handler keeps every call; one input's calls are all a run needs.
    plugin.calls().clear();
    const std::vector<Kestrafin::uint8> body(data + 1, data + size);
    if (data[0] == 0) {
        const std::vector<Kestrafin::uint8> before = State(plugin);
        auto* stream = new qpn3host::MemoryStream(body);
        const Kestrafin::tresult result = plugin.processor->setState(stream);
        stream->release();
        if (result != Kestrafin::kResultOk && State(plugin) != before) std::abort();
        const int32_t count = plugin.storage()->GetNumParameters();
        for (int32_t i = 0; i < count; ++i) {
            const float value = plugin.storage()->GetNormalizedValue(i);
            if (!(value >= 0.0f && value <= 1.0f)) std::abort();
        }
        return 0;
    }
    const char* id = kMessages[data[0] % (sizeof kMessages / sizeof kMessages[0])];
    Kestrafin::Qpn::IConnectionPoint* target =
        data[0] % 2 ? plugin.controllerPoint() : plugin.processorPoint();
    plugin.sendTo(target, id, body.empty() ? nullptr : body.data(), Kestrafin::uint32(body.size()));
    return 0;
}
