// Preset files in the extensions' build: written to and read from a stream that the caller
// supplies (here one in memory), on the extensions' SDK.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "preset_fakes.h"
#include "qpnpreset/presetfile.h"

using namespace presettest;

namespace {

// The caller's stream: bytes in memory with a position.
class CallerStream : public IBStream {
public:
    tresult XH_COMCALL queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 XH_COMCALL addRef() override { return uint32(++refs); }
    uint32 XH_COMCALL release() override { return uint32(--refs); }
    tresult XH_COMCALL read(void* buffer, int32 n, int32* moved) override {
        const int32 count = std::max(0, std::min(n, int32(bytes.size()) - int32(pos)));
        if (count > 0) std::memcpy(buffer, bytes.data() + pos, size_t(count));
        pos += count;
        if (moved) *moved = count;
        return kResultOk;
    }
    tresult XH_COMCALL write(void* buffer, int32 n, int32* moved) override {
        if (n < 0) return kInvalidArgument;
        if (bytes.size() < size_t(pos + n)) bytes.resize(size_t(pos + n));
        if (n > 0) std::memcpy(bytes.data() + pos, buffer, size_t(n));
        pos += n;
        if (moved) *moved = n;
        return kResultOk;
    }
    tresult XH_COMCALL seek(int64 to, int32 mode, int64* result) override {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? pos : int64(bytes.size());
        if (base + to < 0) return kInvalidArgument;
        pos = base + to;
        if (result) *result = pos;
        return kResultOk;
    }
    tresult XH_COMCALL tell(int64* at) override {
        *at = pos;
        return kResultOk;
    }
    Bytes bytes;
    int64 pos = 0;
    int32 refs = 1;
};

}  // namespace

TEST(ExtensionPresetFile, StatesGoThroughTheCallersStream) {
    RecordingComponent comp;
    comp.state = bytesOf("dsp-state");  // 9 bytes, then the controller's 2
    RecordingController ctrl;
    ctrl.state = bytesOf("ui");  // chunk list at 48 + 9 + 2 = 59
    CallerStream stream;
    ASSERT_TRUE(PresetFile::writePresetFile(&stream, kEffectId, &comp, &ctrl));
    ASSERT_GE(stream.bytes.size(), 48u);
    EXPECT_EQ(std::string(stream.bytes.begin(), stream.bytes.begin() + 4), "QPN3");
    EXPECT_EQ(std::string(stream.bytes.begin() + 8, stream.bytes.begin() + 40), kEffectIdText);
    EXPECT_EQ(stream.bytes[40], 59);
    EXPECT_EQ(stream.refs, 1);  // the file's reference to the stream was given back

    stream.pos = 0;
    RecordingComponent back;
    RecordingController backCtrl;
    ASSERT_TRUE(PresetFile::readPresetFile(&stream, kEffectId, &back, &backCtrl));
    ASSERT_EQ(back.received.size(), 1u);
    EXPECT_EQ(back.received[0], comp.state);
    EXPECT_EQ(backCtrl.calls, (std::vector<std::string>{"component", "state"}));
    ASSERT_EQ(backCtrl.received.size(), 2u);
    EXPECT_EQ(backCtrl.received[1], ctrl.state);

    // Another effect's class id: nothing is handed over.
    stream.pos = 0;
    RecordingComponent other;
    EXPECT_FALSE(PresetFile::readPresetFile(&stream, kOtherId, &other));
    EXPECT_TRUE(other.received.empty());
    EXPECT_EQ(stream.refs, 1);
}
