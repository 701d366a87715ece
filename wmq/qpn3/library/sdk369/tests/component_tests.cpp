// The component base's message plumbing and the processor's bus answers, in process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qpn/audioeffect.h"
#include "qpn3host/hostobjects.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

// Keeps each text that notify hands on, so a test can check both the content and the number of
// deliveries.
struct Receiver : AudioEffect {
    std::vector<std::string> texts;
    tresult receiveText(const char8* text) override {
        texts.emplace_back(text);
        return kResultOk;
    }
};

// Has the host create a message, with IMessage's id serving as both class id and interface id. The
// caller owns the returned reference and must release it.
IMessage* newMessage(qpn3host::HostApplication* host, const char* id) {
    TUID iid;
    // A TUID is an array and cannot be assigned, hence the copy of its 16 bytes.
    std::memcpy(iid, IMessage::iid.toTUID(), 16);
    IMessage* m = nullptr;
    host->createInstance(iid, iid, reinterpret_cast<void**>(&m));
    m->setMessageID(id);
    return m;
}

// Follows one connection from a to b through its whole life. Sending needs both a peer and a host
// context, so the same send is tried before connect, while connected and after terminate.
TEST(ComponentBase, TextMessages) {
    auto* host = new qpn3host::HostApplication;
    auto* a = new Receiver;
    auto* b = new Receiver;
    // Only a gets a host. b is never initialized, which shows that receiving through notify needs
    // no host context.
    ASSERT_EQ(a->initialize(host), kResultOk);
    EXPECT_EQ(a->sendTextMessage("x"), kResultFalse);  // no peer
    ASSERT_EQ(a->connect(b), kResultOk);
    // The connection holds a reference to its peer, so b's count goes from 1 to 2.
    EXPECT_EQ(b->getRefCount(), 2);
    // A second connect is refused and must not count b again, or the single release at terminate
    // would leave b alive.
    EXPECT_EQ(a->connect(b), kResultFalse);
    EXPECT_EQ(b->getRefCount(), 2);

    // UTF-8 arrives as it was sent.
    EXPECT_EQ(a->sendTextMessage("Gr\xC3\xBC\xC3\x9F" "e"), kResultOk);
    ASSERT_EQ(b->texts.size(), 1u);
    EXPECT_EQ(b->texts[0], "Gr\xC3\xBC\xC3\x9F" "e");

    // A host that fills all 256 characters: the text still ends inside the buffer.
    IMessage* m = newMessage(host, "TextMessage");
    // 300 characters exceed the 256-character buffer, so 255 of them arrive, with the last place
    // kept for the terminator.
    const std::u16string longText(300, u'z');
    m->getAttributes()->setString("Text", longText.c_str());
    EXPECT_EQ(b->notify(m), kResultOk);
    ASSERT_EQ(b->texts.size(), 2u);
    EXPECT_EQ(b->texts[1], std::string(255, 'z'));
    m->release();

    // No "Text" attribute: refused, receiveText not called.
    m = newMessage(host, "TextMessage");
    EXPECT_EQ(b->notify(m), kResultFalse);
    m->release();
    // Still the two texts from before, so the refused message added nothing.
    EXPECT_EQ(b->texts.size(), 2u);

    EXPECT_EQ(a->terminate(), kResultOk);
    // Terminate gave back the reference taken by connect, leaving only the test's own.
    EXPECT_EQ(b->getRefCount(), 1);
    EXPECT_EQ(a->sendTextMessage("x"), kResultFalse);  // no host context
    a->release();
    b->release();
    host->release();
}

// Checks what an effect answers without initialize ever being called: the controller class, bus
// arrangements, sample sizes, the default process setup and the class names.
TEST(Component, ControllerClassAndArrangements) {
    auto* effect = new AudioEffect;
    TUID cid;
    // With no controller class set there is no id to give, so the answer is kResultFalse until
    // setControllerClass has run.
    EXPECT_EQ(effect->getControllerClassId(cid), kResultFalse);
    effect->setControllerClass(FUID(1, 2, 3, 4));
    ASSERT_EQ(effect->getControllerClassId(cid), kResultOk);
    EXPECT_EQ(FUID::fromTUID(cid), FUID(1, 2, 3, 4));

    effect->addAudioInput(u"In", SpeakerArr::kStereo);
    // An event bus in the audio list answers as no audio bus.
    effect->getBusList(kAudio, kInput)->append(new EventBus(u"Odd", kMain, 0, 1));
    SpeakerArrangement arr = 0;
    ASSERT_EQ(effect->getBusArrangement(kInput, 0, &arr), kResultOk);
    EXPECT_EQ(arr, SpeakerArr::kStereo);
    // Index 1 exists but holds the event bus, so the answer is kResultFalse. Index 2 lies past the
    // list and gives kInvalidArgument instead, so callers can tell the two cases apart.
    EXPECT_EQ(effect->getBusArrangement(kInput, 1, &arr), kResultFalse);
    EXPECT_EQ(effect->getAudioInput(1), nullptr);
    EXPECT_EQ(effect->getBusArrangement(kInput, 2, &arr), kInvalidArgument);
    // No output was added, so even index 0 is out of range.
    EXPECT_EQ(effect->getBusArrangement(kOutput, 0, &arr), kInvalidArgument);
    // A negative count is an invalid argument, not a request for zero buses.
    EXPECT_EQ(effect->setBusArrangements(nullptr, -1, nullptr, 0), kInvalidArgument);

    // The base class offers 32-bit processing only; 64-bit is refused unless a subclass answers
    // otherwise.
    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    const ProcessSetup& setup = effect->getProcessSetup();
    EXPECT_EQ(setup.maxSamplesPerBlock, 1024);
    EXPECT_EQ(setup.sampleRate, 44100.0);
    EXPECT_EQ(effect->process(nullptr), kNotImplemented);

    EXPECT_TRUE(effect->isTypeOf("ComponentBase"));
    // With false as second argument only the object's own class name is compared, so the base name
    // no longer matches.
    EXPECT_FALSE(effect->isTypeOf("ComponentBase", false));
    EXPECT_STREQ(effect->isA(), "AudioEffect");
    effect->release();
}

// Walks the bus lists through adding, querying, activating, renaming, rearranging and removing.
// The steps share one effect, so later expectations depend on the buses and arrangements left by
// earlier ones.
TEST(Component, BusAnswers) {
    auto* effect = new AudioEffect;
    ASSERT_EQ(effect->initialize(nullptr), kResultOk);
    const std::u16string longName(200, u'b');
    effect->addAudioInput(longName.c_str(), SpeakerArr::kMono);
    // The explicit flags value 0 is what getBusInfo must report below, in contrast to the event
    // input, which is added without flags and reports kDefaultActive.
    effect->addAudioInput(u"SideChain In", SpeakerArr::kStereo, kAux, 0);
    effect->addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
    effect->addEventInput(u"Midi In", 16);

    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 2);
    // 2 is neither kAudio nor kEvent: the count is 0 and the list null.
    EXPECT_EQ(effect->getBusCount(2, kInput), 0);
    EXPECT_EQ(effect->getBusList(2, kInput), nullptr);
    EXPECT_EQ(effect->getBusList(kEvent, 2), nullptr);

    // The name is cut to 127 characters; mono counts 1 channel, stereo 2.
    BusInfo info{};
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 0, &info), kResultTrue);
    EXPECT_EQ(std::u16string(info.name), std::u16string(127, u'b'));
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.mediaType, kAudio);
    EXPECT_EQ(info.direction, kInput);
    ASSERT_EQ(effect->getBusInfo(kAudio, kInput, 1, &info), kResultTrue);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.flags, 0u);
    ASSERT_EQ(effect->getBusInfo(kEvent, kInput, 0, &info), kResultTrue);
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(info.flags, uint32(BusInfo::kDefaultActive));
    // Each row is media type, direction and index: below the range, one past the two audio inputs,
    // an unknown media type, and an event output list that is empty.
    const int32 refused[][3] = {{kAudio, kInput, -1}, {kAudio, kInput, 2}, {2, kInput, 0}, {kEvent, kOutput, 0}};
    for (const auto& r : refused)
        EXPECT_EQ(effect->getBusInfo(r[0], r[1], r[2], &info), kInvalidArgument) << r[0] << r[1] << r[2];

    // Activating the side chain switches its flag only.
    EXPECT_FALSE(effect->getAudioInput(1)->isActive());
    EXPECT_EQ(effect->activateBus(kAudio, kInput, 1, true), kResultTrue);
    EXPECT_TRUE(effect->getAudioInput(1)->isActive());
    // Buses start inactive and are switched one by one, so input 0 must still be off after input 1
    // was activated.
    EXPECT_FALSE(effect->getAudioInput(0)->isActive());
    EXPECT_EQ(effect->activateBus(kAudio, kInput, -1, true), kInvalidArgument);

    SpeakerArrangement arr = 0;
    EXPECT_EQ(effect->getBusArrangement(kOutput, 0, &arr), kResultTrue);
    EXPECT_EQ(arr, SpeakerArr::kStereo);

    // Kinds: an event bus is no audio bus; past the list is nothing.
    EXPECT_NE(effect->getEventInput(0), nullptr);
    EXPECT_EQ(effect->getEventOutput(0), nullptr);
    EXPECT_EQ(effect->getAudioOutput(1), nullptr);
    EXPECT_TRUE(effect->getEventInput(0)->isTypeOf("Qpn::Bus"));
    EXPECT_TRUE(effect->getEventInput(0)->isTypeOf("FObject"));
    EXPECT_FALSE(effect->getEventInput(0)->isTypeOf("Qpn::Bus", false));
    // A null name matches no class, and the next line checks that a sibling class does not match
    // either.
    EXPECT_FALSE(effect->getEventInput(0)->isTypeOf(nullptr));
    EXPECT_FALSE(effect->getEventInput(0)->isTypeOf("Qpn::AudioBus"));

    // Renaming.
    EXPECT_EQ(effect->renameBus(kAudio, kOutput, 0, u"Main Out"), kResultOk);
    effect->getBusInfo(kAudio, kOutput, 0, &info);
    EXPECT_EQ(std::u16string(info.name), u"Main Out");
    EXPECT_EQ(effect->renameBus(kAudio, kOutput, 1, u"X"), kInvalidArgument);
    EXPECT_EQ(effect->renameBus(kEvent, kInput, 0, nullptr), kInvalidArgument);

    // Arrangements are taken in order while they last; more than there are buses is refused.
    SpeakerArrangement ins[] = {SpeakerArr::kStereo};
    SpeakerArrangement outs[] = {SpeakerArr::kMono, SpeakerArr::kMono};
    // Two arrangements for the single output bus make the whole call fail, although the input part
    // would fit.
    EXPECT_EQ(effect->setBusArrangements(ins, 1, outs, 2), kResultFalse);
    // Three inputs for the two input buses.
    SpeakerArrangement threeIns[] = {SpeakerArr::kMono, SpeakerArr::kMono, SpeakerArr::kMono};
    EXPECT_EQ(effect->setBusArrangements(threeIns, 3, outs, 1), kResultFalse);
    // One arrangement for two inputs is enough. Input 0 changes from mono to stereo, input 1 keeps
    // the stereo it was created with, and the output changes from stereo to mono.
    EXPECT_EQ(effect->setBusArrangements(ins, 1, outs, 1), kResultTrue);
    EXPECT_EQ(effect->getAudioInput(0)->getArrangement(), SpeakerArr::kStereo);
    EXPECT_EQ(effect->getAudioInput(1)->getArrangement(), SpeakerArr::kStereo);
    EXPECT_EQ(effect->getAudioOutput(0)->getArrangement(), SpeakerArr::kMono);

    effect->removeEventBusses();
    EXPECT_EQ(effect->getBusCount(kEvent, kInput), 0);
    // Removing the event buses must leave both audio inputs in place.
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 2);
    effect->removeAudioBusses();
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 0);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 0);

    // Fills an audio and an event list again, so that terminate has buses of both kinds to clear.
    effect->addAudioInput(u"In", SpeakerArr::kMono);
    effect->addEventOutput(u"Out", 1);
    EXPECT_EQ(effect->terminate(), kResultOk);
    for (MediaType type : {kAudio, kEvent})
        for (BusDirection dir : {kInput, kOutput}) EXPECT_EQ(effect->getBusCount(type, dir), 0);
    effect->release();
}

// Append takes over the reference the bus was created with instead of adding one. The test's own
// addRef therefore makes 2, and releasing the list brings the count back to 1 with the bus still
// alive.
TEST(Component, BusHoldsItsListReference) {
    auto* list = new BusList(kAudio, kOutput);
    auto* bus = new AudioBus(u"Out", kMain, 0, SpeakerArr::kStereo);
    bus->addRef();
    list->append(bus);
    EXPECT_EQ(bus->getRefCount(), 2);
    list->release();
    EXPECT_EQ(bus->getRefCount(), 1);
    EXPECT_STREQ(bus->isA(), "Qpn::AudioBus");
    bus->release();
}

// A speaker's channel is the number of arrangement bits set below its own bit. In 0x80003 the bits
// 0, 1 and 19 are set, so speaker 0x80000 has two below it and gets channel 2.
TEST(AudioEffect, SpeakerChannelIndex) {
    struct Case {
        SpeakerArrangement arrangement;
        uint64 speaker;
        tresult result;
        int32 channel;
    };
    const Case cases[] = {
        {0x3, 0x1, kResultOk, 0},           // left of stereo
        {0x3, 0x2, kResultOk, 1},           // right
        {0x3F, 0x20, kResultOk, 5},         // five speakers below
        {0x80003, 0x80000, kResultOk, 2},   // centre after left and right
        {0x3, 0x4, kResultFalse, -1},       // not in the arrangement
        {0x3, 0x0, kResultFalse, -1},       // no speaker
        {0x3, 0x3, kResultFalse, -1},       // two speakers are no speaker
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, which proves that the call also writes the channel,
        // as -1, when it refuses.
        int32 channel = 99;
        EXPECT_EQ(AudioEffect::getSpeakerChannelIndex(c.arrangement, c.speaker, channel), c.result);
        EXPECT_EQ(channel, c.channel) << c.arrangement << " " << c.speaker;
    }
}

}  // namespace
