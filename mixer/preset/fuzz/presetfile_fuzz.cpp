// Preset files from disk: any bytes either load the chunks they list, exactly as stored, or
// fail without handing anything to the component or controller.
#include <cstdlib>

#include "../tests/preset_fakes.h"
#include "qpn3host/memorystream.h"
#include "qpnpreset/presetfile.h"
#include "xh_fuzz.h"

using namespace presettest;
using qpn3host::MemoryStream;

namespace {

// Makes a seed with the real writer; a null controllerState means that no controller is passed to
// it. The bytes are copied out before the stream's reference is given up.
Bytes written(const Bytes& state, const Bytes* controllerState) {
    RecordingComponent comp;
    comp.state = state;
    RecordingController ctrl;
    if (controllerState) ctrl.state = *controllerState;
    auto* s = new MemoryStream();
    PresetFile::writePresetFile(s, kEffectId, &comp, controllerState ? &ctrl : nullptr);
    Bytes out = s->bytes();
    s->release();
    return out;
}

// A section of the input as the file lists it.
Bytes slice(const Bytes& in, const PresetFile::Entry& e) {
    // Checks no bounds: the entry must lie inside the input, so it is used only after a successful
    // read.
    return Bytes(in.begin() + std::ptrdiff_t(e.offset), in.begin() + std::ptrdiff_t(e.offset + e.size));
}

// A state reader that also probes the section's seeks.
class ProbingComponent : public RecordingComponent {
public:
    tresult XH_COMCALL setState(IBStream* s) override {
        int64 end = -1, pos = -1;
        // Aims five bytes past the end of the section; wherever the stream ends up, seek and tell
        // must report the same position.
        s->seek(5, IBStream::kIBSeekEnd, &end);
        s->tell(&pos);
        if (pos != end) std::abort();
        // Back to the start, or the base class would not record the whole section.
        s->seek(0, IBStream::kIBSeekSet, nullptr);
        return RecordingComponent::setState(s);
    }
};

}  // namespace

std::vector<FuzzBytes> XhFuzzSeeds() {
    const Bytes cont = bytesOf("controller");
    FileBuilder three;
    // The header takes 4 + 4 + 32 + 8 = 48 bytes, so "<i/>" is at 48, "ab" at 52, "cde" at 54 and
    // the list at 57, the offset written in the header.
    three.text("QPN3").i32(1).text(kEffectIdText).i64(57).text("<i/>abcde").text("List").i32(3);
    three.entry("Info", 48, 4).entry("Cont", 52, 2).entry("Comp", 54, 3);
    return {written(bytesOf("state"), nullptr), written(bytesOf("strip"), &cont), written({}, nullptr),
            three.bytes};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes in(data, data + size);
    auto* stream = new MemoryStream(in);
    FUID id;
    const PresetFile::Entry* comp = nullptr;
    const PresetFile::Entry* cont = nullptr;
    // Copies of the entries, because pf ends with the block below while they are still needed
    // after the read.
    PresetFile::Entry compEntry{}, contEntry{};
    {
        PresetFile pf(stream);
        if (pf.loadChunkTable()) {
            if (pf.getEntryCount() > PresetFile::kMaxEntries) std::abort();
            // Reading with the file's own class id keeps a mismatch from ending the run early.
            id = pf.presetClassId();
            if ((comp = pf.findChunk(kChunkComponentState))) compEntry = *comp, comp = &compEntry;
            if ((cont = pf.findChunk(kChunkControllerState))) contEntry = *cont, cont = &contEntry;
        }
    }
    ProbingComponent component;
    RecordingController controller;
    const bool ok = PresetFile::readPresetFile(stream, id, &component, &controller);
    stream->release();

    if (!ok) {
        // Nothing is handed over unless the component chunk was sound.
        if (!comp && (!component.received.empty() || !controller.calls.empty())) std::abort();
        return 0;
    }
    if (!comp || component.received.size() != 1 || component.received[0] != slice(in, *comp)) std::abort();
    // The controller gets the component's state first and its own chunk second: for the hand-built
    // seed "cde", then "ab".
    if (controller.received.empty() || controller.received[0] != component.received[0]) std::abort();
    if (cont && (controller.received.size() != 2 || controller.received[1] != slice(in, *cont))) std::abort();
    return 0;
}
