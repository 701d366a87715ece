// The component base's message plumbing and the processor's bus answers, in process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qpn/audioeffect.h"
#include "qpn3host/hostobjects.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

struct Receiver : AudioEffect {
    std::vector<std::string> texts;
    tresult receiveText(const char8* text) override {
        texts.emplace_back(text);
        return kResultOk;
    }
};

IMessage* newMessage(qpn3host::HostApplication* host, const char* id) {
    TUID iid;
    std::memcpy(iid, IMessage::iid.toTUID(), 16);
    IMessage* m = nullptr;
    host->createInstance(iid, iid, reinterpret_cast<void**>(&m));
    m->setMessageID(id);
    return m;
}

TEST(ComponentBase, TextMessages) {
    auto* host = new qpn3host::HostApplication;
    auto* a = new Receiver;
    auto* b = new Receiver;
    ASSERT_EQ(a->initialize(host), kResultOk);
    EXPECT_EQ(a->sendTextMessage("x"), kResultFalse);  // no peer
    ASSERT_EQ(a->connect(b), kResultOk);
    EXPECT_EQ(b->getRefCount(), 2);
    EXPECT_EQ(a->connect(b), kResultFalse);
    EXPECT_EQ(b->getRefCount(), 2);

    // UTF-8 arrives as it was sent.
    EXPECT_EQ(a->sendTextMessage("Gr\xC3\xBC\xC3\x9F" "e"), kResultOk);
    ASSERT_EQ(b->texts.size(), 1u);
    EXPECT_EQ(b->texts[0], "Gr\xC3\xBC\xC3\x9F" "e");

    // A host that fills all 256 characters: the text still ends inside the buffer.
    IMessage* m = newMessage(host, "TextMessage");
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
    EXPECT_EQ(b->texts.size(), 2u);

    EXPECT_EQ(a->terminate(), kResultOk);
    EXPECT_EQ(b->getRefCount(), 1);
    EXPECT_EQ(a->sendTextMessage("x"), kResultFalse);  // no host context
    a->release();
    b->release();
    host->release();
}

TEST(Component, ControllerClassAndArrangements) {
    auto* effect = new AudioEffect;
    TUID cid;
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
    EXPECT_EQ(effect->getBusArrangement(kInput, 1, &arr), kResultFalse);
    EXPECT_EQ(effect->getAudioInput(1), nullptr);
    EXPECT_EQ(effect->getBusArrangement(kInput, 2, &arr), kInvalidArgument);
    EXPECT_EQ(effect->getBusArrangement(kOutput, 0, &arr), kInvalidArgument);
    EXPECT_EQ(effect->setBusArrangements(nullptr, -1, nullptr, 0), kInvalidArgument);

    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultOk);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);
    const ProcessSetup& setup = effect->getProcessSetup();
    EXPECT_EQ(setup.maxSamplesPerBlock, 1024);
    EXPECT_EQ(setup.sampleRate, 44100.0);
    EXPECT_EQ(effect->process(nullptr), kNotImplemented);

    EXPECT_TRUE(effect->isTypeOf("ComponentBase"));
    EXPECT_FALSE(effect->isTypeOf("ComponentBase", false));
    EXPECT_STREQ(effect->isA(), "AudioEffect");
    effect->release();
}

}  // namespace
