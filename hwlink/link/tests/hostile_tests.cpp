// The link objects under input a host or a peer should not send: link messages of odd sizes
// or naming objects that are gone, out-of-range ids and values, odd blocks and meter frames.
#include <cmath>
#include <limits>

#include "link_test_support.h"
#include "qpn3host/processing.h"

using namespace hwlink_test;
using namespace Kestrafin;
using Kestrafin::Link::ZNXQpn3ControllerWrapper;
using Kestrafin::Link::ZNXQpn3EffectWrapper;

namespace {

TEST(LinkHostile, LinkMessagesOfOddSizesOrNamingGoneObjectsAreRefused) {
    LinkHost host;
    LinkedPair pair(host);
    ASSERT_EQ(pair.processorStarted, kResultOk);
    pair.processor->disconnect(pair.controller);
    pair.controller->disconnect(pair.processor);

    // A processor and a controller that are gone by the time their address arrives.
    auto* goneProcessor = new ZNXQpn3EffectWrapper;
    auto* goneController = new ZNXQpn3ControllerWrapper;
    const std::vector<uint8_t> staleProcessor = AddressBytes(static_cast<Link::ITeskarPlugin*>(goneProcessor));
    const std::vector<uint8_t> staleController =
        AddressBytes(static_cast<Link::ITeskarPluginController*>(goneController));
    EXPECT_EQ(goneProcessor->release(), 0u);
    EXPECT_EQ(goneController->release(), 0u);

    std::vector<uint8_t> livePlugin = AddressBytes(static_cast<Link::ITeskarPlugin*>(pair.processor));
    std::vector<uint8_t> liveController = AddressBytes(static_cast<Link::ITeskarPluginController*>(pair.controller));
    for (size_t size : {size_t(1), size_t(7), size_t(9), size_t(16), size_t(4096)}) {
        std::vector<uint8_t> plugin = livePlugin, controller = liveController;
        plugin.resize(size, 0);
        controller.resize(size, 0);
        EXPECT_EQ(pair.controller->notify(LinkMessage("ITeskarPlugin", plugin)), kResultFalse) << size;
        EXPECT_EQ(pair.processor->notify(LinkMessage("ITeskarPluginController", controller)), kResultFalse) << size;
    }
    EXPECT_EQ(pair.controller->notify(LinkMessage("ITeskarPlugin", staleProcessor)), kResultFalse);
    EXPECT_EQ(pair.processor->notify(LinkMessage("ITeskarPluginController", staleController)), kResultFalse);
    // Each side's own kind only, and only under its own message id.
    EXPECT_EQ(pair.processor->notify(LinkMessage("ITeskarPluginController", livePlugin)), kResultFalse);
    EXPECT_EQ(pair.controller->notify(LinkMessage("ITeskarPluginController", livePlugin)), kResultFalse);
    EXPECT_EQ(pair.processor->notify(LinkMessage("ITeskarPlugin", liveController)), kResultFalse);
    EXPECT_FALSE(pair.controller->IsLinked());
    EXPECT_EQ(pair.processor->getControllerHandler(), nullptr);
    // A null message is no link message.
    EXPECT_NE(pair.controller->notify(nullptr), kResultOk);
    EXPECT_NE(pair.processor->notify(nullptr), kResultOk);
}

TEST(LinkHostile, EitherHalfMayGoFirst) {
    // A half that terminates first disconnects its peer, which lets go of its link; nothing is
    // left to the other half.
    for (bool processorFirst : {true, false}) {
        LinkHost host;
        auto* processor = new ZNXQpn3EffectWrapper;
        auto* controller = new ZNXQpn3ControllerWrapper;
        ASSERT_EQ(processor->initialize(host.context()), kResultOk);
        ASSERT_EQ(controller->initialize(host.context()), kResultOk);
        processor->connect(controller);
        controller->connect(processor);
        if (processorFirst) {
            processor->terminate();
            processor->release();
            ClearServiceLog();
            EXPECT_FALSE(controller->IsLinked());
            EXPECT_EQ(controller->connectHostService(), kResultFalse);
            EXPECT_EQ(ServiceLog(), (std::vector<std::string>{"getter initialize", "getter terminate"}));
            controller->terminate();
            EXPECT_EQ(controller->release(), 0u);
        } else {
            controller->terminate();
            controller->release();
            EXPECT_EQ(processor->getControllerHandler(), nullptr);
            processor->terminate();
            EXPECT_EQ(processor->release(), 0u);
        }
    }
}

TEST(LinkHostile, ALinkThePeerDoesNotTakeIsDropped) {
    // A framework controller binds the effect but takes no "ITeskarPlugin".
    LinkHost host;
    auto* processor = new ZNXQpn3EffectWrapper;
    auto* peer = new ZQpn3ControllerWrapper;
    ASSERT_EQ(processor->initialize(host.context()), kResultOk);
    ASSERT_EQ(peer->initialize(host.context()), kResultOk);
    ASSERT_EQ(processor->connect(peer), kResultOk);
    ASSERT_NE(peer->GetStorage(), nullptr);
    processor->disconnect(peer);
    processor->terminate();
    peer->terminate();
    EXPECT_EQ(processor->release(), 0u);
    peer->release();
}

TEST(LinkHostile, OutOfRangeIdsAndValuesReachNoDeviceElementAndNoMeter) {
    LinkHost host;
    LinkedPair pair(host);
    ASSERT_EQ(pair.processorStarted, kResultOk);
    MemoryRef memory = NewMemory();
    pair.Attach(memory.p, 1);
    ClearLog(memory.p);
    auto& controller = *pair.controller;
    for (Qpn::ParamID id : {Qpn::ParamID(22), Qpn::ParamID(1000), Qpn::ParamID(0x0FFFFFFF), Qpn::ParamID(0x10000003),
                            Qpn::ParamID(0x7FFFFFFF), Qpn::ParamID(0xFFFFFFFF)}) {
        EXPECT_EQ(controller.setParamNormalized(id, 0.5), kResultOk) << id;
        EXPECT_EQ(controller.getParamNormalized(id), 0.0) << id;
    }
    EXPECT_TRUE(Writes(memory.p).empty());
    // Values outside 0..1 and not a number stay device integers of the element's range.
    for (double value : {-1.0, 2.0, std::numeric_limits<double>::quiet_NaN(), 1e300}) {
        EXPECT_EQ(controller.setParamNormalized(0, value), kResultOk) << value;
        const int32_t written = Read(memory.p, FxCompDrive, 1);
        EXPECT_GE(written, 0) << value;
        EXPECT_LE(written, 200) << value;
    }
    // A device change with a value beyond the element's range, and of an address no parameter maps.
    EXPECT_EQ(controller.onMemoryChanged(29, 1, std::numeric_limits<int32_t>::max(), nullptr), 0);
    EXPECT_EQ(controller.onMemoryChanged(29, 1, std::numeric_limits<int32_t>::min(), nullptr), 0);
    EXPECT_EQ(controller.onMemoryChanged(0xFFFF, 1, 1, nullptr), 0);
    float* none = nullptr;
    EXPECT_NE(controller.getHvlVersion(none), kResultOk);
}

TEST(LinkHostile, OddBlocksAndMeterFramesAreHarmless) {
    LinkHost host;
    LinkedPair pair(host);
    ASSERT_EQ(pair.processorStarted, kResultOk);
    auto& processor = *pair.processor;
    // Frames too short for any meter, empty or missing.
    const uint32_t one[1] = {8191};
    EXPECT_EQ(processor.onMeterValues(one, 1), 0);
    EXPECT_EQ(processor.onMeterValues(one, 0), 0);
    EXPECT_EQ(processor.onMeterValues(nullptr, 40), 0);
    std::vector<uint32_t> full(64, 0xFFFFFFFFu);
    EXPECT_EQ(processor.onMeterValues(full.data(), uint32_t(full.size())), 0);

    // A block before any set-up, blocks of no samples and of absurd size (with no output
    // buffers: a host's buffers hold the block's samples); an absurd rate is refused and the
    // set-up before it stays.
    qpn3host::ProcessBlock block(Qpn::kSample32, 1, 1, 64);
    EXPECT_EQ(processor.process(nullptr), kResultOk);
    EXPECT_EQ(processor.process(&block.prepare(0)), kResultOk);
    for (double rate : {48000.0, 0.0, 1e12, -1e12, std::numeric_limits<double>::quiet_NaN()}) {
        Qpn::ProcessSetup setup{Qpn::kRealtime, Qpn::kSample32, 64, rate};
        EXPECT_EQ(processor.setupProcessing(&setup), rate == 48000.0 ? kResultOk : kResultFalse) << rate;
        Qpn::ProcessData& data = block.prepare(64);
        data.numSamples = std::numeric_limits<int32>::max();
        data.numOutputs = 0;
        EXPECT_EQ(processor.process(&data), kResultOk) << rate;
        data.numSamples = -5;
        EXPECT_EQ(processor.process(&data), kResultOk) << rate;
    }
    // Attach on a channel the device does not have, then back.
    MemoryRef memory = NewMemory();
    EXPECT_EQ(processor.attachDeviceMemory(memory.p, 0xFFFF, 0xFFFFFFFF), kResultOk);
    EXPECT_EQ(processor.attachDeviceMemory(nullptr, 0, 0), kResultOk);
}

}  // namespace
