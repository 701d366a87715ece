// The preset-state component on a 12-parameter test effect (as many as the CLEAN amp has)
// whose storage is the module base on fake device memory.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "component_test_support.h"
#include "storage_test_support.h"
#include "xhclient/elements.h"
#include "xhmodules/myqpn_component.h"
#include "xhmodules/zfervparameterstorage.h"

using namespace component_test;
using namespace hwlink_test;
using Kestrafin::kResultFalse;
using Kestrafin::kResultOk;
using Kestrafin::Module::AddressTableEntry;
using Kestrafin::Module::ZFervParameterStorage;
using Component = MyQpn::Component<ZFervParameterStorage>;

namespace {

using enum xh::client::Element;

constexpr int32_t kCount = 12;

// The CLEAN amp's map: eleven parameters on its elements, the bypass (11) on none.
const AddressTableEntry kCleanMap[] = {
    {7, GtrFxCleanBlend}, {0, GtrFxCleanVolume}, {2, GtrFxCleanTreble}, {3, GtrFxCleanMiddle},
    {4, GtrFxCleanBass}, {5, GtrFxCleanHiTreble}, {1, GtrFxCleanDistortion}, {6, GtrFxCleanOutput},
    {8, GtrFxCleanChorus}, {9, GtrFxCleanVibSpeed}, {10, GtrFxCleanVibDepth}, {-2, 0}};
// The inverse of kCleanMap, in parameter order: entry 0 is the element of parameter 0. It is one
// shorter than the parameter list because the bypass, the last parameter, has no element.
const uint16_t kElementOf[kCount - 1] = {
    GtrFxCleanVolume, GtrFxCleanDistortion, GtrFxCleanTreble, GtrFxCleanMiddle, GtrFxCleanBass,
    GtrFxCleanHiTreble, GtrFxCleanOutput, GtrFxCleanBlend, GtrFxCleanChorus, GtrFxCleanVibSpeed,
    GtrFxCleanVibDepth};

// Plain values on a float scale, so that a device value comes through the normalised form a
// little off.
ZParameterTableEntry Continuous(const char* name) {
    return {kZParameterContinuous, 0, 1, 0, name, "", &kDisplayFixed5_2Linear, nullptr, 0, 0};
}
const char* const kBypassTexts[] = {"Off", "On", nullptr};
const ZParameterTableEntry kAmpParameters[kCount] = {
    Continuous("p0"), Continuous("p1"), Continuous("p2"), Continuous("p3"), Continuous("p4"), Continuous("p5"),
    Continuous("p6"), Continuous("p7"), Continuous("p8"), Continuous("p9"), Continuous("p10"),
    {kZParameterSwitch, 0, 1, 0, "Bypass", "", &kDisplayInt16Linear, kBypassTexts, kZParameterIsBypass, 0}};
const float kDefaults[kCount] = {};
const ZBankTableEntry kAmpProgram[1] = {{"Init", kDefaults}};

// Plain values as the framework gives them, not rounded to device integers.
class FrameworkPlainStorage : public ZFervParameterStorage {
public:
    // Goes past the rounding in ZFervParameterStorage, so that a plain value such as 63.5 reaches
    // the component and its own rounding can be seen.
    float NormalizedToPlain(int32_t index, float normalized) override {
        return ZParameterStorageBase::NormalizedToPlain(index, normalized);
    }
};

// Gives each test fresh device memory, an effect with the twelve parameters and a storage mapped
// to the amp elements. The component made with the fixture has no storage, which one test relies
// on; the others call Bound() to get a linked one.
class ComponentTest : public ::testing::Test {
protected:
    // Called from SetUp and not from a constructor, where a derived fixture's override would not
    // be reached yet.
    virtual ZFervParameterStorage* NewStorage() { return new ZFervParameterStorage; }
    void SetUp() override {
        ASSERT_TRUE(memory);
        storage = NewStorage();
        // The parameters must exist before the readAddress loop below, because readAddress ignores
        // an index at or past the parameter count.
        effect.AttachParameterStorage(storage, kAmpParameters, kAmpProgram, 1, kCount);
        storage->setAddressMap(kCleanMap);
        storage->setMemoryApi(memory.p);
        storage->setChannel(kChannel);
        // Replaces the 0..1 ranges of the table with those of the device, for example 0..127 for
        // Output. It needs the map, memory and channel set above.
        for (const AddressTableEntry* e = kCleanMap; e->index != -2; ++e) storage->readAddress(e->address);
        // Tests compare the logged writes by position, so the log has to start empty.
        ClearLog(memory.p);
    }
    void TearDown() override {
        // The component holds a pointer to the effect and so goes before the effect is terminated.
        delete component;
        effect.Terminate();
    }

    // The amp elements have one instance: channel 0.
    static constexpr int kChannel = 0;
    // Members are initialised in the order they are declared, and the component at the end takes
    // memory.p and the address of effect, so both must stay above it.
    MemoryRef memory = NewMemory();
    NoWrapper wrapper;
    TestEffect effect{&wrapper};
    ZFervParameterStorage* storage = nullptr;
    Component* component = new Component(memory.p, &effect, nullptr, kChannel);
    // Each call deletes the component before it, so a reference from an earlier call dangles and a
    // channel set on that component is lost. Tests that need the same component again use the
    // member or keep the reference.
    Component& Bound() {
        delete component;
        component = new Component(memory.p, &effect, storage, kChannel);
        return *component;
    }
};

TEST_F(ComponentTest, StateIsTheMarkerTwelveBigEndianValuesAndTheChunk) {
    effect.SetParameter(6, 0.25f);
    effect.SetParameter(11, 1.0f);
    TestStream stream;
    ASSERT_EQ(Bound().getState(&stream), kResultOk);
    // Four bytes of marker, twelve floats of four bytes and the four bytes of kChunk make 56.
    ASSERT_EQ(stream.bytes().size(), 4u + 48u + 4u);
    EXPECT_EQ(std::string(stream.bytes().begin(), stream.bytes().begin() + 4), "0000");
    // 0.25f is 3E800000, 1.0f 3F800000, most significant byte first.
    EXPECT_EQ(std::vector<uint8_t>(stream.bytes().begin() + 4 + 24, stream.bytes().begin() + 4 + 28),
              (std::vector<uint8_t>{0x3E, 0x80, 0x00, 0x00}));
    // Parameter 11 starts at 4 + 11 * 4 = 48. The bypass is saved like the others although it has
    // no element.
    EXPECT_EQ(std::vector<uint8_t>(stream.bytes().begin() + 4 + 44, stream.bytes().begin() + 4 + 48),
              (std::vector<uint8_t>{0x3F, 0x80, 0x00, 0x00}));
    EXPECT_EQ(std::string(stream.bytes().end() - 4, stream.bytes().end()), "AMP1");
    // Saving must not touch the device.
    EXPECT_TRUE(Writes(memory.p).empty());
}

TEST_F(ComponentTest, AFailingWriteIsAnswered) {
    // With 0 the marker itself fails; with 5 the marker and four values go through and the fifth
    // value fails.
    for (int after : {0, 5}) {
        TestStream stream;
        stream.failWritesAfter = after;
        EXPECT_EQ(Bound().getState(&stream), kResultFalse) << after;
        // Each piece is written as four bytes, so five good writes leave 20 bytes, and nothing is
        // added after the failure.
        EXPECT_EQ(stream.bytes().size(), size_t(after) * 4) << after;
    }
}

TEST_F(ComponentTest, MissingLinksOrStreamAnswerFalseBeforeAnything) {
    TestStream stream(State("0000", std::vector<float>(kCount, 0.5f)));
    EXPECT_EQ(component->setState(&stream), kResultFalse);  // no storage
    EXPECT_EQ(component->getState(&stream), kResultFalse);
    // The links are checked before the stream is used: a refused call leaves the position at 0, so
    // the caller's stream is not half consumed.
    EXPECT_EQ(stream.position(), 0);
    Component noMemory(nullptr, &effect, storage, kChannel);
    EXPECT_EQ(noMemory.setState(&stream), kResultFalse);
    Component noEffect(memory.p, nullptr, storage, kChannel);
    EXPECT_EQ(noEffect.getState(&stream), kResultFalse);
    EXPECT_EQ(Bound().setState(nullptr), kResultFalse);
    EXPECT_EQ(Bound().getState(nullptr), kResultFalse);
    EXPECT_EQ(stream.position(), 0);
    EXPECT_EQ(effect.loads, 0);
    EXPECT_TRUE(Writes(memory.p).empty());
}

class ComponentOnFrameworkPlain : public ComponentTest {
protected:
    ZFervParameterStorage* NewStorage() override { return new FrameworkPlainStorage; }
};

TEST_F(ComponentOnFrameworkPlain, HalfAStepIsWrittenAsTheStepAbove) {
    // Output (parameter 6, element 97) 0..127: normalised 0.5 is plain 63.5.
    ASSERT_FLOAT_EQ(storage->NormalizedToPlain(6, 0.5f), 63.5f);
    std::vector<float> values(kCount, 0.0f);
    values[6] = 0.5f;
    TestStream stream(State("0000", values));
    ASSERT_EQ(Bound().setState(&stream), kResultOk);
    // Writes come in parameter order, so entry 6 belongs to parameter 6. The text begins with
    // element, channel and value: 63.5 has become 64.
    EXPECT_EQ(Writes(memory.p)[6], "SetValue 97 0 64 0 1");
    EXPECT_EQ(Read(memory.p, GtrFxCleanOutput, kChannel), 64);
    // Just below the half goes down.
    values[6] = 63.4f / 127.0f;
    TestStream below(State("0000", values));
    ClearLog(memory.p);
    // Uses the component that Bound() made above; its log was cleared so that entry 6 is from this
    // load.
    ASSERT_EQ(component->setState(&below), kResultOk);
    EXPECT_EQ(Writes(memory.p)[6], "SetValue 97 0 63 0 1");
}

TEST_F(ComponentTest, EveryDeviceValueIsWrittenAsItself) {
    // Runs each whole number of Output's range through the float form v / 127 and back. The
    // product can land just below v, where cutting off the fraction would write v - 1.
    for (int32_t v = 0; v <= 127; ++v) {
        std::vector<float> values(kCount, 0.0f);
        values[6] = storage->PlainToNormalized(6, float(v));
        TestStream stream(State("0000", values));
        ClearLog(memory.p);
        ASSERT_EQ(Bound().setState(&stream), kResultOk);
        ASSERT_EQ(Writes(memory.p)[6], "SetValue 97 0 " + std::to_string(v) + " 0 1") << v;
    }
}

TEST_F(ComponentTest, TheMarkerIsNotChecked) {
    std::vector<float> values(kCount, 1.0f);
    // A marker other than the "0000" that saving writes is still accepted, and the values and
    // chunk after it are read from their usual places.
    TestStream stream(State("1234", values, "CHNK"));
    ASSERT_EQ(Bound().setState(&stream), kResultOk);
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(0), 1.0f);
    EXPECT_EQ(Read(memory.p, GtrFxCleanVolume, kChannel), 100);  // Volume 0..100
    EXPECT_EQ(effect.loaded, "CHNK");
}

TEST_F(ComponentTest, AMarkerOnlyStateChangesNoValueButLoadsTheChunk) {
    effect.SetParameter(3, 0.75f);
    TestStream stream(State("0000", {}));
    ASSERT_EQ(Bound().setState(&stream), kResultOk);
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(3), 0.75f);
    // With no values to read the device is left alone, yet the effect's reader still runs and
    // finds an empty chunk.
    EXPECT_TRUE(Writes(memory.p).empty());
    EXPECT_EQ(effect.loads, 1);
    EXPECT_EQ(effect.loaded, "");
}

TEST_F(ComponentTest, AShortStateRestoresTheValuesItHolds) {
    effect.SetParameter(2, 0.75f);
    std::vector<uint8_t> bytes = State("0000", {0.0f, 1.0f});
    // Parameter 2 gets only half of its four bytes. It must keep 0.75 and not take a value made
    // from a partial read.
    bytes.insert(bytes.end(), {0x3F, 0x00});  // two bytes of a third value
    TestStream stream(bytes);
    ASSERT_EQ(Bound().setState(&stream), kResultOk);
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 90 0 0 0 1", "SetValue 91 0 100 0 1"}));
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(2), 0.75f);
    EXPECT_EQ(effect.loads, 1);
}

TEST_F(ComponentTest, AFailedReadSkipsOneParameterAndTheRestGoOn) {
    effect.SetParameter(1, 0.25f);
    std::vector<float> values(kCount, 0.0f);
    values[1] = 1.0f;
    values[2] = 0.5f;
    TestStream stream(State("0000", values, "AMP1"));
    stream.failRead = 2;  // the marker is read 0, parameter 1's value read 2
    ASSERT_EQ(Bound().setState(&stream), kResultOk);
    // The failed read took nothing: parameter 2 reads the bytes after parameter 0's, and so on.
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(1), 0.25f);
    // Everything after the failure moves up by one: parameter 2 takes values[1] = 1.0 and
    // parameter 3 takes values[2] = 0.5.
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(2), 1.0f);
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(3), 0.5f);
    const std::vector<std::string> writes = Writes(memory.p);
    ASSERT_EQ(writes.size(), size_t(kCount - 2));  // not parameter 1, not the bypass
    // Parameter 1 wrote nothing, so entry 1 is already parameter 2, Treble on element 94, at 1.0
    // of 0..100.
    EXPECT_EQ(writes[1], "SetValue 94 0 100 0 1");
    EXPECT_EQ(writes[2], "SetValue 93 0 50 0 1");
    EXPECT_EQ(effect.loads, 1);
}

TEST_F(ComponentTest, AnAddressFrom163UpIsSetInTheEffectOnly) {
    const AddressTableEntry map[] = {{0, 90}, {1, 163}, {2, 162}, {-2, 0}};
    // Only the pairs change. Parameter 0 keeps the range 0..100 read from Volume in SetUp, which
    // is why 1.0 is written as 100 below.
    storage->setAddressMap(map);
    TestStream stream(State("0000", {1.0f, 1.0f, 0.0f}));
    ASSERT_EQ(Bound().setState(&stream), kResultOk);
    // 162 (ChGtrFxInsPostPatch 0..1) is the last element; 163 is none.
    EXPECT_EQ(Writes(memory.p), (std::vector<std::string>{"SetValue 90 0 100 0 1", "SetValue 162 0 0 0 1"}));
    // The load still stores the value in the effect, although element 163 gets no write.
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(1), 1.0f);
}

TEST_F(ComponentTest, QueryInterfaceAnswersNothingNotEvenItself) {
    // Starts as a non-null pointer, so finding null afterwards proves that the component cleared
    // it.
    void* obj = &obj;
    EXPECT_EQ(Bound().queryInterface(Kestrafin::Qpn::IComponent::iid, &obj), Kestrafin::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = &obj;
    EXPECT_EQ(Bound().queryInterface(Kestrafin::FUnknown::iid, &obj), Kestrafin::kNoInterface);
    EXPECT_EQ(obj, nullptr);
    // A null result pointer has to be tolerated, not written through.
    EXPECT_EQ(Bound().queryInterface(Kestrafin::FUnknown::iid, nullptr), Kestrafin::kNoInterface);
}

TEST_F(ComponentTest, OtherSlotsAnswerZeroAndReferencesPair) {
    Component& c = Bound();
    Kestrafin::TUID id{};
    EXPECT_EQ(c.initialize(nullptr), kResultOk);
    EXPECT_EQ(c.getControllerClassId(id), 0);
    EXPECT_EQ(c.setIoMode(0), 0);
    EXPECT_EQ(c.getBusCount(0, 0), 0);
    EXPECT_EQ(c.getBusInfo(0, 0, 0, nullptr), 0);
    EXPECT_EQ(c.getRoutingInfo(nullptr, nullptr), 0);
    EXPECT_EQ(c.activateBus(0, 0, 0, 1), 0);
    EXPECT_EQ(c.setActive(1), 0);
    EXPECT_EQ(c.terminate(), kResultOk);
    // The creator's reference stays: a caller's own pair never frees the component.
    EXPECT_EQ(c.addRef(), 2u);
    // The count starts at 1 for the creator, so this pair goes to 2 and back to 1, and the fixture
    // can still delete the component.
    EXPECT_EQ(c.release(), 1u);
    // A component whose last reference goes deletes itself.
    struct Watched : Component {
        using Component::Component;
        // Reports through a flag outside the object, because the object itself cannot be read once
        // it is gone.
        ~Watched() override { *deleted = true; }
        bool* deleted = nullptr;
    };
    bool deleted = false;
    // Has to come from new, since the last release deletes it. After that release the pointer must
    // not be used.
    auto* loose = new Watched(memory.p, &effect, storage, 0);
    loose->deleted = &deleted;
    EXPECT_EQ(loose->addRef(), 2u);
    EXPECT_EQ(loose->release(), 1u);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(loose->release(), 0u);
    EXPECT_TRUE(deleted);
}

TEST_F(ComponentTest, ASavedStateWritesEveryValueBackToTheDevice) {
    const float saved[kCount] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.5f, 0.9f, 1.0f, 1.0f};
    for (int32_t i = 0; i < kCount; ++i) effect.SetParameter(i, saved[i]);
    TestStream stream;
    ASSERT_EQ(Bound().getState(&stream), kResultOk);
    // Clears the parameters, so that the values checked at the end can only have come from the
    // stream.
    for (int32_t i = 0; i < kCount; ++i) effect.SetParameter(i, 0.0f);
    ClearLog(memory.p);

    // Saving left the position at the end, where a load would find nothing.
    stream.rewind();
    ASSERT_EQ(Bound().setState(&stream), kResultOk);
    // Elements in parameter order; 0..100 except Output 0..127 and Chorus 0..2. The bypass
    // (11) has no element.
    const int32_t device[kCount - 1] = {10, 20, 30, 40, 50, 60, 89, 80, 1, 90, 100};
    std::vector<std::string> expected;
    for (int32_t i = 0; i < kCount - 1; ++i)
        expected.push_back("SetValue " + std::to_string(kElementOf[i]) + " 0 " + std::to_string(device[i]) + " 0 1");
    EXPECT_EQ(Writes(memory.p), expected);
    for (int32_t i = 0; i < kCount - 1; ++i) EXPECT_EQ(Read(memory.p, kElementOf[i], kChannel), device[i]) << i;
    for (int32_t i = 0; i < kCount; ++i) EXPECT_FLOAT_EQ(storage->GetNormalizedValue(i), saved[i]) << i;
    EXPECT_EQ(effect.loaded, "AMP1");
}

TEST_F(ComponentTest, DamagedValuesAreSkippedOrHeldToTheRange) {
    // A value unlike the default, so that the check at the end shows that NaN left the parameter
    // as it was.
    effect.SetParameter(0, 0.3f);
    std::vector<float> values(kCount, 0.0f);
    values[0] = std::numeric_limits<float>::quiet_NaN();
    values[1] = 7.0f;
    values[2] = -3.0f;
    values[3] = std::numeric_limits<float>::infinity();
    TestStream stream(State("0000", values));
    ASSERT_EQ(Bound().setState(&stream), kResultOk);
    const std::vector<std::string> writes = Writes(memory.p);
    ASSERT_EQ(writes.size(), size_t(kCount - 2));  // no NaN, no bypass
    // Parameter 0 wrote nothing, so the log starts with parameter 1. The values 7.0 and infinity
    // end at the top of 0..100, and -3.0 at the bottom.
    EXPECT_EQ(writes[0], "SetValue 91 0 100 0 1");  // 7.0 as the maximum
    EXPECT_EQ(writes[1], "SetValue 94 0 0 0 1");
    EXPECT_EQ(writes[2], "SetValue 93 0 100 0 1");
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(0), 0.3f);
    EXPECT_FLOAT_EQ(storage->GetNormalizedValue(1), 1.0f);
}

TEST_F(ComponentTest, TheChannelFollowsSetChannel) {
    // Kept as a reference because another Bound() would build a new component on channel 0.
    Component& c = Bound();
    c.setChannel(3);
    EXPECT_EQ(c.getChannel(), 3);
    TestStream stream(State("0000", std::vector<float>(kCount, 1.0f)));
    ASSERT_EQ(c.setState(&stream), kResultOk);
    // The channel is the second number: 3 from setChannel, not the 0 the component was built with.
    EXPECT_EQ(Writes(memory.p)[0], "SetValue 90 3 100 0 1");
}

}  // namespace
