// The host library on the probe plug-in: records, processing with output changes passed to
// the controller, state, run-loop timers; and the host objects on their own.
#include <gtest/gtest.h>

#include <cstring>

#include "qpn3host/memorystream.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "qpn3host/runloop.h"
#include "xhplat/process.h"

using namespace qpn3host;

namespace {

std::u16string besideTests(const char* file) {
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + toUtf16(file);
}

// Loads the probe module afresh for each test. A plug-in instance made in a test is a local of the
// test body, so it is gone before TearDown releases the handler and the host and, last of all,
// unloads the module's code.
class Probe : public ::testing::Test {
protected:
    void SetUp() override {
        setModuleAssertMode(AssertMode::kContinue);
        std::string error;
        ASSERT_TRUE(module.load(besideTests(QPN3_PROBE_MODULE_FILE), &error)) << error;
        records = readRecords(module.factory());
        ASSERT_EQ(records.classes.size(), 2u);
        host = new HostApplication(false);
        handler = new RecordingComponentHandler;
    }
    void TearDown() override {
        handler->release();
        host->release();
        module.unload();
    }
    // Relies on the module listing its processor first and its controller second; SetUp has
    // checked that there are two classes.
    FUID processorClass() const { return FUID::fromTUID(records.classes[0].info.cid); }

    PluginModule module;
    ModuleRecords records;
    HostApplication* host = nullptr;
    RecordingComponentHandler* handler = nullptr;
};

TEST_F(Probe, RecordsOfTheModule) {
    EXPECT_STREQ(records.factory.vendor, "Teskar");
    EXPECT_EQ(records.factory.flags, 16);
    EXPECT_STREQ(records.classes[0].info.name, "Probe Gain");
    EXPECT_STREQ(records.classes[1].info.name, "Probe Gain Controller");
    ASSERT_TRUE(records.classes[1].hasUnicode);
    EXPECT_EQ(std::u16string(records.classes[1].unicode.name), u"Probe Gain Controller");
    // 16 bytes give 32 hex digits, plus one place for the terminator.
    char cid[33];
    FUID::fromTUID(records.classes[0].info.cid).toString(cid);
    // "QPN", "PrOb" = 50 72 4F 62, "probe gai" = 70 72 6F 62 65 20 67 61 69.
    EXPECT_STREQ(cid, "51504E50724F6270726F62652067616" "9");
}

TEST_F(Probe, ProcessesSampleAccuratelyAndFeedsTheController) {
    // The same expectations hold for both sample sizes: every sample and gain used here is exact
    // in 32-bit float, so the outputs can be compared with EXPECT_EQ.
    for (int32 size : {kSample32, kSample64}) {
        PluginInstance plugin(module.factory(), processorClass(), host, handler);
        ASSERT_TRUE(plugin.isValid());
        ASSERT_EQ(plugin.startProcessing(size, 8, 48000.), kResultOk);
        ProcessBlock block(size, 2, 2, 8);
        for (int32 s = 0; s < 8; ++s) {
            block.setInput(0, s, 0.25);
            block.setInput(1, s, -0.75);
        }
        int32 index = 0;
        // Gain 2 x 0.25 = 0.5 from sample 3, 2 x 1.0 = 2 from sample 6.
        IParamValueQueue* gain = block.inputChanges()->addParameterData(0, &index);
        // Added out of time order on purpose: the queue has to sort the points by offset, or the
        // steps at samples 3 and 6 would not come out as expected.
        gain->addPoint(6, 1.0, &index);
        gain->addPoint(3, 0.25, &index);
        Event note = EventList::noteOn(5, 64, 1.f);
        block.inputEvents()->addEvent(&note);
        ASSERT_EQ(plugin.process(block.prepare(8)), kResultOk);
        // The gain is twice the parameter, which starts at 0.5, so samples 0 to 2 pass unchanged.
        // From sample 3 the gain is 0.5 and 0.25 becomes 0.125; from sample 6 it is 2 and 0.25
        // becomes 0.5. The right input is -3 times the left, and so is its output.
        const double left[8] = {0.25, 0.25, 0.25, 0.125, 0.125, 0.125, 0.5, 0.5};
        for (int32 s = 0; s < 8; ++s) {
            EXPECT_EQ(block.output(0, s), left[s]) << s;
            EXPECT_EQ(block.output(1, s), -3. * left[s]) << s;
        }
        // The peak |-0.75 x 2| = 1.5 is reported clamped to 1; the note as 64 / 127.
        IEditController* controller = plugin.getController();
        EXPECT_EQ(controller->getParamNormalized(0x10000000), 1.0);
        // 64 / 127 has no exact binary form, hence the comparison with a small tolerance.
        EXPECT_DOUBLE_EQ(controller->getParamNormalized(1), 64. / 127.);
        plugin.stopProcessing();
    }
}

TEST_F(Probe, StateRoundTrip) {
    // Declared outside the block below, so the saved bytes outlive the instance that wrote them.
    std::vector<uint8> processorState, controllerState;
    {
        PluginInstance plugin(module.factory(), processorClass(), host);
        ASSERT_TRUE(plugin.isValid());
        // No channels and, in prepare(0), no samples: a process call without audio must still take
        // over the parameter change.
        ProcessBlock block(kSample32, 0, 0, 1);
        int32 index = 0;
        block.inputChanges()->addParameterData(0, &index)->addPoint(0, 0.75, &index);
        plugin.startProcessing(kSample32, 1, 44100.);
        plugin.process(block.prepare(0));
        ASSERT_TRUE(plugin.saveState(processorState, controllerState));
    }
    // "PRB1" and 0.75 as a little-endian double: 0x3FE8000000000000.
    const std::vector<uint8> expected = {'P', 'R', 'B', '1', 0, 0, 0, 0, 0, 0, 0xE8, 0x3F};
    EXPECT_EQ(processorState, expected);

    PluginInstance fresh(module.factory(), processorClass(), host);
    // The default differs from the saved 0.75, so the check after loading cannot pass by chance.
    EXPECT_EQ(fresh.getController()->getParamNormalized(0), 0.5);
    ASSERT_TRUE(fresh.loadState(processorState, &controllerState));
    EXPECT_EQ(fresh.getController()->getParamNormalized(0), 0.75);
    // A cut state is refused and changes nothing.
    std::vector<uint8> cut(processorState.begin(), processorState.begin() + 8);
    EXPECT_FALSE(fresh.loadState(cut, nullptr));
    std::vector<uint8> again, unused;
    // Saving once more shows that the refused load left the processor at 0.75.
    fresh.saveState(again, unused);
    EXPECT_EQ(again, processorState);
}

TEST_F(Probe, ControllerTimerRunsOnTheHostRunLoop) {
    // The exact counts below need the manual clock, where time passes only through advance.
    HostRunLoop& loop = host->runLoop();
    {
        PluginInstance plugin(module.factory(), processorClass(), host);
        // Making the instance is enough to register the timer; nothing else in this test does so.
        ASSERT_EQ(loop.timerCount(), 1u);
        loop.advance(99);  // 20, 40, 60, 80
        EXPECT_EQ(loop.timersFired(), 4);
        EXPECT_EQ(loop.getTicks(), 99u);
        // A timer due exactly at the end of the step still fires: the fifth one falls at 100.
        loop.advance(1);
        EXPECT_EQ(loop.timersFired(), 5);
    }
    // Checked after the block, because destroying the instance has to take its timer off the loop.
    EXPECT_EQ(loop.timerCount(), 0u);
}

// Records its firings into a shared log.
class LogTimer : public HostObject<IHostTimerHandler> {
public:
    // The log and the loop are borrowed: no reference to the loop is taken, so it must be alive
    // whenever the timer fires. Without a loop the logged time is 0.
    LogTimer(std::vector<std::string>* log, std::string name, HostRunLoop* loop = nullptr)
        : log(log), name(std::move(name)), loop(loop) {}
    tresult XH_COMCALL queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    void XH_COMCALL onTimer() override {
        // On the manual clock the loop sets its time to the due time before calling, so the log
        // shows when each firing was due and not the end of the advance.
        log->push_back(name + "@" + std::to_string(loop ? loop->getTicks() : 0));
        // Unregistering from inside the callback drops the loop's registered reference; fireNext
        // holds another one until the callback returns.
        if (stopAfterFirst && loop) loop->unregisterTimer(this);
    }
    std::vector<std::string>* log;
    std::string name;
    HostRunLoop* loop;
    bool stopAfterFirst = false;
};

TEST(HostRunLoop, FiresDueTimersInTimeOrder) {
    auto* loop = new HostRunLoop(false);
    std::vector<std::string> log;
    auto* a = new LogTimer(&log, "a", loop);
    auto* b = new LogTimer(&log, "b", loop);
    auto* once = new LogTimer(&log, "once", loop);
    // Covers a timer that removes itself while the loop is going through its firings: it must
    // appear once, at 10, and the others must carry on.
    once->stopAfterFirst = true;
    loop->registerTimer(a, 20);
    loop->registerTimer(b, 30);
    loop->registerTimer(once, 10);
    EXPECT_EQ(loop->registerTimer(nullptr, 5), kInvalidArgument);
    // One step covers six firings. The timer a falls due at 20, 40 and 60, b at 30 and 60, and
    // once at 10 only.
    loop->advance(60);
    // At 60 both fall due: a was registered first.
    const std::vector<std::string> expected = {"once@10", "a@20", "b@30", "a@40", "a@60", "b@60"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(loop->getTicks(), 60u);
    // It has already removed itself, so a second removal finds nothing.
    EXPECT_EQ(loop->unregisterTimer(once), kResultFalse);
    // One reference is the test's own and one is the loop's.
    EXPECT_EQ(a->refCount(), 2);
    loop->release();  // releases the timers it holds
    EXPECT_EQ(a->refCount(), 1);
    a->release();
    b->release();
    once->release();
}

TEST(HostRunLoop, PumpFiresDueTimersOnEitherClock) {
    // Under Windows the system clock runs and messages are dispatched while waiting; elsewhere
    // the manual clock advances. Either way a 10 ms timer falls due within 50 ms.
    auto* loop = new HostRunLoop(true);
    std::vector<std::string> log;
    auto* timer = new LogTimer(&log, "t", loop);
    loop->registerTimer(timer, 10);
    loop->pump(50);
    // Only a lower bound, since the number of firings on the system clock depends on how the waits
    // turn out.
    EXPECT_GE(log.size(), 1u);
    // On either clock, pump returns only when the full time has passed.
    EXPECT_GE(loop->getTicks(), 50u);
    loop->release();
    timer->release();
}

TEST(HostObjects, ContextMenusAndPlugFrameRecordTheirCalls) {
    auto* handler = new RecordingComponentHandler;
    FUnknownPtr<IComponentHandler3> h3(static_cast<IComponentHandler*>(handler));
    ASSERT_TRUE(h3);
    // The id is passed by pointer: a given id is logged as its number, a null one as a dash.
    const ParamID id = 7;
    IContextMenu* menu = h3->createContextMenu(nullptr, &id);
    ASSERT_NE(menu, nullptr);
    menu->popup(10, 20);
    menu->release();
    // A refused menu gives null, but the call is still recorded, as the third entry below shows.
    handler->refuseMenus = true;
    EXPECT_EQ(h3->createContextMenu(nullptr, nullptr), nullptr);
    const std::vector<std::string> expected = {"createContextMenu 7", "popup 10 20", "createContextMenu -"};
    EXPECT_EQ(handler->calls, expected);
    // Drops the reference held by the smart pointer before the test releases its own.
    h3 = nullptr;
    handler->release();

    // With the third argument false, the handler does not answer for IComponentHandler3, like a
    // host without context menus.
    auto* without = new RecordingComponentHandler(true, true, false);
    EXPECT_FALSE(FUnknownPtr<IComponentHandler3>(static_cast<IComponentHandler*>(without)));
    without->release();

    auto* frame = new RecordingPlugFrame;
    // The log holds sizes and not corners: 410 - 10 = 400 wide and 320 - 20 = 300 high. The
    // refused call is logged in the same way.
    ViewRect rect{10, 20, 410, 320};
    EXPECT_EQ(frame->resizeView(nullptr, &rect), kResultOk);
    frame->refuse = true;
    EXPECT_EQ(frame->resizeView(nullptr, &rect), kResultFalse);
    EXPECT_EQ(frame->calls, (std::vector<std::string>{"resizeView 400 300", "resizeView 400 300"}));
    frame->release();
}

TEST(HostObjects, ChangesEventsAndStreams) {
    auto* changes = new ParameterChanges;
    int32 index = -1;
    IParamValueQueue* q = changes->addParameterData(5, &index);
    EXPECT_EQ(index, 0);
    // Asking again for the same parameter gives back its queue and does not add a second one.
    EXPECT_EQ(changes->addParameterData(5, &index), q);
    q->addPoint(30, 0.3, &index);
    // Offset 10 goes in front of 30, so the reported index is 0 and the point at 30 moves to index
    // 1.
    q->addPoint(10, 0.1, &index);
    EXPECT_EQ(index, 0);
    q->addPoint(30, 0.4, &index);  // same offset: replaced
    EXPECT_EQ(index, 1);
    ASSERT_EQ(q->getPointCount(), 2);
    int32 offset = 0;
    ParamValue value = 0.;
    q->getPoint(1, &offset, &value);
    EXPECT_EQ(offset, 30);
    EXPECT_EQ(value, 0.4);
    // Past the end, a queue answers kResultFalse, whereas the event list below answers
    // kInvalidArgument.
    EXPECT_EQ(q->getPoint(2, &offset, &value), kResultFalse);
    EXPECT_EQ(changes->getParameterData(1), nullptr);
    changes->release();

    auto* events = new EventList;
    Event on = EventList::noteOn(3, 60, 0.5f);
    events->addEvent(&on);
    Event got{};
    ASSERT_EQ(events->getEvent(0, &got), kResultOk);
    EXPECT_EQ(got.type, Event::kNoteOnEvent);
    EXPECT_EQ(got.noteOn.pitch, 60);
    EXPECT_EQ(events->getEvent(1, &got), kInvalidArgument);
    events->release();

    auto* stream = new MemoryStream;
    int32 done = 0;
    EXPECT_EQ(stream->write(const_cast<char*>("abc"), 3, &done), kResultOk);
    int64 pos = 0;
    // Seeking past the end is allowed. The stream holds 3 bytes, so the write at 5 fills positions
    // 3 and 4 with zeros and makes it 6 bytes long.
    EXPECT_EQ(stream->seek(5, IBStream::kIBSeekSet, &pos), kResultOk);
    stream->write(const_cast<char*>("z"), 1, &done);
    EXPECT_EQ(stream->bytes(), (std::vector<uint8>{'a', 'b', 'c', 0, 0, 'z'}));
    EXPECT_EQ(stream->seek(-1, IBStream::kIBSeekSet, &pos), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, 3, &pos), kInvalidArgument);
    // Two before the end of 6 bytes is position 4, so a read of 4 bytes gets only 2 and still
    // succeeds; the count in done tells how many arrived.
    stream->seek(-2, IBStream::kIBSeekEnd, &pos);
    char buffer[4] = {};
    EXPECT_EQ(stream->read(buffer, 4, &done), kResultOk);
    EXPECT_EQ(done, 2);
    stream->release();
}

// Three inputs and one output of either sample size: each channel its own zeroed buffer of
// maxSamples, the bus pointers on the same buffers that input() and output() read.
TEST(HostObjects, AProcessBlockGivesEachChannelItsOwnBufferOfTheSampleSize) {
    for (int32 size : {kSample32, kSample64}) {
        SCOPED_TRACE(size);
        ProcessBlock block(size, 3, 1, 4);
        ProcessData& data = block.prepare(4);
        ASSERT_EQ(data.inputs[0].numChannels, 3);
        ASSERT_EQ(data.outputs[0].numChannels, 1);
        // Reads through the bus pointers, as a plug-in would, and not through the block's own
        // accessors.
        auto sample = [&](const AudioBusBuffers& bus, int32 c, int32 s) {
            return size == kSample64 ? bus.channelBuffers64[c][s] : double(bus.channelBuffers32[c][s]);
        };
        for (int32 c = 0; c < 3; ++c)
            for (int32 s = 0; s < 4; ++s) {
                EXPECT_EQ(block.input(c, s), 0.);
                // The twelve values all differ: channel 0 runs from 0.25 to 0.4375, channel 1
                // starts at 0.5 and channel 2 at 0.75.
                block.setInput(c, s, 0.25 * (c + 1) + 0.0625 * s);  // exact in both sizes
            }
        // A separate pass after all channels are written, so that channels sharing a buffer would
        // show up as overwritten values.
        for (int32 c = 0; c < 3; ++c)
            for (int32 s = 0; s < 4; ++s) EXPECT_EQ(sample(data.inputs[0], c, s), 0.25 * (c + 1) + 0.0625 * s);
        // The outputs are checked the other way round: written through the bus pointer and read
        // back with output().
        for (int32 s = 0; s < 4; ++s) {
            EXPECT_EQ(block.output(0, s), 0.);
            if (size == kSample64)
                data.outputs[0].channelBuffers64[0][s] = -0.5;
            else
                data.outputs[0].channelBuffers32[0][s] = -0.5f;
            EXPECT_EQ(block.output(0, s), -0.5);
        }
    }
}

TEST(HostObjects, NoteEventsCarryTheirKindPitchAndVelocityWithoutANoteId) {
    // Note-on and note-off data sit in different members of Event; copying both into one shape
    // lets a single loop compare them.
    struct Note {
        int32 offset;
        int32 type;
        int16 pitch;
        float velocity;
        int32 noteId;
    };
    const Event on = EventList::noteOn(3, 60, 0.5f);
    const Event off = EventList::noteOff(7, 61, 0.25f);
    const Note made[] = {
        {on.sampleOffset, on.type, on.noteOn.pitch, on.noteOn.velocity, on.noteOn.noteId},
        {off.sampleOffset, off.type, off.noteOff.pitch, off.noteOff.velocity, off.noteOff.noteId},
    };
    // Offset, pitch and velocity differ between the two notes, so a mix-up of on and off would be
    // noticed. A note id of -1 means that none was given.
    const Note wanted[] = {{3, Event::kNoteOnEvent, 60, 0.5f, -1}, {7, Event::kNoteOffEvent, 61, 0.25f, -1}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "on" : "off");
        EXPECT_EQ(made[i].offset, wanted[i].offset);
        EXPECT_EQ(made[i].type, wanted[i].type);
        EXPECT_EQ(made[i].pitch, wanted[i].pitch);
        EXPECT_EQ(made[i].velocity, wanted[i].velocity);
        EXPECT_EQ(made[i].noteId, wanted[i].noteId);
    }
}

TEST(HostObjects, AttributesAnswerOnlyInTheKindTheyWereStoredIn) {
    auto* list = new HostAttributeList;
    ASSERT_EQ(list->setInt("i", 42), kResultOk);
    ASSERT_EQ(list->setFloat("f", 0.75), kResultOk);
    ASSERT_EQ(list->setString("s", u"ab"), kResultOk);
    const uint8 bytes[] = {1, 2, 3};
    ASSERT_EQ(list->setBinary("b", bytes, 3), kResultOk);

    int64 i = 0;
    double f = 0;
    // Filled with x, so the comparison below holds only if getString writes the terminator after
    // "ab".
    TChar text[4] = {u'x', u'x', u'x', u'x'};
    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(list->getInt("i", &i), kResultOk);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(list->getFloat("f", &f), kResultOk);
    EXPECT_EQ(f, 0.75);
    EXPECT_EQ(list->getString("s", text, 4), kResultOk);
    EXPECT_EQ(std::u16string(text), u"ab");
    EXPECT_EQ(list->getBinary("b", &data, &size), kResultOk);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);

    // Another kind under the id, or nothing under it: false, the out value untouched.
    EXPECT_EQ(list->getInt("f", &i), kResultFalse);
    EXPECT_EQ(list->getFloat("i", &f), kResultFalse);
    EXPECT_EQ(list->getString("b", text, 4), kResultFalse);
    EXPECT_EQ(list->getBinary("s", &data, &size), kResultFalse);
    EXPECT_EQ(list->getInt("none", &i), kResultFalse);
    // The values read earlier must survive the failed calls above.
    EXPECT_EQ(i, 42);
    EXPECT_EQ(f, 0.75);
    // No id or no place for the value.
    EXPECT_EQ(list->getInt(nullptr, &i), kInvalidArgument);
    EXPECT_EQ(list->getFloat("f", nullptr), kInvalidArgument);

    // The one interface and FUnknown are answered, add-referenced; others are not.
    void* obj = nullptr;
    EXPECT_EQ(list->queryInterface(FUnknown::iid.toTUID(), &obj), kResultOk);
    EXPECT_EQ(obj, static_cast<IAttributeList*>(list));
    // The count left after this release is 1, the test's own reference, which shows that the query
    // had added exactly one.
    EXPECT_EQ(list->release(), 1u);
    EXPECT_EQ(list->queryInterface(IMessage::iid.toTUID(), &obj), kNoInterface);
    // The pointer still held the list from the query before, so null here shows that a failed
    // query clears it.
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(list->queryInterface(FUnknown::iid.toTUID(), nullptr), kInvalidArgument);
    list->release();
}

}  // namespace
