// Meters arriving on the service's meter thread while the audio thread runs process and the
// UI thread switches the processor between memories; device changes and attaches on a service
// thread while the UI thread runs the strip editor (built under ThreadSanitizer).
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "klmd_data.h"
#include "klmd_manager.h"
#include "link_test_support.h"
#include "qpn3host/editorsession.h"
#include "qpn3host/processing.h"
#include "qpn3host/runloop.h"
#include "zchannel_stripeditor.h"
#include "zfervparameterstorage.h"
#include "znxqpn3editorviewwrapper.h"

using namespace hwlink_test;
using namespace Kestrafin;

namespace {

// A linked strip attached to fresh device memory on channel 1, with its editor open in the
// test host on this (the UI) thread.
class LinkThreadsWithEditor : public ::testing::Test, protected LinkedStripRig {
protected:
    void SetUp() override {
        ASSERT_EQ(pair.processorStarted, kResultOk);
        pair.Attach(memory.p, 1);
        ASSERT_TRUE(session.open(error)) << error;
    }
    void reopen() {
        session.close();
        ASSERT_TRUE(session.open(error)) << error;
    }

    qpn3host::EditorSession session{pair.controller, &loop};
    std::string error;
};

TEST(LinkThreads, MetersDuringProcessAndMemorySwitches) {
    LinkHost host;
    LinkedPair pair(host);
    ASSERT_EQ(pair.processorStarted, kResultOk);
    Qpn::ProcessSetup setup{Qpn::kRealtime, Qpn::kSample32, 64, 48000.0};
    ASSERT_EQ(pair.processor->setupProcessing(&setup), kResultOk);
    MemoryRef first = NewMemory();
    MemoryRef second = NewMemory();
    pair.Attach(first.p, 1);

    constexpr int kRounds = 300;
    std::atomic<bool> stop{false};
    std::thread meters([&] {
        std::vector<uint32_t> frame(40, 4000);
        for (uint32_t n = 0; !stop.load(); ++n) {
            frame[18] = 1000 + n % 7000;
            InjectMeters(first.p, frame);
            InjectMeters(second.p, frame);
        }
    });
    std::thread audio([&] {
        qpn3host::ProcessBlock block(Qpn::kSample32, 1, 1, 64);
        while (!stop.load()) pair.processor->process(&block.prepare(64));
    });
    for (int round = 0; round < kRounds; ++round) {
        pair.processor->attachDeviceMemory(round % 3 == 2 ? nullptr : round % 3 == 1 ? second.p : first.p,
                                           uint16_t(round % 4), 0);
    }
    stop = true;
    meters.join();
    audio.join();

    // Whatever arrived last is sent every block from here on.
    pair.Attach(first.p, 0);
    InjectMeters(first.p, std::vector<uint32_t>(40, 4000));
    qpn3host::ProcessBlock block(Qpn::kSample32, 1, 1, 64);
    ASSERT_EQ(pair.processor->process(&block.prepare(64)), kResultOk);
    EXPECT_EQ(block.outputChanges()->getParameterCount(), 3);
}

// The device renames its morph data and the host extension attaches the plug-in again from
// the service's thread, while the UI thread runs the controller's timer, lets the strip
// editor idle and opens and closes its view: the editor hears of both on the UI thread only.
TEST_F(LinkThreadsWithEditor, DeviceChangesAndAttachesReachTheEditorOnTheUiThread) {

    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (int n = 0; !stop.load(); ++n) {
            WriteMorphName(memory.p, 1, n % 2 ? "Vocal" : "Choir");
            pair.processor->attachDeviceMemory(memory.p, 1, 0);
            pair.processor->setHardwareActive(1);
        }
    });
    for (int round = 0; round < 60; ++round) {
        pair.controller->OnTimerFired();
        session.idle(31);
        if (round % 20 == 19) {
            ASSERT_NO_FATAL_FAILURE(reopen());
        }
    }
    stop = true;
    device.join();

    WriteMorphName(memory.p, 1, "Vocal");
    pair.controller->OnTimerFired();
    auto* view = dynamic_cast<Link::ZNXQpn3EditorViewWrapper*>(session.view());
    ASSERT_NE(view, nullptr);
    auto* editor = dynamic_cast<ZChannel_StripEditor*>(view->GetGuiEditor());
    ASSERT_NE(editor, nullptr);
    KLMD_Data* current = editor->GetMorphDataManager()->GetCurrent();
    ASSERT_NE(current, nullptr);
    EXPECT_STREQ(current->GetName(), "Vocal");
    session.close();
}

// The device moves the strip's Drive from the service's thread while the UI thread opens and
// closes the editor and runs the controller's timer: the controller's parameters, its
// gestures and the host hear of the changes on the UI thread only.
TEST_F(LinkThreadsWithEditor, DeviceChangesOfParametersReachTheHostOnTheUiThread) {

    std::atomic<bool> stop{false};
    std::thread device([&] {
        for (int n = 0; !stop.load(); ++n) InjectChange(memory.p, FxCompDrive, 1, 1 + n % 199);  // Drive, 0..200
        InjectChange(memory.p, FxCompDrive, 1, 120);
    });
    for (int round = 0; round < 3000; ++round) {
        // The user holds and lets go of the Ratio knob meanwhile.
        pair.controller->BeginGuiEdit(3);
        pair.controller->EndGuiEdit(3);
        pair.controller->OnTimerFired();
        if (round % 1000 == 999) {
            ASSERT_NO_FATAL_FAILURE(reopen());
        }
    }
    stop = true;
    device.join();

    pair.controller->OnTimerFired();
    EXPECT_NEAR(pair.controller->getParamNormalized(0), 0.6, 1e-6);  // the device's last 120
    session.close();
}

// The host extension attaches and detaches from the thread that saw the device move: nothing
// changes until the controller's next tick on the UI thread; a call on the UI thread applies
// what is queued before its own, and a processor terminated first gives the queued memory back.
TEST(LinkThreads, AnAttachFromAnotherThreadTakesEffectOnTheUiThread) {
    LinkHost host;
    LinkedPair pair(host);
    ASSERT_EQ(pair.processorStarted, kResultOk);
    Link::ZFervParameterStorage* storage = pair.controller->GetLinkStorage();
    ASSERT_NE(storage, nullptr);
    IXHQuorvel* privateMemory = storage->getMemoryApi();
    MemoryRef device = NewMemory();
    ASSERT_EQ(device->SetValue(FxCompDrive, 2, 150, 0, 0, 0), S_OK);  // Drive, 0..200
    auto onDeviceThread = [&](uint16_t channel, bool attach) {
        std::thread([&] {
            EXPECT_EQ(pair.processor->attachDeviceMemory(attach ? device.p : nullptr, channel, 0), kResultOk);
            EXPECT_EQ(pair.processor->setHardwareActive(attach), kResultOk);
        }).join();
    };

    onDeviceThread(2, true);
    EXPECT_EQ(storage->getMemoryApi(), privateMemory);
    EXPECT_EQ(storage->isHardwareActive(), 0);
    EXPECT_EQ(References(device.p), 2u);  // held by the queue
    pair.controller->OnTimerFired();
    EXPECT_EQ(storage->getMemoryApi(), device.p);
    EXPECT_EQ(storage->getChannel(), 2);
    EXPECT_EQ(storage->isHardwareActive(), 1);
    EXPECT_NEAR(pair.controller->getParamNormalized(0), 0.75, 1e-6);

    // Detached there, attached to channel 1 here: the detach goes first.
    onDeviceThread(0, false);
    ASSERT_EQ(pair.processor->attachDeviceMemory(device.p, 1, 0), kResultOk);
    EXPECT_EQ(storage->getMemoryApi(), device.p);
    EXPECT_EQ(storage->getChannel(), 1);
    EXPECT_EQ(storage->isHardwareActive(), 0);
    pair.controller->OnTimerFired();
    EXPECT_EQ(storage->getChannel(), 1);

    // Queued, then terminated before any tick: the queue's reference goes back.
    onDeviceThread(3, true);
    const uint32_t queued = References(device.p);
    pair.processor->terminate();
    EXPECT_EQ(References(device.p), queued - 2);  // the queue's and the storage's
}

// The host extension attaches the plug-in from the thread that saw the device move, switching
// between two memories and channels, while the UI thread sets and reads the strip's values and
// runs the controller's timer: the switch and the values it reads take effect on the UI thread.
TEST(LinkThreads, AttachesOnAnotherThreadWhileTheUiThreadReadsTheDevice) {
    LinkHost host;
    LinkedPair pair(host);
    ASSERT_EQ(pair.processorStarted, kResultOk);
    MemoryRef first = NewMemory();
    MemoryRef second = NewMemory();
    pair.Attach(first.p, 1);
    Link::ZFervParameterStorage* storage = pair.controller->GetLinkStorage();
    ASSERT_NE(storage, nullptr);
    // Drive (element 29, 0..200) differs on every channel of the second memory.
    for (uint16_t channel = 0; channel < 4; ++channel)
        ASSERT_EQ(second->SetValue(FxCompDrive, channel, 20 + 40 * channel, 0, 0, 0), S_OK);

    std::atomic<bool> stop{false};
    std::thread attach([&] {
        for (int n = 0; !stop.load(); ++n) {
            pair.processor->attachDeviceMemory(n % 2 ? second.p : first.p, uint16_t(n % 4), 0);
            pair.processor->setHardwareActive(n % 2);
        }
        pair.processor->attachDeviceMemory(second.p, 2, 0);
        pair.processor->setHardwareActive(1);
    });
    for (int round = 0; round < 2000; ++round) {
        char text[64] = {};
        storage->GetValueText(0, 100.0f, text, 63);
        storage->readDeviceValue(FxCompDrive);
        storage->readInitialValue(FxCompDrive);
        storage->getMemoryApi();  // as the editors ask it
        // The host sets the Ratio and reads the strip's values.
        pair.controller->setParamNormalized(3, round % 2 ? 0.25 : 0.5);
        for (int32 index = 0; index < storage->GetNumParameters(); ++index) {
            pair.controller->getParamNormalized(Qpn::ParamID(index));
            storage->GetPlainValue(index);
        }
        if (round % 100 == 0) storage->sendControlSwitchOn();
        if (round % 10 == 0) pair.controller->OnTimerFired();
    }
    stop = true;
    attach.join();

    // The last attach waits for the controller's next tick on the UI thread.
    pair.controller->OnTimerFired();
    EXPECT_EQ(storage->getMemoryApi(), second.p);
    EXPECT_EQ(storage->getChannel(), 2);
    EXPECT_EQ(storage->isHardwareActive(), 1);
    EXPECT_NEAR(pair.controller->getParamNormalized(0), 100.0 / 200.0, 1e-6);  // channel 2's Drive
}

}  // namespace
