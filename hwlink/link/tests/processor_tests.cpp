// The linked processor of the mono channel strip: meters published by process, the switch
// between private and device memory, and the state in device memory.
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link_test_support.h"
#include "qpn3host/memorystream.h"
#include "qpn3host/processing.h"
#include "zeditorlink.h"
#include "zfervparameterstorage.h"
#include "zqpn3messages.h"

using namespace hwlink_test;
using namespace Kestrafin;

namespace {

struct Point {
    Qpn::ParamID id;
    int32 offset;
    double value;
    bool operator==(const Point&) const = default;
};

std::vector<Point> Points(Qpn::ParameterChanges* changes) {
    std::vector<Point> points;
    for (int32 q = 0; q < changes->getParameterCount(); ++q) {
        Qpn::IParamValueQueue* queue = changes->getParameterData(q);
        for (int32 p = 0; p < queue->getPointCount(); ++p) {
            Point point{queue->getParameterId(), 0, 0.0};
            queue->getPoint(p, &point.offset, &point.value);
            points.push_back(point);
        }
    }
    return points;
}

class LinkedProcessor : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pair.processorStarted, kResultOk);
        Qpn::ProcessSetup setup{Qpn::kRealtime, Qpn::kSample32, 512, 48000.0};
        ASSERT_EQ(pair.processor->setupProcessing(&setup), kResultOk);
    }
    std::vector<Point> Process(int32 samples = 512) {
        Qpn::ProcessData& data = block.prepare(samples);
        EXPECT_EQ(pair.processor->process(&data), kResultOk);
        return Points(block.outputChanges());
    }

    LinkHost host;
    LinkedPair pair{host};
    qpn3host::ProcessBlock block{Qpn::kSample32, 1, 1, 512};
};

TEST_F(LinkedProcessor, MetersAreSentOnlyAfterTheyArriveThenEveryBlock) {
    MemoryRef memory = NewMemory();
    pair.Attach(memory.p, 1);
    EXPECT_TRUE(Process().empty());

    // Channel 1 reads its meters at 18 (reduction) and 24, 26 (levels): a frame of 25 values
    // brings the first two only.
    std::vector<uint32_t> frame(25, 0);
    frame[18] = 8191;
    frame[24] = 8191;
    InjectMeters(memory.p, frame);
    const std::vector<Point> first = Process();
    ASSERT_EQ(first.size(), 2u);
    // 48000 / 20 + 512 samples behind the block.
    EXPECT_EQ(first[0].id, 0x10000000u);
    EXPECT_EQ(first[0].offset, -2912);
    EXPECT_EQ(first[1].id, 0x10000001u);
    EXPECT_EQ(first[1].offset, -2912);
    // Without a new frame the last values go again; a smaller block lags less.
    const std::vector<Point> again = Process(64);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].value, first[0].value);
    EXPECT_EQ(again[1].value, first[1].value);
    EXPECT_EQ(again[0].offset, -2464);

    // No output list: nothing to fill, still fine.
    Qpn::ProcessData& data = block.prepare(512);
    data.outputParameterChanges = nullptr;
    EXPECT_EQ(pair.processor->process(&data), kResultOk);
}

TEST_F(LinkedProcessor, TheMeterOffsetIsTheLagTruncatedTowardZero) {
    MemoryRef memory = NewMemory();
    pair.Attach(memory.p, 1);
    InjectMeters(memory.p, std::vector<uint32_t>(27, 8191));
    // rate / 20 + samples, negated: 2205 + 64; 551.25 + 512 cut to 1063, not 1064.
    const struct {
        double rate;
        int32 samples;
        int32 offset;
    } cases[] = {{48000.0, 512, -2912}, {44100.0, 64, -2269}, {11025.0, 512, -1063}, {96000.0, 0, -4800}};
    for (const auto& c : cases) {
        Qpn::ProcessSetup setup{Qpn::kRealtime, Qpn::kSample32, 512, c.rate};
        ASSERT_EQ(pair.processor->setupProcessing(&setup), kResultOk);
        const std::vector<Point> points = Process(c.samples);
        ASSERT_EQ(points.size(), 3u) << c.rate;
        for (const Point& p : points) EXPECT_EQ(p.offset, c.offset) << c.rate << " " << c.samples;
    }
}

TEST_F(LinkedProcessor, AFrameThatEndsAtAMetersSourceLeavesThatMeterOut) {
    MemoryRef memory = NewMemory();
    pair.Attach(memory.p, 1);
    // Sources 18, 24 and 26: 26 values reach the first two, 27 all three.
    InjectMeters(memory.p, std::vector<uint32_t>(26, 8191));
    EXPECT_EQ(Process().size(), 2u);
    InjectMeters(memory.p, std::vector<uint32_t>(27, 8191));
    EXPECT_EQ(Process().size(), 3u);
}

// The effect runs on the device: a host that hands the plug-in output buffers of its own
// hears silence from them, whatever they held, at either sample size, with or without
// meters or a list to send them in, and in a stereo block on a mono bus.
TEST_F(LinkedProcessor, OutputsCarrySilenceWhateverTheyHeldBefore) {
    MemoryRef memory = NewMemory();
    pair.Attach(memory.p, 1);
    InjectMeters(memory.p, std::vector<uint32_t>(27, 8191));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const int32 size : {Qpn::kSample32, Qpn::kSample64}) {
        for (const bool changes : {true, false}) {
            Qpn::ProcessSetup setup{Qpn::kRealtime, size, 512, 48000.0};
            ASSERT_EQ(pair.processor->setupProcessing(&setup), kResultOk);
            qpn3host::ProcessBlock stereo{size, 2, 2, 512};
            Qpn::ProcessData& data = stereo.prepare(256);
            if (!changes) data.outputParameterChanges = nullptr;
            for (int32 c = 0; c < 2; ++c) {
                for (int32 s = 0; s < 512; ++s) {
                    stereo.setInput(c, s, 0.5);
                    if (size == Qpn::kSample64) data.outputs[0].channelBuffers64[c][s] = nan;
                    else data.outputs[0].channelBuffers32[c][s] = float(nan);
                }
            }
            ASSERT_EQ(pair.processor->process(&data), kResultOk);
            for (int32 c = 0; c < 2; ++c) {
                for (int32 s = 0; s < 256; ++s) ASSERT_EQ(stereo.output(c, s), 0.0) << size << " " << c << " " << s;
                // Past the block the host's buffer is its own.
                EXPECT_TRUE(std::isnan(stereo.output(c, 256))) << size << " " << c;
            }
            EXPECT_EQ(data.outputs[0].silenceFlags, 3u) << size;
            EXPECT_EQ(stereo.input(0, 0), 0.5);
        }
    }
}

// A host that passes more samples than its set-up's maximum (or than the 1024 before any
// set-up) hears silence over the whole block its buffers hold, not what they held past the
// maximum.
TEST(LinkedProcessorBlocks, ABlockLongerThanTheMaximumIsSilenceAllThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int32 maxSamples;  // 0: no set-up
        int32 samples;
    } cases[] = {{64, 200}, {512, 513}, {0, 1025}, {0, 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxSamples << " " << c.samples);
        LinkHost host;
        LinkedPair pair(host);
        ASSERT_EQ(pair.processorStarted, kResultOk);
        if (c.maxSamples > 0) {
            Qpn::ProcessSetup setup{Qpn::kRealtime, Qpn::kSample32, c.maxSamples, 48000.0};
            ASSERT_EQ(pair.processor->setupProcessing(&setup), kResultOk);
        }
        qpn3host::ProcessBlock block{Qpn::kSample32, 1, 1, c.samples + 1};
        Qpn::ProcessData& data = block.prepare(c.samples);
        for (int32 s = 0; s <= c.samples; ++s) data.outputs[0].channelBuffers32[0][s] = float(nan);
        ASSERT_EQ(pair.processor->process(&data), kResultOk);
        for (int32 s = 0; s < c.samples; ++s) ASSERT_EQ(block.output(0, s), 0.0) << s;
        EXPECT_TRUE(std::isnan(block.output(0, c.samples)));
    }
}

// An open editor as the processor reaches it: the messages it gets.
class RecordingEditor : public ZEditorLink {
public:
    RecordingEditor() { ZLiveObjects::Add(kZLiveEditorLink, static_cast<ZEditorLink*>(this)); }
    ~RecordingEditor() { ZLiveObjects::Remove(kZLiveEditorLink, static_cast<ZEditorLink*>(this)); }
    bool EditorMessage(int32_t code, void* data) override {
        if (code == 12) updated.push_back(*static_cast<int32_t*>(data));
        if (code == 20000) {
            auto* change = static_cast<Link::ZNXQpn3EffectWrapper::DeviceChange*>(data);
            changes.push_back(*change);
        }
        return true;
    }
    bool EditorQuery(int32_t, void*) override { return false; }
    bool IsEditorOpen() override { return true; }
    ZEditorPosition GetEditorPosition() override { return {}; }
    void OpenEditor(const ZEditorPosition&) override {}
    void CloseEditor() override {}

    std::vector<int32_t> updated;
    std::vector<Link::ZNXQpn3EffectWrapper::DeviceChange> changes;
};

TEST_F(LinkedProcessor, DetachReturnsToThePrivateMemoryAndTellsTheEditor) {
    Link::ZFervParameterStorage* storage = pair.processor->GetLinkStorage();
    xh::client::IXHQuorvel* privateMemory = storage->getAuxMemoryApi();
    MemoryRef memory = NewMemory();
    pair.Attach(memory.p, 2);
    EXPECT_EQ(storage->getMemoryApi(), memory.p);
    EXPECT_EQ(storage->getChannel(), 2);
    EXPECT_EQ(storage->isHardwareActive(), 1);
    pair.controller->OnTimerFired();  // the attach is told before this editor connects

    RecordingEditor editor;
    IPtr<qpn3host::HostMessage> connect(new qpn3host::HostMessage, false);
    connect->setMessageID("ConnectEditorPointer");
    uint8_t address[8];
    wmq::qpn3::EncodeAddress(static_cast<ZEditorLink*>(&editor), address);
    connect->getAttributes()->setBinary("Ptr4", address, 8);
    ASSERT_EQ(pair.processor->notify(connect), kResultOk);

    ASSERT_EQ(pair.processor->attachDeviceMemory(nullptr, 0, 0), kResultOk);
    ASSERT_EQ(pair.processor->setHardwareActive(0), kResultOk);
    EXPECT_EQ(storage->getMemoryApi(), privateMemory);
    EXPECT_EQ(storage->getChannel(), 0);
    EXPECT_EQ(storage->isHardwareActive(), 0);
    // The editor hears of it on the controller's next timer tick, on the UI thread.
    EXPECT_TRUE(editor.updated.empty());
    pair.controller->OnTimerFired();
    std::vector<int32_t> every(22);
    for (int32_t i = 0; i < 22; ++i) every[size_t(i)] = i;
    EXPECT_EQ(editor.updated, every);
    ASSERT_EQ(editor.changes.size(), 1u);
    EXPECT_EQ(editor.changes[0].address, 65);  // the morph name
    EXPECT_EQ(editor.changes[0].channel, 0);
    EXPECT_EQ(editor.changes[0].value, 0);
    EXPECT_EQ(editor.changes[0].text, nullptr);

    IPtr<qpn3host::HostMessage> disconnect(new qpn3host::HostMessage, false);
    disconnect->setMessageID("DisconnectEditorPointer");
    disconnect->getAttributes()->setBinary("Ptr4", address, 8);
    pair.processor->notify(disconnect);
}

TEST_F(LinkedProcessor, StateGoesToTheDeviceElementsButNeverTheCombinedBypass) {
    MemoryRef memory = NewMemory();
    pair.Attach(memory.p, 1);
    auto* saved = new qpn3host::MemoryStream;
    ASSERT_EQ(pair.processor->getState(saved), kResultOk);
    std::vector<uint8> bytes = saved->bytes();
    saved->release();
    // Every value to 1.0 (big-endian 3F800000), the chunk after them unchanged.
    for (size_t i = 0; i < 22; ++i) {
        const uint8 one[4] = {0x3F, 0x80, 0x00, 0x00};
        std::copy(one, one + 4, bytes.begin() + 4 + long(4 * i));
    }
    ClearLog(memory.p);
    auto* state = new qpn3host::MemoryStream(bytes);
    ASSERT_EQ(pair.processor->setState(state), kResultOk);
    state->release();
    std::vector<int> elements;
    for (const std::string& line : Writes(memory.p)) elements.push_back(std::stoi(line.substr(9)));
    // The 21 strip elements 28..48 at their maxima, each once; nothing at 164.
    std::vector<int> expected;
    for (int e = 28; e <= 48; ++e) expected.push_back(e);
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ(elements, expected);
    EXPECT_EQ(Read(memory.p, FxCompDrive, 1), 200);
    EXPECT_EQ(Read(memory.p, FxCompBypass, 1), 1);
}

// The host extension attaches from the thread that saw the device move.
void OnAnotherThread(const std::function<void()>& call) {
    std::thread(call).join();
}

// A queued attach holds its own reference to the memory: the memory outlives everyone else's
// references until the tick applies it, and goes with the detach after that.
TEST_F(LinkedProcessor, AQueuedAttachKeepsItsMemoryAliveUntilTheUiThreadAppliesIt) {
    Link::ZFervParameterStorage* storage = pair.processor->GetLinkStorage();
    IXHQuorvel* privateMemory = storage->getMemoryApi();
    MemoryRef device = NewMemory();
    ASSERT_EQ(device->SetValue(FxCompDrive, 1, 150, 0, 0, 0), S_OK);  // Drive, 0..200
    OnAnotherThread([&] { EXPECT_EQ(pair.processor->attachDeviceMemory(device.p, 1, 0), kResultOk); });
    IXHQuorvel* queued = std::exchange(device.p, nullptr);
    ASSERT_EQ(queued->Release(), 1u);  // the queue's
    pair.controller->OnTimerFired();
    EXPECT_EQ(storage->getMemoryApi(), queued);
    EXPECT_EQ(storage->getChannel(), 1);
    EXPECT_NEAR(pair.controller->getParamNormalized(0), 0.75, 1e-6);
    ASSERT_EQ(pair.processor->attachDeviceMemory(nullptr, 0, 0), kResultOk);  // frees it
    EXPECT_EQ(storage->getMemoryApi(), privateMemory);
    EXPECT_EQ(storage->getChannel(), 0);
}

// Every reference a queued attach took goes back: when a later one replaces it, when a
// UI-thread call applies it first, and when the processor ends with it still queued.
TEST_F(LinkedProcessor, QueuedAttachesGiveTheirMemoryBackWhenReplacedAppliedOrDropped) {
    Link::ZFervParameterStorage* storage = pair.processor->GetLinkStorage();
    IXHQuorvel* privateMemory = storage->getMemoryApi();
    MemoryRef first = NewMemory();
    MemoryRef second = NewMemory();

    OnAnotherThread([&] {
        pair.processor->attachDeviceMemory(first.p, 1, 0);
        pair.processor->attachDeviceMemory(second.p, 3, 0);
    });
    EXPECT_EQ(References(first.p), 1u);
    EXPECT_EQ(References(second.p), 2u);
    // A UI-thread detach: the queued attach, then the detach.
    ASSERT_EQ(pair.processor->attachDeviceMemory(nullptr, 0, 0), kResultOk);
    EXPECT_EQ(storage->getMemoryApi(), privateMemory);
    EXPECT_EQ(References(second.p), 1u);

    // A detach alone from the other thread, after an attach here.
    pair.Attach(first.p, 2);
    OnAnotherThread([&] {
        pair.processor->attachDeviceMemory(nullptr, 0, 0);
        pair.processor->setHardwareActive(0);
    });
    EXPECT_EQ(storage->getMemoryApi(), first.p);
    EXPECT_EQ(storage->isHardwareActive(), 1);
    pair.controller->OnTimerFired();
    EXPECT_EQ(storage->getMemoryApi(), privateMemory);
    EXPECT_EQ(storage->getChannel(), 0);
    EXPECT_EQ(storage->isHardwareActive(), 0);
    EXPECT_EQ(References(first.p), 1u);

    // A flag set here after one queued there stays.
    OnAnotherThread([&] { pair.processor->setHardwareActive(0); });
    ASSERT_EQ(pair.processor->setHardwareActive(1), kResultOk);
    pair.controller->OnTimerFired();
    EXPECT_EQ(storage->isHardwareActive(), 1);

    // Still queued when the processor ends.
    OnAnotherThread([&] { pair.processor->attachDeviceMemory(second.p, 3, 0); });
    EXPECT_EQ(References(second.p), 2u);
    pair.processor->terminate();
    EXPECT_EQ(References(second.p), 1u);
}

// The state that the host saves or loads right after an attach from another thread is the
// attached memory's.
TEST_F(LinkedProcessor, StateAfterAnAttachFromAnotherThreadIsTheAttachedMemorys) {
    MemoryRef device = NewMemory();
    ASSERT_EQ(device->SetValue(FxCompDrive, 1, 150, 0, 0, 0), S_OK);
    OnAnotherThread([&] { pair.processor->attachDeviceMemory(device.p, 1, 0); });
    auto* saved = new qpn3host::MemoryStream;
    ASSERT_EQ(pair.processor->getState(saved), kResultOk);
    std::vector<uint8> bytes = saved->bytes();
    saved->release();
    // "0000", then the Drive first: 150 / 200 = 0.75, big-endian 3F400000.
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8>(bytes.begin() + 4, bytes.begin() + 8), (std::vector<uint8>{0x3F, 0x40, 0x00, 0x00}));

    // The Drive at 1.0 (3F800000) loaded right after an attach to channel 2 of another memory.
    MemoryRef other = NewMemory();
    OnAnotherThread([&] { pair.processor->attachDeviceMemory(other.p, 2, 0); });
    bytes[4] = 0x3F, bytes[5] = 0x80, bytes[6] = 0x00, bytes[7] = 0x00;
    auto* state = new qpn3host::MemoryStream(bytes);
    ASSERT_EQ(pair.processor->setState(state), kResultOk);
    state->release();
    EXPECT_EQ(Read(other.p, FxCompDrive, 2), 200);
    EXPECT_EQ(Read(device.p, FxCompDrive, 1), 150);
}

// A device change heard on another thread before an attach from there is read, at the tick,
// on the memory and channel attached: the host gets no edit of the memory left behind.
TEST_F(LinkedProcessor, ADeviceChangeQueuedBeforeAnAttachIsReadOnTheAttachedChannel) {
    MemoryRef first = NewMemory();
    MemoryRef second = NewMemory();
    ASSERT_EQ(first->SetValue(FxCompDrive, 1, 100, 0, 0, 0), S_OK);
    ASSERT_EQ(second->SetValue(FxCompDrive, 2, 150, 0, 0, 0), S_OK);
    pair.Attach(first.p, 1);
    pair.handler->calls.clear();
    OnAnotherThread([&] {
        InjectChange(first.p, FxCompDrive, 1, 180);
        pair.processor->attachDeviceMemory(second.p, 2, 0);
    });
    pair.controller->OnTimerFired();
    EXPECT_NEAR(pair.controller->getParamNormalized(0), 0.75, 1e-6);
    EXPECT_TRUE(pair.Calls("performEdit").empty());
}

}  // namespace
