// The test host loads the test module through its exports and drives it as a host would.
#include <gtest/gtest.h>

#include <memory>

#include "interfaces/iunits.h"
#include "qpn3host/pluginmodule.h"
#include "xh/qpn3_iids.h"
#include "xhplat/process.h"

using namespace qpn3host;

namespace {

const FUID kProcessorClass(xh::ids::qpn3::kClsidTestProcessor);

std::u16string testModulePath() {
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + toUtf16(QPN3_TEST_MODULE_FILE);
}

// Sends a text message to a connection point, as the peer half would.
tresult sendText(HostApplication* host, IConnectionPoint* to, const std::u16string& text) {
    IMessage* message = nullptr;
    TUID iid;
    std::memcpy(iid, IMessage::iid.toTUID(), 16);
    if (host->createInstance(iid, iid, reinterpret_cast<void**>(&message)) != kResultOk) return kResultFalse;
    message->setMessageID("TextMessage");
    message->getAttributes()->setString("Text", text.c_str());
    const tresult result = to->notify(message);
    message->release();
    return result;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(module.load(testModulePath(), &error)) << error;
        host = new HostApplication;
    }
    void TearDown() override {
        host->release();
        module.unload();
        EXPECT_TRUE(module.exitResult());
    }

    // The processor's IConnectionPoint face connected to a recorder instead of its controller.
    IPtr<IConnectionPoint> processorWithRecorder(PluginInstance& plugin, RecordingConnectionPoint* recorder) {
        IConnectionPoint* cp = plugin.componentConnection();
        EXPECT_EQ(cp->disconnect(plugin.controllerConnection()), kResultOk);
        EXPECT_EQ(cp->connect(recorder), kResultOk);
        return cp;
    }

    PluginModule module;
    HostApplication* host = nullptr;
};

TEST_F(HostTest, FactoryListsTheModuleClasses) {
    IPluginFactory* factory = module.factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory->countClasses(), 2);

    PFactoryInfo info;
    EXPECT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Teskar");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);

    {
        FUnknownPtr<IPluginFactory3> factory3(factory);
        ASSERT_TRUE(factory3);
        PClassInfoW w;
        ASSERT_EQ(factory3->getClassInfoUnicode(1, &w), kResultOk);
        EXPECT_EQ(std::u16string(w.name), u"Test Effect Controller");
        EXPECT_EQ(std::u16string(w.sdkVersion), u"QPN 3.6.9");
        EXPECT_EQ(factory3->setHostContext(host), kNotImplemented);
    }

    // A later call of the export hands out the same factory with one more reference.
    IPluginFactory* again = module.callGetFactory();
    EXPECT_EQ(again, factory);
    EXPECT_EQ(again->release(), 1u);
}

TEST_F(HostTest, ConnectAndTerminateRules) {
    PluginInstance plugin(module.factory(), kProcessorClass, host);
    ASSERT_TRUE(plugin.isValid());
    IConnectionPoint* processor = plugin.componentConnection();
    IConnectionPoint* controller = plugin.controllerConnection();

    // A second connect is refused; so is a disconnect of something that is not the peer.
    EXPECT_EQ(processor->connect(controller), kResultFalse);
    EXPECT_EQ(processor->connect(nullptr), kInvalidArgument);
    auto* stranger = new RecordingConnectionPoint;
    EXPECT_EQ(processor->disconnect(stranger), kResultFalse);
    EXPECT_EQ(stranger->refCount(), 1);  // no reference was taken

    // A second initialize without terminate is refused.
    EXPECT_EQ(plugin.getComponent()->initialize(host), kResultFalse);

    // terminate while connected tells the peer, with the terminating object's face.
    auto recorder = processorWithRecorder(plugin, stranger);
    EXPECT_EQ(plugin.getComponent()->terminate(), kResultOk);
    ASSERT_EQ(stranger->disconnected.size(), 1u);
    EXPECT_EQ(stranger->disconnected[0], processor);
    EXPECT_EQ(stranger->refCount(), 1);  // the processor's reference is gone
    EXPECT_EQ(plugin.getComponent()->getBusCount(kAudio, kInput), 0);
    // After terminate, initialize is accepted again.
    EXPECT_EQ(plugin.getComponent()->initialize(host), kResultOk);
    stranger->release();
}

TEST_F(HostTest, TextMessagesBetweenTheHalves) {
    PluginInstance plugin(module.factory(), kProcessorClass, host);
    ASSERT_TRUE(plugin.isValid());
    auto* recorder = new RecordingConnectionPoint;
    {
        auto processor = processorWithRecorder(plugin, recorder);
        // A 300-character text sent by the plug-in arrives cut to 255.
        EXPECT_EQ(sendText(host, processor, u"fill:300"), kResultOk);
        ASSERT_EQ(recorder->received.size(), 1u);
        EXPECT_EQ(recorder->received[0].id, "TextMessage");
        EXPECT_EQ(recorder->received[0].text, std::u16string(255, u'a'));

        // Other ids, and ids that only begin with "TextMessage", are not consumed.
        IMessage* message = nullptr;
        TUID iid;
        std::memcpy(iid, IMessage::iid.toTUID(), 16);
        ASSERT_EQ(host->createInstance(iid, iid, reinterpret_cast<void**>(&message)), kResultOk);
        message->setMessageID("TextMessageX");
        message->getAttributes()->setString("Text", u"fill:3");
        EXPECT_EQ(processor->notify(message), kResultFalse);
        message->setMessageID("TextMessage");
        EXPECT_EQ(processor->notify(message), kResultOk);
        message->release();
        EXPECT_EQ(recorder->received.size(), 2u);
        EXPECT_EQ(processor->notify(nullptr), kInvalidArgument);

        // A host that refuses messages: nothing is sent.
        host->setRefuseMessages(true);
        EXPECT_EQ(sendText(host, processor, u"fill:3"), kResultFalse);  // the reply cannot be sent
        EXPECT_EQ(recorder->received.size(), 2u);
        host->setRefuseMessages(false);
        processor->disconnect(recorder);
    }
    recorder->release();
}

TEST_F(HostTest, BusesAndProcessingSetup) {
    PluginInstance plugin(module.factory(), kProcessorClass, host);
    ASSERT_TRUE(plugin.isValid());
    IComponent* component = plugin.getComponent();
    IAudioProcessor* processor = plugin.getProcessor();
    ASSERT_NE(processor, nullptr);

    EXPECT_EQ(component->getBusCount(kAudio, kInput), 2);
    EXPECT_EQ(component->getBusCount(kEvent, kInput), 1);
    EXPECT_EQ(component->getBusCount(7, kInput), 0);

    struct Case {
        MediaType type;
        int32 index;
        int32 channels;
        const char16_t* name;
    };
    // Stereo (3) has two channels, mono (0x80000) one; the event bus holds 16.
    for (const Case& c : {Case{kAudio, 0, 2, u"Stereo In"}, Case{kAudio, 1, 1, u"Side Chain"},
                          Case{kEvent, 0, 16, u"MIDI In"}}) {
        BusInfo info{};
        ASSERT_EQ(component->getBusInfo(c.type, kInput, c.index, &info), kResultOk);
        EXPECT_EQ(info.mediaType, c.type);
        EXPECT_EQ(info.direction, kInput);
        EXPECT_EQ(info.channelCount, c.channels);
        EXPECT_EQ(std::u16string(info.name), c.name);
    }
    BusInfo info{};
    EXPECT_EQ(component->getBusInfo(kAudio, kInput, 2, &info), kInvalidArgument);
    EXPECT_EQ(component->getBusInfo(kAudio, kInput, -1, &info), kInvalidArgument);
    EXPECT_EQ(component->getBusInfo(kAudio, kInput, 0, nullptr), kInvalidArgument);
    EXPECT_EQ(component->activateBus(kAudio, kOutput, 1, 1), kInvalidArgument);

    // The host's arrangements reach the buses.
    SpeakerArrangement ins[] = {SpeakerArr::kMono, SpeakerArr::kMono};
    SpeakerArrangement outs[] = {SpeakerArr::kMono};
    EXPECT_EQ(processor->setBusArrangements(ins, 2, outs, 1), kResultOk);
    ASSERT_EQ(component->getBusInfo(kAudio, kInput, 0, &info), kResultOk);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(processor->setBusArrangements(ins, 3, outs, 1), kResultFalse);
    EXPECT_EQ(processor->setBusArrangements(nullptr, 1, outs, 1), kInvalidArgument);

    // A 64-bit setup is refused, but mode, block size and rate are taken over.
    auto* recorder = new RecordingConnectionPoint;
    {
        auto cp = processorWithRecorder(plugin, recorder);
        ProcessSetup setup{kOffline, kSample64, 512, 48000.0};
        EXPECT_EQ(processor->setupProcessing(&setup), kResultFalse);
        EXPECT_EQ(processor->setupProcessing(nullptr), kInvalidArgument);
        EXPECT_EQ(sendText(host, cp, u"setup?"), kResultOk);
        ASSERT_EQ(recorder->received.size(), 1u);
        EXPECT_EQ(recorder->received[0].text, u"2 512 48000 0");
        cp->disconnect(recorder);
    }
    recorder->release();
}

TEST_F(HostTest, ParametersUnitsAndPitchNames) {
    PluginInstance plugin(module.factory(), kProcessorClass, host);
    ASSERT_TRUE(plugin.isValid());
    IEditController* controller = plugin.getController();
    auto* handler = new RecordingComponentHandler;
    EXPECT_EQ(controller->setComponentHandler(handler), kResultOk);

    ASSERT_EQ(controller->getParameterCount(), 4);
    ParameterInfo info{};
    EXPECT_EQ(controller->getParameterInfo(4, &info), kInvalidArgument);
    ASSERT_EQ(controller->getParameterInfo(3, &info), kResultOk);
    EXPECT_EQ(info.id, 100u);  // the program list's parameter
    EXPECT_EQ(info.flags, 0x8009);
    EXPECT_EQ(info.stepCount, 1);

    String128 text{};
    // Frequency 20..20000: 0.5 -> 20 + 19980 * 0.5 = 10010.
    ASSERT_EQ(controller->getParamStringByValue(0, 0.5, text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"10010.0000");
    ParamValue value = -1;
    TChar mode[] = u"C";
    EXPECT_EQ(controller->getParamValueByString(2, mode, &value), kResultOk);
    EXPECT_DOUBLE_EQ(value, 1.0);
    TChar unknown[] = u"D";
    EXPECT_EQ(controller->getParamValueByString(2, unknown, &value), kResultFalse);
    EXPECT_EQ(controller->getParamStringByValue(99, 0.5, text), kResultFalse);

    FUnknownPtr<IUnitInfo> units(controller);
    ASSERT_TRUE(units);
    EXPECT_EQ(units->getUnitCount(), 2);
    UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(1, &unit), kResultOk);
    EXPECT_EQ(std::u16string(unit.name), u"Kits");
    EXPECT_EQ(unit.programListId, 100);

    // A new pitch name reaches the host as one change of the whole list; the same name again
    // reaches it not at all.
    auto processor = plugin.componentConnection();
    auto controllerCP = plugin.controllerConnection();
    EXPECT_EQ(sendText(host, controllerCP, u"pitch:36:Kick"), kResultOk);
    EXPECT_EQ(sendText(host, controllerCP, u"pitch:36:Kick"), kResultOk);
    ASSERT_EQ(handler->calls.size(), 1u);
    EXPECT_EQ(handler->calls[0], "notifyProgramListChange 100 -1");
    EXPECT_EQ(units->hasProgramPitchNames(100, 0), kResultOk);
    ASSERT_EQ(units->getProgramPitchName(100, 0, 36, text), kResultOk);
    EXPECT_EQ(std::u16string(text), u"Kick");

    controller->setComponentHandler(nullptr);
    handler->release();
    (void)processor;
}

TEST(HostModule, MissingModuleIsReported) {
    PluginModule module;
    std::string error;
    EXPECT_FALSE(module.load(u"no-such-module-file", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(module.isLoaded());
}

}  // namespace
