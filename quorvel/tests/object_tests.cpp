// The device memory object on its own, with the simulated device behind the bulk-library
// double: writes, what reaches the device, observers, scenes, morph tables and effects.
#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "object_test_support.h"
#include "quorvel/quorvel_object.h"

using namespace xh::quorvel;
using namespace xh::quorvel::test;
using xh::client::IModelService;
using xh::client::IXHQuorvel;
using xh::client::MemoryRecord;
using xh::client::ValueRecord;

namespace {

// The object comes back initialized but not connected, with one reference that the caller must
// release. Null means that creation or initialization failed, and nothing is left to release.
IXHQuorvel* NewObject() {
    void* object = nullptr;
    if (Quorvel::Create(nullptr, xh::client::kIID_IXHQuorvel, &object, kFastTiming) != S_OK)
        return nullptr;
    auto* q = static_cast<IXHQuorvel*>(object);
    if (q->Initialize() != S_OK) {
        q->Release();
        return nullptr;
    }
    return q;
}

// Copies the scene and frees the buffer, which the object allocates and the caller owns. A failure
// gives an empty vector, so a caller that relies on the content has to check for that.
std::vector<uint8_t> Scene(IXHQuorvel* q) {
    void* buffer = nullptr;
    uint32_t size = 0;
    if (q->GetCurrentScene(&buffer, &size, false) != S_OK) return {};
    std::vector<uint8_t> out(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
    xhplat::TaskMemFree(buffer);
    return out;
}

int32_t Get(IXHQuorvel* q, uint16_t element, uint16_t channel, uint32_t index = 0) {
    // Stays in place if the read fails, so the caller's comparison fails along with the one below.
    int32_t v = -99999;
    EXPECT_EQ(q->GetValue(element, channel, &v, index), S_OK);
    return v;
}

// Gives each test a connected object with a simulated device. The device starts before the object
// connects, and the object is released before the device stops.
class QuorvelTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.Start();
        q = NewObject();
        ASSERT_NE(q, nullptr);
        ASSERT_EQ(q->Connect(), S_OK);
        ASSERT_EQ(q->IsConnected(), S_OK);
    }
    void TearDown() override {
        // Tests that release the object themselves set q to null, which keeps it from being
        // released twice.
        if (q) q->Release();
        device.Stop();
    }
    // Sends a marker change and waits for it: everything queued before it has arrived.
    void Sync() {
        static int32_t marker = 1;
        // Cycles through 1 to 100 (100 is followed by 1), so two markers in a row differ: an
        // unchanged value might not be sent, and the previous marker's log line must not satisfy
        // the wait.
        marker = marker % 100 + 1;
        ASSERT_EQ(q->SetValue(ChSendFxBusLevel, 3, marker, 0, 0, true), S_OK);
        ASSERT_TRUE(device.Logged("change 11 3 " + std::to_string(marker)));
    }
    // Counts log lines that start with the prefix, so "dump" covers both "dump 1" and "dump 2". It
    // does not wait; call Sync first when the count has to be final.
    size_t CountLogged(const std::string& prefix) {
        size_t n = 0;
        for (const auto& l : device.Log()) n += l.rfind(prefix, 0) == 0;
        return n;
    }

    SimulatedDevice device;
    IXHQuorvel* q = nullptr;
};

TEST_F(QuorvelTest, RatioIsClampedThenStoredToldAndSentAsStored) {
    ValueLog log;
    ASSERT_EQ(q->AdviseValueObserver(FxCompRatio, 0, &log), S_OK);
    // Clamp is always added: 300 is stored as the maximum 120, whose text is infinity.
    ASSERT_EQ(q->SetValue(FxCompRatio, 0, 300, 0, 0, true), S_OK);
    EXPECT_EQ(Get(q, FxCompRatio, 0), 120);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.At(0).value, 120);
    EXPECT_EQ(log.At(0).text, u"\u221E");
    // A change is logged as element, channel and value, so this is element 32 on channel 0,
    // carrying the clamped 120 and not the 300 passed in.
    ASSERT_TRUE(device.Logged("change 32 0 120"));
    EXPECT_TRUE(device.Holds(FxCompRatio, 0, 120));
    // Observers are locals of the test, while the object lives until TearDown, so each has to be
    // unadvised before the test returns.
    q->UnadviseValueObserver(FxCompRatio, 0, &log);
}

TEST_F(QuorvelTest, RelativeWriteAddsAndSendsTheSum) {
    // Not sent, so the device does not know of the 100, and a relative -5 passed on to it would be
    // added to some other value.
    ASSERT_EQ(q->SetValue(ChSendMixBus1Level, 0, 100, 0, 0, false), S_OK);
    ASSERT_EQ(q->SetValue(ChSendMixBus1Level, 0, -5, 0, kWriteRelative, true), S_OK);
    EXPECT_EQ(Get(q, ChSendMixBus1Level, 0), 95);  // 100 + (-5)
    // The device gets the sum as a plain change, not -5 added to its own value.
    ASSERT_TRUE(device.Logged("change 10 0 95"));
    EXPECT_TRUE(device.Holds(ChSendMixBus1Level, 0, 95));
}

TEST_F(QuorvelTest, UnchangedValuesAreToldOnlyWhenForced) {
    ValueLog log;
    q->AdviseValueObserver(ChSendMixBus1Level, 1, &log);
    q->SetValue(ChSendMixBus1Level, 1, 40, 0, 0, false);
    q->SetValue(ChSendMixBus1Level, 1, 40, 0, 0, false);
    // The first write changes the value and is told; the second finds 40 already stored and is
    // silent.
    EXPECT_EQ(log.Count(), 1u);
    q->SetValue(ChSendMixBus1Level, 1, 40, 0, kWriteForce, true);
    q->SetValue(ChSendMixBus1Level, 1, 40, 0, kWriteForce, false);
    // Both forced writes are told although the value is still 40: 1 + 2 = 3. Just the first of
    // them is also sent, and its log line is marked as forced.
    EXPECT_EQ(log.Count(), 3u);
    EXPECT_TRUE(device.Logged("change 10 1 40 force"));
    q->UnadviseValueObserver(ChSendMixBus1Level, 1, &log);
}

// The flag needs three things at once: a value that changes, an observer that is told, and an
// element that belongs to a scene. Each step below leaves one out before all of them come
// together.
TEST_F(QuorvelTest, ModifiedFlagFollowsToldSceneWritesAndIsNeverClearedByAWrite) {
    // A change nobody hears of does not modify the scene.
    q->SetValue(ChSendMixBus1Level, 2, 10, 0, 0, false);
    // Nobody is registered for this value yet, so the change from its startup value to 10 does not
    // count.
    EXPECT_EQ(q->IsModified(), S_FALSE);
    ValueLog log;
    // Nor does a told change of a value that no scene holds (17-19 never are).
    q->AdviseValueObserver(DawSendFxBusLevel, 0, &log);
    ASSERT_EQ(q->SetValue(DawSendFxBusLevel, 0, 50, 0, 0, false), S_OK);
    ASSERT_EQ(q->WriteValue(DawSendFxBusLevel, 0, 51, false), S_OK);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(q->IsModified(), S_FALSE);
    q->UnadviseValueObserver(DawSendFxBusLevel, 0, &log);
    q->AdviseValueObserver(ChSendMixBus1Level, 2, &log);
    q->SetValue(ChSendMixBus1Level, 2, 11, 0, 0, false);
    // The same element as at the start, now with an observer: the flag is set.
    EXPECT_EQ(q->IsModified(), S_OK);
    // Writes that change nothing leave the flag as it was.
    EXPECT_EQ(q->SetValue(ChSendMixBus1Level, 2, 11, 0, 0, false), S_OK);
    EXPECT_EQ(q->WriteValue(ChSendMixBus1Level, 2, 11, false), S_OK);
    // Fails because the element has a single instance and no channels; a failed write must not
    // touch the flag either.
    EXPECT_EQ(q->WriteValueAllChannels(SysSoloOnf, 0, false), E_FAIL);
    EXPECT_EQ(q->IsModified(), S_OK);
    EXPECT_EQ(q->ClearModified(), S_OK);
    EXPECT_EQ(q->IsModified(), S_FALSE);
    q->UnadviseValueObserver(ChSendMixBus1Level, 2, &log);
}

// One call writes the value to all four channels, clamped to the element's maximum, but a single
// message goes to the device.
TEST_F(QuorvelTest, WriteValueAllChannelsWritesEveryInstanceAndSendsOneChange) {
    EXPECT_EQ(q->WriteValueAllChannels(SysFsCode, 1, true), E_FAIL);  // group 0
    ASSERT_EQ(q->WriteValueAllChannels(ChHpfFreq, 9999, true), S_OK);
    int32_t minimum, maximum, isSigned;
    ASSERT_EQ(q->GetElementInfo(ChHpfFreq, &minimum, &maximum, &isSigned), S_OK);
    for (uint16_t ch = 0; ch < 4; ++ch) EXPECT_EQ(Get(q, ChHpfFreq, ch), maximum);
    // 65535 (0xFFFF) in the channel place stands for all channels, and the value is sent after
    // clamping.
    EXPECT_TRUE(device.Logged("change 4 65535 " + std::to_string(maximum)));
    EXPECT_TRUE(device.Holds(ChHpfFreq, 3, maximum));
}

// A bad record does not fail the batch: the call still returns S_OK and the other records are
// stored and sent. The bad one comes last on purpose, as closing the batch must not depend on the
// last record being good.
TEST_F(QuorvelTest, BatchWhoseLastRecordFailsStillClosesAndLaterWritesGo) {
    const ValueRecord records[] = {
        {ChSendMixBus1Level, 0, 20, 0, 0},
        {ChSendMixBus1Level, 1, 21, 0, 0},
        {ChSendMixBus1Level, 77, 5, 0, 0},  // no such channel
    };
    ASSERT_EQ(q->SetValues(records, 3), S_OK);
    EXPECT_EQ(Get(q, ChSendMixBus1Level, 1), 21);
    // The batch leaves without waiting for a later send to close it.
    EXPECT_TRUE(device.Holds(ChSendMixBus1Level, 0, 20));
    EXPECT_TRUE(device.Holds(ChSendMixBus1Level, 1, 21));
    ASSERT_EQ(q->SetValue(ChSendFxBusLevel, 0, 7, 0, 0, true), S_OK);
    EXPECT_TRUE(device.Holds(ChSendFxBusLevel, 0, 7));
    // A null list is refused even with a count, before any record is read.
    EXPECT_EQ(q->SetValues(nullptr, 1), E_POINTER);
}

// The stored value goes out, so 500 arrives as the maximum 120. A channel that does not exist is
// reported to the caller, unlike in a batch.
TEST_F(QuorvelTest, SetValueAndSendSendsTheStoredValueAtOnce) {
    ASSERT_EQ(q->SetValueAndSend(FxCompRatio, 1, 500, 0, 0), S_OK);
    EXPECT_TRUE(device.Holds(FxCompRatio, 1, 120));
    EXPECT_EQ(q->SetValueAndSend(ChSendMixBus1Level, 9, 1, 0, 0), E_FAIL);
}

// A change message has no room for an array position, as its log line shows: element, channel and
// value. Characters above position 0 therefore stay local even when sending is asked for.
TEST_F(QuorvelTest, ArrayPositionsAboveZeroAreStoredButNotSent) {
    ASSERT_EQ(q->SetValue(MorphSystemName, 0, 'Q', 3, 0, true), S_OK);
    EXPECT_EQ(Get(q, MorphSystemName, 0, 3), 'Q');
    ASSERT_EQ(q->SetValue(MorphSystemName, 0, 'R', 1, 0, true), S_OK);
    EXPECT_EQ(Get(q, MorphSystemName, 0, 1), 'R');
    // Proving that nothing was sent needs the marker: once it has arrived, anything queued earlier
    // would be in the log too.
    Sync();
    EXPECT_EQ(CountLogged("change 65"), 0u);
}

TEST_F(QuorvelTest, SceneRoundTripsToASecondObjectAndGoesOutOnlyWhenWhole) {
    ASSERT_EQ(q->SetValue(ChSendMixBus1Level, 1, 33, 0, 0, false), S_OK);
    const auto scene = Scene(q);
    ASSERT_FALSE(scene.empty());

    // Initialized but never connected, so loading the scene into it has no effect on the simulated
    // device.
    IXHQuorvel* other = NewObject();
    ASSERT_NE(other, nullptr);
    ValueLog log;
    other->AdviseValueObserver(ChSendMixBus1Level, 1, &log);
    // Makes the second object differ from the scene, so the comparison below shows that loading
    // replaces this value as well.
    ASSERT_EQ(other->SetValue(ChSendMixBus1Level, 2, 3, 0, 0, false), S_OK);
    // Registering the same observer again adds a second entry: it is told twice, holds two
    // references and has to be unadvised twice.
    other->AdviseValueObserver(ChSendMixBus1Level, 1, &log);
    ASSERT_EQ(other->SetCurrentScene(scene.data(), uint32_t(scene.size()), 0), S_OK);
    EXPECT_EQ(Scene(other), scene);
    EXPECT_EQ(Get(other, ChSendMixBus1Level, 1), 33);
    EXPECT_EQ(log.Count(), 2u);  // registered twice, told twice
    // The object now matches the loaded scene, so it does not count as modified although observers
    // were told.
    EXPECT_EQ(other->IsModified(), S_FALSE);
    other->UnadviseValueObserver(ChSendMixBus1Level, 1, &log);
    other->UnadviseValueObserver(ChSendMixBus1Level, 1, &log);
    other->Release();
    EXPECT_EQ(log.refs, 0);

    // A damaged scene is refused and nothing goes to the device.
    const std::vector<uint8_t> cut(scene.begin(), scene.begin() + scene.size() / 2);
    EXPECT_EQ(q->SetCurrentScene(cut.data(), uint32_t(cut.size()), 1), E_FAIL);
    EXPECT_EQ(q->SetCurrentScene(nullptr, 10, 1), E_FAIL);
    Sync();
    EXPECT_EQ(CountLogged("dump"), 0u);
    EXPECT_EQ(CountLogged("store"), 0u);
    // A whole one goes out as a dump and, in mode 1, a store request.
    ASSERT_EQ(q->SetCurrentScene(scene.data(), uint32_t(scene.size()), 1), S_OK);
    EXPECT_TRUE(device.Logged("dump 1"));
    EXPECT_TRUE(device.Logged("store 1"));
    // Mode 2 sends the dump without a store request.
    ASSERT_EQ(q->SetCurrentScene(scene.data(), uint32_t(scene.size()), 2), S_OK);
    Sync();
    // The log still holds the dump of the mode 1 load, so the second load brings the count to two,
    // while the store count stays at one.
    EXPECT_EQ(CountLogged("dump"), 2u);
    EXPECT_EQ(CountLogged("store"), 1u);
}

// Writing morph rows also updates the strip computed from them. All records are checked before the
// first is written, so a bad one leaves the table, the flag and the device untouched.
TEST_F(QuorvelTest, MorphTableReappliesTheStripOfItsRowsAndIsAllOrNothing) {
    int32_t minimum, maximum, isSigned;
    ASSERT_EQ(q->GetElementInfo(MorphCompRatio, &minimum, &maximum, &isSigned), S_OK);
    const int32_t before = Get(q, FxCompRatio, 0);
    // Row instance 9 is row 0 of strip 1 (9 rows a strip); morph value 0 reads row 0.
    const int32_t want = Get(q, MorphCompRatio, 9) == minimum ? minimum + 1 : minimum;
    ASSERT_EQ(Get(q, FxMorphValue, 1), 0);
    // A record gives element, array position, value and instance in that order, and the list ends
    // with a record whose element is 0xFFFF.
    const MemoryRecord good[] = {{MorphCompRatio, 0, want, 9, 0}, {0xFFFF, 0, 0, 0, 0}};
    ASSERT_EQ(q->SetMorphingTable(good), S_OK);
    EXPECT_EQ(Get(q, FxCompRatio, 1), want);
    EXPECT_EQ(Get(q, FxCompRatio, 0), before);
    EXPECT_EQ(q->IsModified(), S_OK);
    EXPECT_TRUE(device.Logged("dump 2"));
    // The morph value itself is still 0, so it is sent with force; without that the device could
    // ignore it and keep the strip computed from the old rows.
    EXPECT_TRUE(device.Logged("change 39 1 0 force"));
    EXPECT_TRUE(device.Holds(FxCompRatio, 1, want));

    // A failing record: nothing written, nothing sent.
    q->ClearModified();
    const int32_t row = Get(q, MorphCompRatio, 10);
    // The first record is valid and would change row 10 (row 1 of strip 1). The second names
    // instance 99, beyond the last row 35, and must stop the first from being written too.
    const MemoryRecord bad[] = {{MorphCompRatio, 0, row == minimum ? maximum : minimum, 10, 0},
                                {MorphCompRatio, 0, minimum, 99, 0},
                                {0xFFFF, 0, 1, 0, 0}};
    EXPECT_EQ(q->SetMorphingTable(bad), E_FAIL);
    EXPECT_EQ(Get(q, MorphCompRatio, 10), row);
    EXPECT_EQ(q->IsModified(), S_FALSE);
    Sync();
    // The one dump counted is that of the good table above.
    EXPECT_EQ(CountLogged("dump 2"), 1u);
    EXPECT_EQ(q->SetMorphingTable(nullptr), E_POINTER);
}

// The same rules as on the memory model, but with plain numbers and HRESULTs, plus the messages to
// the device. CheckEffectResources returns the resource number itself and not an HRESULT.
TEST_F(QuorvelTest, EffectsAreCheckedInsertedSentAndRemoved) {
    EXPECT_EQ(q->CheckEffectResources(2, 0), 1);
    EXPECT_EQ(q->CheckEffectResources(0, 0), 0);
    ASSERT_EQ(q->InsertEffect(0, 0, 1), S_OK);
    EXPECT_EQ(q->CheckEffectResources(0, 0), 16);  // already there
    EXPECT_EQ(q->InsertEffect(2, 0, 0), E_FAIL);
    EXPECT_TRUE(device.Logged("insert 0 0 1"));
    ASSERT_EQ(q->RemoveEffect(0, 0), S_OK);
    // The effect is gone after the first removal, so a second one has nothing to take out.
    EXPECT_EQ(q->RemoveEffect(0, 0), E_FAIL);
    EXPECT_TRUE(device.Logged("remove 0 0"));
}

TEST_F(QuorvelTest, ObserverRules) {
    ValueLog a, b;
    // Fails because nothing is registered for this element and channel.
    EXPECT_EQ(q->UnadviseValueObserver(FxCompKnee, 0, &a), E_FAIL);  // never advised
    EXPECT_EQ(q->AdviseValueObserver(FxCompKnee, 0, nullptr), E_POINTER);
    EXPECT_EQ(q->UnadviseValueObserver(FxCompKnee, 0, nullptr), E_POINTER);
    ASSERT_EQ(q->AdviseValueObserver(FxCompKnee, 0, &a), S_OK);
    // With a registered on the key, taking off b, which is not there, still gives S_OK. What
    // counts is that a keeps its reference.
    EXPECT_EQ(q->UnadviseValueObserver(FxCompKnee, 0, &b), S_OK);  // another observer's key
    EXPECT_EQ(a.refs, 1);

    // The first observer leaves while it is told; the second is still told.
    ASSERT_EQ(q->AdviseValueObserver(FxCompKnee, 0, &b), S_OK);
    // a removes itself while the object is going through its observers, which must neither skip b
    // nor call an observer that has been let go.
    a.onNotify = [&] { q->UnadviseValueObserver(FxCompKnee, 0, &a); };
    ASSERT_EQ(q->SetValue(FxCompKnee, 0, 2, 0, kWriteForce, false), S_OK);
    EXPECT_EQ(a.Count(), 1u);
    EXPECT_EQ(b.Count(), 1u);
    EXPECT_EQ(a.refs, 0);
    // b stays registered; the object lets it go when it goes.
    q->Release();
    // Keeps TearDown from releasing the object a second time.
    q = nullptr;
    EXPECT_EQ(b.refs, 0);
}

// The order follows element number and then channel, not the order of registration.
TEST_F(QuorvelTest, ChangesAreToldInElementThenChannelOrder) {
    ValueLog log;
    // Registered against the order in which they are told.
    q->AdviseValueObserver(ChHpfFreq, 2, &log);
    q->AdviseValueObserver(ChHpfFreq, 0, &log);
    q->AdviseValueObserver(FxRevDecay, 0, &log);
    q->AdviseValueObserver(FxRevTime, 0, &log);
    ASSERT_EQ(q->WriteValueAllChannels(ChHpfFreq, 3, false), S_OK);
    // Type Plate loads its defaults: time 21 (element 51), room size 29 -> 18 (56, which tells
    // the time again), decay 5 (59).
    ASSERT_EQ(q->SetValue(FxRevType, 0, 2, 0, 0, false), S_OK);
    // Two of the four high-pass changes have an observer; the reverb type then adds time, time
    // again because of the room size, and decay: 2 + 3 = 5.
    ASSERT_EQ(log.Count(), 5u);
    EXPECT_EQ(log.At(0).channel, 0);
    EXPECT_EQ(log.At(1).channel, 2);
    EXPECT_EQ(log.At(2).element, FxRevTime);
    EXPECT_EQ(log.At(2).value, 21);
    EXPECT_EQ(log.At(3).element, FxRevTime);
    EXPECT_EQ(log.At(4).element, FxRevDecay);
    EXPECT_EQ(log.At(4).value, 5);
    q->UnadviseValueObserver(ChHpfFreq, 2, &log);
    q->UnadviseValueObserver(ChHpfFreq, 0, &log);
    q->UnadviseValueObserver(FxRevDecay, 0, &log);
    q->UnadviseValueObserver(FxRevTime, 0, &log);
}

// Two indirect notifications: a room size write also tells the reverb time, and a write to one
// character of a name tells the name as a whole.
TEST_F(QuorvelTest, RoomSizeAlsoTellsReverbTimeAndNamesAreTold) {
    ValueLog time, name;
    q->AdviseValueObserver(FxRevTime, 0, &time);
    q->AdviseValueObserver(MorphSystemName, 1, &name);
    ASSERT_EQ(q->SetValue(FxSorvoRoomSize, 0, 1, 0, kWriteForce, false), S_OK);
    ASSERT_EQ(time.Count(), 1u);
    char16_t* text = nullptr;
    ASSERT_EQ(q->GetValueText(FxRevTime, 0, time.At(0).value, &text), S_OK);
    // The text told must match what the object gives for the same value when asked, now that the
    // new room size is stored.
    EXPECT_EQ(time.At(0).text, std::u16string(text));
    xhplat::TaskMemFree(text);

    ASSERT_EQ(q->SetValue(MorphSystemName, 1, 'Z', 0, 0, false), S_OK);
    ASSERT_EQ(name.Count(), 1u);
    // For a name the value is told as 0, and the content is in the text alone.
    EXPECT_EQ(name.At(0).value, 0);
    EXPECT_EQ(name.At(0).text.substr(0, 1), u"Z");
    // The name ends at its first zero byte: "ZA" with 'C' behind the zero.
    ASSERT_EQ(q->SetValue(MorphSystemName, 1, 'A', 1, 0, false), S_OK);
    ASSERT_EQ(q->SetValue(MorphSystemName, 1, 0, 2, 0, false), S_OK);
    ASSERT_EQ(q->SetValue(MorphSystemName, 1, 'C', 3, 0, false), S_OK);
    EXPECT_EQ(name.At(name.Count() - 1).text, u"ZA");
    q->UnadviseValueObserver(FxRevTime, 0, &time);
    q->UnadviseValueObserver(MorphSystemName, 1, &name);
}

// The default of a strip value is its morph position (184), not the element map's 57, and a strip
// counts as modified when a value has left that position.
TEST_F(QuorvelTest, DefaultsInitialValuesAndChannelEdits) {
    q->SetValue(FxCompAttack, 0, 5, 0, 0, false);
    q->SetValue(FxCompAttack, 0, 90, 0, 0, true);
    int32_t v = 0, isSigned = -1;
    ASSERT_EQ(q->GetDefaultValue(FxCompAttack, 0, &v, 0), S_OK);
    EXPECT_EQ(v, 184);
    EXPECT_EQ(q->IsChannelModified(0), S_OK);  // attack moved off its morph position
    EXPECT_EQ(q->IsChannelModified(2), S_FALSE);
    ASSERT_EQ(q->GetInitialValue(FxCompAttack, 0, &v, &isSigned), S_OK);
    EXPECT_EQ(v, 184);
    EXPECT_EQ(q->GetInitialValue(FxCompAttack, 0, nullptr, &isSigned), E_POINTER);
    // Element numbers end at 162, so 163 is the first invalid one and each call has to refuse it.
    EXPECT_EQ(q->GetInitialValue(163, 0, &v, &isSigned), E_FAIL);
    EXPECT_EQ(q->GetValue(163, 0, &v, 0), E_FAIL);
    EXPECT_EQ(q->SetValue(163, 0, 0, 0, 0, true), E_FAIL);
    EXPECT_EQ(q->Reserved(0, 0, 0), E_NOTIMPL);
}

// The initial value of a reverb setting depends on the type selected now, and not on the stored
// value or on the type at startup.
TEST_F(QuorvelTest, ReverbInitialValuesFollowTheCurrentType) {
    // Room's defaults: time 6, room size 15, decay 15, low frequency 32; a hand edit of the
    // time does not move its initial value.
    ASSERT_EQ(q->SetValue(FxRevType, 0, 1, 0, 0, false), S_OK);
    ASSERT_EQ(q->SetValue(FxRevTime, 0, 40, 0, 0, false), S_OK);
    struct Case {
        uint16_t element;
        int32_t initial;
    };
    for (const Case c : {Case{FxRevTime, 6}, Case{FxSorvoRoomSize, 15}, Case{FxRevDecay, 15},
                         Case{FxRevLowFreq, 32}, Case{FxRevBal, 127}}) {
        int32_t v = -1, isSigned = -1;
        ASSERT_EQ(q->GetInitialValue(c.element, 0, &v, &isSigned), S_OK);
        EXPECT_EQ(v, c.initial) << c.element;
        EXPECT_EQ(isSigned, 0);
    }
    // Asking for initial values leaves the hand edit in place.
    EXPECT_EQ(Get(q, FxRevTime, 0), 40);
}

TEST_F(QuorvelTest, DeviceChangesDumpsMetersAndVersionsReachTheirObservers) {
    ValueLog log;
    q->AdviseValueObserver(FxCompRatio, 2, &log);
    ASSERT_EQ(device.hub->SimulateChange(FxCompRatio, 2, 120), S_OK);
    // The change comes in on the receive thread, so the test has to wait for it.
    ASSERT_TRUE(WaitFor([&] { return log.Count() == 1; }));
    EXPECT_EQ(log.At(0).text, u"\u221E");
    EXPECT_EQ(Get(q, FxCompRatio, 2), 120);

    // The device's whole memory replaces a local edit.
    ASSERT_EQ(q->SetValue(FxCompRatio, 2, 7, 0, 0, false), S_OK);
    IModelService* service = nullptr;
    ASSERT_EQ(q->QueryInterface(xh::client::kIID_IModelService, reinterpret_cast<void**>(&service)),
              S_OK);
    ASSERT_EQ(service->SendRequest(kCmdRequestAll, nullptr, 0), S_OK);
    ASSERT_TRUE(WaitFor([&] { return log.Count() == 3; }));
    EXPECT_EQ(log.At(2).value, 120);
    // The local edit was told and so marked the scene as modified; taking over the device's whole
    // memory clears that.
    EXPECT_EQ(q->IsModified(), S_FALSE);

    MeterCount meters;
    VersionLog versions;
    service->AddMeterObserver(&meters);
    service->AddStatusObserver(&versions);
    device.hub->SetSimulatedVersions("1.5", "2.0", "3.0");
    ASSERT_EQ(service->SendControlSwitchOn(), S_OK);
    ASSERT_EQ(service->SendRequest(kCmdVersionRequest, nullptr, 0), S_OK);
    EXPECT_TRUE(WaitFor([&] { return meters.frames > 0 && versions.count > 0; }));
    EXPECT_EQ(versions.first, u"1.5");
    // Both observers are locals, so they are removed before the test ends. The service pointer
    // holds its own reference on top of q and is released separately.
    service->RemoveMeterObserver(&meters);
    service->RemoveStatusObserver(&versions);
    service->Release();
    q->UnadviseValueObserver(FxCompRatio, 2, &log);
}

// Typed texts through the object: a recognised one gives S_OK, any other E_FAIL with the
// last position the search reached ("L17" runs past R16: 16).
TEST_F(QuorvelTest, ParsedTextsWriteTheirValueEvenWhenNotRecognised) {
    struct Case { uint16_t element; const char16_t* text; HRESULT result; int32_t value; };
    // Output level texts work with or without the unit. The failing ones end at the last choice:
    // 16 for the pan, and 2, the highest type number, for the reverb.
    const Case cases[] = {
        {GtrFxCleanOutput, u"-8", S_OK, 80},
        {GtrFxCleanOutput, u"-8dB", S_OK, 80},
        {ChSendMixBus1Pan, u"L17", E_FAIL, 16},
        {FxRevType, u"Cathedral", E_FAIL, 2},
    };
    for (const Case& c : cases) {
        // No case expects -1000, so a call that leaves the output alone is noticed.
        int32_t v = -1000;
        EXPECT_EQ(q->ParseValueText(c.element, 0, c.text, &v), c.result) << c.element;
        EXPECT_EQ(v, c.value) << c.element;
    }
    char16_t* text = nullptr;
    ASSERT_EQ(q->GetValueText(GtrFxCleanOutput, 0, 80, &text), S_OK);
    EXPECT_EQ(std::u16string(text), u"-8dB");
    xhplat::TaskMemFree(text);
}

// A client that drops its last reference from a value observer, on the service's receive
// thread: the object goes once the call has returned, and the receive thread ends with it.
TEST_F(QuorvelTest, TheLastReleaseFromAValueObserverEndsTheObject) {
    ValueLog log;
    const long objects = QuorvelObjectCount();
    ASSERT_EQ(q->AdviseValueObserver(FxCompRatio, 2, &log), S_OK);
    // q becomes null, so TearDown has nothing to release. The exchange in the callback hands out
    // the pointer once, so a second notification could not release it again.
    std::atomic<IXHQuorvel*> held{std::exchange(q, nullptr)};
    log.onNotify = [&] {
        if (IXHQuorvel* o = held.exchange(nullptr)) o->Release();
    };
    ASSERT_EQ(device.hub->SimulateChange(FxCompRatio, 2, 120), S_OK);
    // Compared with the count taken before, not with zero, because the object is destroyed some
    // time after Release, on another thread.
    ASSERT_TRUE(WaitFor([&] { return QuorvelObjectCount() == objects - 1; }));
    EXPECT_EQ(log.Count(), 1u);
    // The object must let go of the log before this function returns and destroys it.
    EXPECT_TRUE(WaitFor([&] { return log.refs == 0; }));
}

TEST_F(QuorvelTest, BadArgumentsAreRefusedAndChangeNothing) {
    const auto before = Scene(q);
    int32_t v = 0;
    EXPECT_EQ(q->GetValue(FxCompAttack, 0, nullptr, 0), E_FAIL);
    EXPECT_EQ(q->GetValue(FxCompAttack, 0xFFFF, &v, 0), E_FAIL);
    EXPECT_EQ(q->GetValue(MorphSystemName, 0, &v, 256), E_FAIL);
    // Cut to 16 bits this position would be 0 and valid, so the range check has to use the full
    // 32-bit argument. The effect channel 0x10000 further down tests the same thing.
    EXPECT_EQ(q->GetValue(MorphSystemName, 0, &v, 0x10000), E_FAIL);
    EXPECT_EQ(q->SetValue(MorphSystemName, 0, 'x', 0xFFFFFFFFu, 0, true), E_FAIL);
    EXPECT_EQ(q->WriteValueAllChannels(SysFsCode, 1, true), E_FAIL);
    EXPECT_EQ(q->WriteValue(0xFFFF, 0, 1, true), E_FAIL);
    EXPECT_EQ(q->SetValueAndSend(FxCompAttack, 99, 1, 0, 0), E_FAIL);

    // Starts as a non-null pointer, so the check below shows that a failed call sets the output to
    // null.
    char16_t* text = reinterpret_cast<char16_t*>(1);
    // One above the maximum of 120; INT32_MIN covers the other end.
    EXPECT_EQ(q->GetValueText(FxCompRatio, 0, 121, &text), E_FAIL);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(q->GetValueText(FxCompRatio, 0, INT32_MIN, &text), E_FAIL);
    EXPECT_EQ(q->GetValueText(FxCompRatio, 0, 1, nullptr), E_POINTER);
    EXPECT_EQ(q->ParseValueText(FxCompRatio, 0, u"", &v), E_FAIL);
    EXPECT_EQ(q->ParseValueText(FxCompRatio, 0, nullptr, &v), E_FAIL);
    EXPECT_EQ(q->ParseValueText(FxCompRatio, 0, u"1", nullptr), E_POINTER);

    void* buffer = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(q->GetCurrentScene(nullptr, &size, false), E_POINTER);
    EXPECT_EQ(q->GetMorphingTable(&buffer, nullptr), E_POINTER);
    const uint8_t junk[] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'C', 'u', 'r'};
    EXPECT_EQ(q->SetCurrentScene(junk, sizeof junk, 1), E_FAIL);
    EXPECT_EQ(q->SetCurrentScene(junk, 0, 1), E_FAIL);
    EXPECT_EQ(q->LoadAll(junk, sizeof junk), E_FAIL);
    EXPECT_EQ(q->LoadAll(nullptr, 100), E_FAIL);
    EXPECT_EQ(q->SetMorphingTable(nullptr), E_POINTER);
    // Position 300 lies beyond the 256 characters of a name.
    const MemoryRecord badRow[] = {{MorphSystemName, 300, 'x', 0, 0}, {0xFFFF, 0, 1, 0, 0}};
    EXPECT_EQ(q->SetMorphingTable(badRow), E_FAIL);

    EXPECT_EQ(q->InsertEffect(0, 0x10000, 0), E_FAIL);
    EXPECT_EQ(q->InsertEffect(0, 0, 2), E_FAIL);
    EXPECT_EQ(q->RemoveEffect(7, 0), E_FAIL);
    EXPECT_EQ(q->CheckEffectResources(0xFFFFFFFFu, 0), 1);
    EXPECT_EQ(q->CheckEffectResources(0, 0xFFFFFFFFu), 1);
    const ValueRecord none[1] = {};
    // An empty batch with a valid pointer succeeds and does nothing.
    EXPECT_EQ(q->SetValues(none, 0), S_OK);

    // None of the refused calls may have left a trace in the memory, and after the marker none may
    // have sent a dump.
    EXPECT_EQ(Scene(q), before);
    Sync();
    EXPECT_EQ(CountLogged("dump"), 0u);
}

TEST(QuorvelCreate, RefusesAnOuterObjectAndAnswersBeforeInitialize) {
    void* object = reinterpret_cast<void*>(1);
    // Not a real COM object, so Create has to refuse it without calling through it.
    IUnknown* outer = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(Quorvel::Create(outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(Quorvel::Create(nullptr, xh::client::kIID_IXHQuorvel, &object), S_OK);
    auto* q = static_cast<IXHQuorvel*>(object);
    void* service = reinterpret_cast<void*>(1);
    EXPECT_EQ(q->QueryInterface(xh::client::kIID_IModelService, &service), E_NOINTERFACE);
    EXPECT_EQ(service, nullptr);
    // Not initialized because the call must fail; its content is never looked at.
    int32_t v;
    EXPECT_EQ(q->GetValue(FxCompAttack, 0, &v, 0), E_FAIL);
    EXPECT_EQ(q->Connect(), E_FAIL);
    EXPECT_EQ(q->IsConnected(), S_FALSE);
    // The null pointer is refused even with a count of 0.
    EXPECT_EQ(q->SetValues(nullptr, 0), E_POINTER);
    int32_t minimum, maximum, isSigned;
    // Element ranges are available even before Initialize, unlike the values themselves.
    ASSERT_EQ(q->GetElementInfo(FxCompRatio, &minimum, &maximum, &isSigned), S_OK);
    EXPECT_EQ(maximum, 120);
    // A result of 0 shows that the failed QueryInterface added no reference.
    EXPECT_EQ(q->Release(), 0u);
}

}  // namespace
