// The class factory: record layouts, class table, widening and instance creation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/source/fobject.h"
#include "base/source/pluginfactory.h"

using namespace Kestrafin;

namespace {

// The second half repeats the first, so the record bytes show that the two halves are stored in
// different byte orders.
const FUID kClassA(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);

// Shared by the tests in this program unit and raised by every Counted that dies, so a test that
// reads it must reset it first.
int gDestroyed = 0;
struct Counted : FObject {
    ~Counted() override { ++gDestroyed; }
};
// Creation callback for registerClass(). The new object's single reference passes to whoever asked
// for the instance.
FUnknown* createCounted(void*) {
    return new Counted;
}
FUnknown* createNothing(void*) {
    return nullptr;
}
// Counts its calls in the int registered as context. The cast is unchecked, so this callback must
// be registered together with a pointer to an int.
FUnknown* createWithContext(void* context) {
    *static_cast<int*>(context) += 1;
    return new Counted;
}

// Builds a complete second-generation record in which only the id and the name vary between tests.
PClassInfo2 classRecord(const FUID& cid, const char* name) {
    return PClassInfo2(cid.toTUID(), PClassInfo::kManyInstances, "Audio Module Class", name, 0x11, "Fx|Delay",
                       "Teskar", "1.2.3", kQpnVersionString);
}

// Puts the bytes together by shifting, so the result depends neither on the host's byte order nor
// on the alignment of the pointer.
uint32 le32(const uint8* p) {
    return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

// Owns the factory's first reference and releases it at the end of the test, also when an ASSERT
// leaves the test early.
struct Factory {
    CPluginFactory* f = new CPluginFactory(PFactoryInfo("Teskar", "https://teskar.example", "mail", 16));
    ~Factory() { f->release(); }
    CPluginFactory* operator->() { return f; }
};

TEST(PluginFactory, GoldenRecordBytesOfAClass) {
    Factory factory;
    const PClassInfo2 info = classRecord(kClassA, "Echo\xE9");  // 0xE9: Latin-1 e acute
    ASSERT_TRUE(factory->registerClass(&info, createCounted));

    // A plain byte array, so the checks below pin down offsets and encodings instead of trusting
    // the struct's own field names.
    uint8 w[sizeof(PClassInfoW)];
    ASSERT_EQ(factory->getClassInfoUnicode(0, reinterpret_cast<PClassInfoW*>(w)), kResultOk);
    // cid: 67 45 23 01 AB 89 EF CD 01 23 45 67 89 AB CD EF (the four-value id layout).
    const uint8 cid[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD,
                           0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // The first value is stored low byte first, the second as two 16-bit halves with each low byte
    // first, and the last two high byte first.
    EXPECT_EQ(std::memcmp(w, cid, 16), 0);
    EXPECT_EQ(le32(w + 16), 0x7FFFFFFFu);                           // cardinality
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w + 20)), "Audio Module Class");
    EXPECT_EQ(w[20 + 18], 0);                                       // rest of category zero
    const uint8 name[] = {'E', 0, 'c', 0, 'h', 0, 'o', 0, 0xE9, 0, 0, 0};  // UTF-16LE, terminated
    // The offsets follow from the field sizes: 16 for the id, 4 for the cardinality and 32 for the
    // category give 52. The name adds 64 characters of two bytes, giving 180, and the flags
    // another 4, giving 184.
    EXPECT_EQ(std::memcmp(w + 52, name, sizeof name), 0);
    EXPECT_EQ(le32(w + 180), 0x11u);                                // classFlags
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w + 184)), "Fx|Delay");
    EXPECT_EQ(w[312], 'T');                                          // vendor "Teskar"
    EXPECT_EQ(w[313], 0);
    EXPECT_EQ(w[440], '1');                                          // version "1.2.3"
    EXPECT_EQ(w[568 + 2 * 8], '9');                                  // "QPN 3.6.9", 9th character
    EXPECT_EQ(w[568 + 2 * 9], 0);

    // The 8-bit getters give the registered bytes back.
    PClassInfo first;
    ASSERT_EQ(factory->getClassInfo(0, &first), kResultOk);
    // The older record is laid out like the beginning of the newer one, so the comparison stops at
    // its size.
    EXPECT_EQ(std::memcmp(&first, &info, sizeof(PClassInfo)), 0);
    PClassInfo2 second;
    ASSERT_EQ(factory->getClassInfo2(0, &second), kResultOk);
    EXPECT_EQ(std::memcmp(&second, &info, sizeof(PClassInfo2)), 0);

    PFactoryInfo description;
    EXPECT_EQ(factory->getFactoryInfo(&description), kResultOk);
    EXPECT_STREQ(description.url, "https://teskar.example");
    EXPECT_EQ(description.flags, 16);
    // A null pointer is accepted here, while the class getters reject one with kInvalidArgument.
    EXPECT_EQ(factory->getFactoryInfo(nullptr), kResultOk);
    EXPECT_TRUE(factory->isRegistered(kClassA));
    EXPECT_FALSE(factory->isRegistered(FUID(1, 2, 3, 4)));
}

TEST(PluginFactory, EleventhRegistrationGrowsTheTable) {
    Factory factory;
    EXPECT_EQ(factory->capacity(), 0);
    for (uint32 i = 0; i < 11; ++i) {
        const PClassInfo2 info = classRecord(FUID(i + 1, 0, 0, 0), ("Class " + std::to_string(i)).c_str());
        ASSERT_TRUE(factory->registerClass(&info, createCounted));
        // Room is added ten places at a time: the first registration takes the capacity from 0 to
        // 10, and the eleventh takes it to 20.
        EXPECT_EQ(factory->capacity(), i < 10 ? 10 : 20);
    }
    ASSERT_EQ(factory->countClasses(), 11);
    // Reads the whole table again after it has grown, as entries registered before the growth must
    // keep their place and content.
    for (int32 i = 0; i < 11; ++i) {
        PClassInfo2 info;
        ASSERT_EQ(factory->getClassInfo2(i, &info), kResultOk);
        EXPECT_EQ(std::string(info.name), "Class " + std::to_string(i));
        EXPECT_EQ(FUID::fromTUID(info.cid).getLong1(), uint32(i + 1));
    }
}

TEST(PluginFactory, NamesOf64And63Characters) {
    Factory factory;
    const std::string long64(64, 'x'), long63(63, 'y');
    PClassInfo2 full = classRecord(FUID(1, 0, 0, 0), "");
    // Written straight into the field so that all 64 places hold text.
    std::memcpy(full.name, long64.data(), 64);  // no terminator in the field
    PClassInfo2 shorter = classRecord(FUID(2, 0, 0, 0), long63.c_str());
    ASSERT_TRUE(factory->registerClass(&full, createCounted));
    ASSERT_TRUE(factory->registerClass(&shorter, createCounted));

    PClassInfoW w;
    ASSERT_EQ(factory->getClassInfoUnicode(0, &w), kResultOk);
    // The length is given explicitly: a full field has no terminator, and reading on to find one
    // would run into the flags.
    EXPECT_EQ(std::u16string(w.name, 64), std::u16string(64, u'x'));
    EXPECT_EQ(w.classFlags, 0x11u);  // the next field is untouched
    ASSERT_EQ(factory->getClassInfoUnicode(1, &w), kResultOk);
    EXPECT_EQ(std::u16string(w.name), std::u16string(63, u'y'));
    // The record is reused and held an x in this place after the previous call, so the terminator
    // must really have been written.
    EXPECT_EQ(w.name[63], 0);
}

TEST(PluginFactory, GettersRejectBadArguments) {
    Factory factory;
    EXPECT_EQ(factory->countClasses(), 0);
    PClassInfo info;
    PClassInfo2 info2;
    PClassInfoW infoW;
    EXPECT_EQ(factory->getClassInfo(0, &info), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, &info2), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(0, &infoW), kInvalidArgument);

    const PClassInfo2 record = classRecord(kClassA, "A");
    ASSERT_TRUE(factory->registerClass(&record, createCounted));
    // The indexes on either side of the single valid one, 0.
    for (int32 index : {-1, 1}) {
        EXPECT_EQ(factory->getClassInfo(index, &info), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(index, &info2), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(index, &infoW), kInvalidArgument);
    }
    EXPECT_EQ(factory->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->getClassInfoUnicode(0, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->setHostContext(nullptr), kNotImplemented);

    // The cast selects one of the registerClass() overloads, which a bare null pointer would leave
    // ambiguous.
    EXPECT_FALSE(factory->registerClass(static_cast<const PClassInfo2*>(nullptr), createCounted));
    EXPECT_FALSE(factory->registerClass(&record, nullptr));
    // The two refused registrations left no entry behind.
    EXPECT_EQ(factory->countClasses(), 1);
}

TEST(PluginFactory, FirstGenerationAndUnicodeOnlyRegistrations) {
    Factory factory;
    PClassInfo first(FUID(1, 0, 0, 0).toTUID(), 1, "Audio Module Class", "Old");
    PClassInfoW wide(FUID(2, 0, 0, 0).toTUID(), 1, "Audio Module Class", u"Wide \u00E9", 7, "Fx", u"V", u"1",
                     u"QPN 3.6.9");
    ASSERT_TRUE(factory->registerClass(&first, createCounted));
    ASSERT_TRUE(factory->registerClass(&wide, createCounted));

    PClassInfo2 info2;
    ASSERT_EQ(factory->getClassInfo2(0, &info2), kResultOk);
    EXPECT_STREQ(info2.name, "Old");
    // The older record has no flags, subcategories or SDK version, so the newer form reports zero
    // and empty strings for them.
    EXPECT_EQ(info2.classFlags, 0u);
    EXPECT_STREQ(info2.subCategories, "");
    EXPECT_STREQ(info2.sdkVersion, "");

    // A class registered 16-bit only: zeros and kResultFalse from the 8-bit getters.
    std::memset(static_cast<void*>(&info2), 0x5A, sizeof info2);
    EXPECT_EQ(factory->getClassInfo2(1, &info2), kResultFalse);
    PClassInfo2 zeros;
    EXPECT_EQ(std::memcmp(&info2, &zeros, sizeof zeros), 0);
    PClassInfo info;
    EXPECT_EQ(factory->getClassInfo(1, &info), kResultFalse);
    PClassInfoW back;
    ASSERT_EQ(factory->getClassInfoUnicode(1, &back), kResultOk);
    EXPECT_EQ(std::memcmp(&back, &wide, sizeof wide), 0);

    // createInstance matches on the 16-bit record's id, however the class was registered.
    FUnknown* obj = nullptr;
    ASSERT_EQ(factory->createInstance(FUID(2, 0, 0, 0), FUnknown::iid, reinterpret_cast<void**>(&obj)), kResultOk);
    obj->release();
}

TEST(PluginFactory, CreateInstance) {
    Factory factory;
    int created = 0;
    const PClassInfo2 a = classRecord(kClassA, "A");
    const PClassInfo2 none = classRecord(FUID(9, 9, 9, 9), "None");
    ASSERT_TRUE(factory->registerClass(&a, createWithContext, &created));
    ASSERT_TRUE(factory->registerClass(&none, createNothing));

    gDestroyed = 0;
    // A non-null start value proves that a failed call writes null instead of leaving the pointer
    // as it was.
    void* obj = reinterpret_cast<void*>(1);
    // An interface the object does not offer: the object is destroyed, null and kNoInterface.
    EXPECT_EQ(factory->createInstance(kClassA, IPluginFactory::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(created, 1);
    // The object was really created before the interface was asked for, so the failed query has to
    // destroy it again.
    EXPECT_EQ(gDestroyed, 1);

    // Success: the caller holds the only reference.
    ASSERT_EQ(factory->createInstance(kClassA, IDependent::iid, &obj), kResultOk);
    // The pointer is cast to the interface that was requested, since another base of the object
    // may lie at a different address. A result of 0 means no reference was left elsewhere.
    EXPECT_EQ(static_cast<IDependent*>(obj)->release(), 0u);
    EXPECT_EQ(gDestroyed, 2);

    obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->createInstance(FUID(5, 5, 5, 5), FUnknown::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = reinterpret_cast<void*>(1);
    // A callback that returns null gives the same answer as an unknown class id.
    EXPECT_EQ(factory->createInstance(FUID(9, 9, 9, 9), FUnknown::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);

    // Host-given pointers are checked.
    EXPECT_EQ(factory->createInstance(kClassA, FUnknown::iid, nullptr), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(nullptr, FUnknown::iid, &obj), kInvalidArgument);
    EXPECT_EQ(factory->createInstance(kClassA, nullptr, &obj), kInvalidArgument);
    // The three refused calls did not reach the callback: the count still holds the two earlier
    // creations.
    EXPECT_EQ(created, 2);
}

TEST(PluginFactory, LastReleaseClearsTheModuleFactory) {
    // Held directly rather than through the Factory helper, because the test needs the results of
    // the release calls themselves.
    auto* factory = new CPluginFactory(PFactoryInfo());
    gPluginFactory = factory;
    IPluginFactory3* face = nullptr;
    // The query adds a reference, so two releases are needed: the first leaves 1 and the second
    // destroys the factory.
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid, reinterpret_cast<void**>(&face)), kResultOk);
    EXPECT_EQ(face, factory);
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->queryInterface(IDependent::iid, &other), kNoInterface);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(face->release(), 1u);
    EXPECT_EQ(factory->release(), 0u);
    // The factory is gone by now, and its last release has cleared the module-wide pointer that
    // the test had set by hand.
    EXPECT_EQ(gPluginFactory, nullptr);
}

}  // namespace
