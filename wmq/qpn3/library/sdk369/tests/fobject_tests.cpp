/*
 * Pins down how ids and reference-counted objects behave. The id tests compare byte layout, text
 * forms and parsing against one known id. The object tests use small FObject subclasses that
 * report their destruction, the update messages they get and the interfaces they answer. The
 * update handler is global to FObject, so the test that installs one must also take it out again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/source/fobject.h"
#include "testing/uncounted.h"

using namespace Kestrafin;

namespace {

// The sixteen bytes in memory order, so that layout can be checked apart from the four-value view.
std::vector<uint8> bytesOf(const FUID& id) {
    const auto* p = reinterpret_cast<const uint8*>(id.toTUID());
    return std::vector<uint8>(p, p + 16);
}

const FUID kGolden(0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF);

TEST(FUID, FourValuesGiveGuidBytesAndReadBack) {
    // The GUID layout stores 0x01234567 as 67 45 23 01. The second value is split into 0x89AB and
    // 0xCDEF, each with its low byte first, giving AB 89 EF CD. The last two values are stored
    // high byte first.
    EXPECT_EQ(bytesOf(kGolden), (std::vector<uint8>{0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 0x01, 0x23, 0x45,
                                                      0x67, 0x89, 0xAB, 0xCD, 0xEF}));
    uint32 l[4];
    kGolden.toLongs(l[0], l[1], l[2], l[3]);
    EXPECT_EQ(l[0], 0x01234567u);
    EXPECT_EQ(l[1], 0x89ABCDEFu);
    EXPECT_EQ(l[2], 0x01234567u);
    EXPECT_EQ(l[3], 0x89ABCDEFu);
}

TEST(FUID, GuidValueAndComIUnknownId) {
    // The second and third fields, 0x89AB and 0xCDEF, together form the second of the four values,
    // so both constructors must give the same id.
    const xh::ids::GuidValue g = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    EXPECT_EQ(FUID(g), kGolden);
    EXPECT_EQ(bytesOf(FUnknown::iid),
              (std::vector<uint8>{0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}));
}

TEST(FUID, TextFormsRoundTrip) {
    // 32 digits and the terminator.
    char text[33];
    kGolden.toString(text);
    EXPECT_STREQ(text, "0123456789ABCDEF0123456789ABCDEF");
    FUID back;
    ASSERT_TRUE(back.fromString(text));
    EXPECT_EQ(back, kGolden);

    // 32 digits, four hyphens, two braces and the terminator make 39.
    char reg[39];
    kGolden.toRegistryString(reg);
    EXPECT_STREQ(reg, "{01234567-89AB-CDEF-0123-456789ABCDEF}");
    FUID fromReg;
    ASSERT_TRUE(fromReg.fromRegistryString(reg));
    EXPECT_EQ(fromReg, kGolden);

    // An arbitrary id survives both forms too.
    FUID any(0xDEADBEEF, 0x00010203, 0xA0B0C0D0, 0x0000FFFF);
    any.toString(text);
    ASSERT_TRUE(back.fromString(text));
    EXPECT_EQ(back, any);
    any.toRegistryString(reg);
    ASSERT_TRUE(fromReg.fromRegistryString(reg));
    EXPECT_EQ(fromReg, any);
}

// Text of the wrong length is refused and leaves the id as it was. The content of the digits is
// checked far less strictly, as the last case shows.
TEST(FUID, FromStringAcceptsOnlyExactlyThirtyTwoCharacters) {
    FUID id(1, 2, 3, 4);
    const FUID before = id;
    // No characters, 31 and 33: the empty text and one to each side of the accepted length.
    for (const char* bad : {"", "0123456789ABCDEF0123456789ABCDE", "0123456789ABCDEF0123456789ABCDEF0"}) {
        EXPECT_FALSE(id.fromString(bad)) << bad;
        EXPECT_EQ(id, before);
    }
    EXPECT_FALSE(id.fromString(nullptr));
    // The closing brace is missing, which makes the text one character short.
    EXPECT_FALSE(id.fromRegistryString("{01234567-89AB-CDEF-0123-456789ABCDEF"));
    EXPECT_EQ(id, before);

    ASSERT_TRUE(id.fromString("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(id, kGolden);
    // A group without leading hex digits reads as 0; one that starts with digits reads them.
    ASSERT_TRUE(id.fromString("12xxxxxxZZZZ00010203040506070809"));
    EXPECT_EQ(id.getLong1(), 0x12u);
    // The second value comes from two groups of four: "ZZZZ" reads as 0 and "0001" as 1, together
    // 0x00000001.
    EXPECT_EQ(id.getLong2(), 0x00000001u);
}

TEST(FUID, ValidityAndNewGuid) {
    FUID id;
    EXPECT_FALSE(id.isValid());
    // One non-zero byte at any position makes an id valid, so each of the sixteen is tried alone.
    for (int i = 0; i < 16; ++i) {
        char raw[16] = {};
        raw[i] = 1;
        EXPECT_TRUE(FUID::fromTUID(raw).isValid()) << i;
    }
    FUID a, b;
    ASSERT_TRUE(a.newGuid());
    ASSERT_TRUE(b.newGuid());
    EXPECT_TRUE(a.isValid());
    EXPECT_NE(a, b);
    EXPECT_TRUE(FObject::iid.isValid());
}

TEST(FUID, PrintStyles) {
    char text[128];
    kGolden.print(text, FUID::kINLINE_UID);
    EXPECT_STREQ(text, "INLINE_UID (0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF)");
    kGolden.print(text, FUID::kFUID);
    EXPECT_STREQ(text, "FUID (0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF)");
    // A style that is neither of the two above falls back to the DECLARE_CLASS_IID form.
    kGolden.print(text, 7);
    EXPECT_STREQ(text, "DECLARE_CLASS_IID (Interface, 0x01234567, 0x89ABCDEF, 0x01234567, 0x89ABCDEF)");
}

// Records what its destructor sees and what the update handler would get.
class Probe : public FObject {
public:
    explicit Probe(int* destroyed = nullptr, int32* countInDestructor = nullptr)
        : destroyed(destroyed), countInDestructor(countInDestructor) {}
    ~Probe() override {
        // Read through a pointer to the test's variable, since the object itself cannot be asked
        // once release has returned.
        if (countInDestructor) *countInDestructor = getRefCount();
        // A pair made by the destructor itself must not delete the object again.
        addRef();
        // The count stands at kDestructionRefCount by now, not at 0, so this release does not
        // bring it to zero and start a second deletion.
        release();
        if (destroyed) ++*destroyed;
    }
    void updateDone(int32 msg) override { doneMessages.push_back(msg); }
    std::vector<int32> doneMessages;

private:
    int* destroyed;
    int32* countInDestructor;
};

// Adds nothing but the class-name methods, which gives the name tests a derived class to set
// against FObject.
class CPluginView : public FObject {
public:
    KESTRAFIN_OBJ_METHODS(CPluginView, FObject)
};

// Release returns the remaining count, and only the call that returns 0 destroys the object. The
// destroyed counter goes up exactly once per object, even though Probe's destructor makes an
// addRef and release pair of its own.
TEST(FObject, ReleaseCountsDownAndMarksDestruction) {
    int destroyed = 0;
    int32 seen = 0;
    auto* fresh = new Probe(&destroyed, &seen);
    EXPECT_EQ(fresh->release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(seen, kDestructionRefCount);

    auto* kept = new Probe(&destroyed);
    EXPECT_EQ(kept->addRef(), 2u);
    EXPECT_EQ(kept->release(), 1u);
    EXPECT_EQ(destroyed, 1);
    kept->release();
    EXPECT_EQ(destroyed, 2);
}

// All three ids lead to the same IDependent address, and each success adds a reference that the
// loop gives back.
TEST(FObject, QueryInterfaceAnswersItsThreeIds) {
    IPtr<Probe> object = owned(new Probe);
    for (const FUID* id : std::vector<const FUID*>{&FUnknown::iid, &IDependent::iid, &FObject::iid}) {
        void* out = nullptr;
        EXPECT_EQ(object->queryInterface(*id, &out), kResultOk);
        EXPECT_EQ(out, static_cast<IDependent*>(object.get()));
        EXPECT_EQ(object->getRefCount(), 2);
        object->release();
    }
    // Points at itself so that it is not null beforehand; a refused query must set it to null.
    void* out = &out;
    EXPECT_EQ(object->queryInterface(FUID(9, 9, 9, 9), &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(object->getRefCount(), 1);

    EXPECT_TRUE(object->isEqualInstance(object.get()));
    IPtr<Probe> other = owned(new Probe);
    EXPECT_FALSE(object->isEqualInstance(other.get()));
}

// An interface that FObject does not know, with an id of its own.
class IAnswer : public FUnknown {
public:
    virtual int32 XH_COMCALL answer() = 0;
    static inline const FUID iid{0x11111111, 0x22222222, 0x33333333, 0x44444444};
};

// A class that answers an interface of its own before the base, as products do.
class Answering : public FObject, public IAnswer {
public:
    tresult XH_COMCALL queryInterface(const TUID iid, void** obj) override {
        // Returns from here when the id is IAnswer's; any other id goes on to the base.
        KESTRAFIN_QUERY_INTERFACE(iid, obj, IAnswer)
        return FObject::queryInterface(iid, obj);
    }
    // Both bases declare addRef and release. Sending them to FObject keeps a single count,
    // whichever interface pointer is used.
    KESTRAFIN_REFCOUNT_METHODS(FObject)
    int32 XH_COMCALL answer() override { return 42; }
};

TEST(FObject, QueryInterfaceRefusesNullArguments) {
    IPtr<Probe> probe = owned(new Probe);
    IPtr<Answering> answering = owned(new Answering);
    // Answering inherits FUnknown along two paths, so the cast has to name FObject first to be
    // unambiguous.
    for (FUnknown* object : {static_cast<FUnknown*>(static_cast<FObject*>(probe.get())),
                             static_cast<FUnknown*>(static_cast<FObject*>(answering.get()))}) {
        void* out = &out;
        EXPECT_EQ(object->queryInterface(nullptr, &out), kInvalidArgument);
        EXPECT_EQ(out, &out);  // untouched
        EXPECT_EQ(object->queryInterface(FUnknown::iid, nullptr), kInvalidArgument);
        // Probe does not know this id, yet it answers kInvalidArgument and not kNoInterface, so
        // the null check comes before the lookup.
        EXPECT_EQ(object->queryInterface(IAnswer::iid, nullptr), kInvalidArgument);
    }
    EXPECT_EQ(probe->getRefCount(), 1);
    EXPECT_EQ(answering->getRefCount(), 1);
}

// The table pairs each object with a name and whether base classes count. A derived object matches
// its base's name only when they do, a base object never matches the derived name, and a null name
// matches nothing.
TEST(FObject, ClassNames) {
    IPtr<FObject> base = owned(new FObject);
    IPtr<CPluginView> view = owned(new CPluginView);
    struct Case {
        FObject* object;
        const char* name;
        bool askBase;
        bool expected;
    } cases[] = {
        {base, "FObject", false, true},   {base, nullptr, true, false},     {base, "CPluginView", true, false},
        {view, "CPluginView", false, true}, {view, "FObject", false, false}, {view, "FObject", true, true},
        {view, nullptr, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->isTypeOf(c.name, c.askBase), c.expected) << c.object->isA() << " " << (c.name ? c.name : "null");
    EXPECT_STREQ(view->isA(), "CPluginView");
    EXPECT_TRUE(view->isA("CPluginView"));
    EXPECT_FALSE(view->isA("FObject"));
    EXPECT_EQ(FCast<CPluginView>(static_cast<FUnknown*>(static_cast<FObject*>(view))), view.get());
    // The object is a plain FObject, so the cast gives null.
    EXPECT_EQ(FCast<CPluginView>(static_cast<FUnknown*>(base.get())), nullptr);
    // FCast leaves no reference behind, so its result must not be released.
    EXPECT_EQ(view->getRefCount(), 1);
}

// Answers kResultOk to everything and notes the calls in order. It is not reference counted, so it
// can live on the test's stack.
class RecordingHandler : public xhtest::Uncounted<IUpdateHandler> {
public:
    tresult XH_COMCALL addDependent(FUnknown* o, IDependent* d) override { return note("add", o, d); }
    tresult XH_COMCALL removeDependent(FUnknown* o, IDependent* d) override { return note("remove", o, d); }
    // The message number becomes part of the entry, so message 1 reads "trigger1".
    tresult XH_COMCALL triggerUpdates(FUnknown* o, int32 m) override { return note("trigger" + std::to_string(m), o); }
    tresult XH_COMCALL deferUpdates(FUnknown* o, int32 m) override { return note("defer" + std::to_string(m), o); }
    std::vector<std::string> calls;
    FUnknown* lastObject = nullptr;

private:
    tresult note(std::string what, FUnknown* o, IDependent* = nullptr) {
        calls.push_back(what);
        lastObject = o;
        return kResultOk;
    }
};

// Without a handler, changed and deferUpdate both end at once in the object's own updateDone. With
// one, the calls are only passed on to it, and since this handler does nothing further, updateDone
// stays at two messages.
TEST(FObject, DependencyOperationsUseTheUpdateHandlerWhenItExists) {
    IPtr<Probe> object = owned(new Probe);
    IPtr<Probe> dependent = owned(new Probe);

    ASSERT_EQ(FObject::getUpdateHandler(), nullptr);
    // With no handler installed this has nowhere to register, and the dependent gets no message.
    object->addDependent(dependent);
    object->changed(7);
    object->deferUpdate(8);
    EXPECT_EQ(object->doneMessages, (std::vector<int32>{7, 8}));

    RecordingHandler handler;
    FObject::setUpdateHandler(&handler);
    object->addDependent(dependent);
    // Called without an argument, changed sends message 1.
    object->changed();
    object->deferUpdate(5);
    object->removeDependent(dependent);
    // The handler is a local variable, so the global pointer has to be cleared before the test
    // ends.
    FObject::setUpdateHandler(nullptr);
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"add", "trigger1", "defer5", "remove"}));
    EXPECT_EQ(handler.lastObject, static_cast<FUnknown*>(object.get()));
    EXPECT_EQ(object->doneMessages.size(), 2u);
}

// Four threads make 20000 pairs each. If the count were not atomic, lost updates would leave it
// off 1. The test's own reference keeps it from reaching zero in between.
TEST(FObject, ReferenceCountIsSafeAcrossThreads) {
    auto* object = new FObject;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([object] {
            for (int i = 0; i < 20000; ++i) {
                object->addRef();
                object->release();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(object->getRefCount(), 1);
    object->release();
}

TEST(IPtr, HoldsOneReferenceAndFUnknownPtrQueries) {
    auto* object = new FObject;
    {
        // Building an IPtr from a plain pointer adds a reference, unlike owned, which takes over
        // the existing one.
        IPtr<FObject> a(object);
        EXPECT_EQ(object->getRefCount(), 2);
        IPtr<FObject> b = a;
        EXPECT_EQ(object->getRefCount(), 3);
        FUnknownPtr<IDependent> asDependent(static_cast<FUnknown*>(object));
        EXPECT_TRUE(asDependent);
        EXPECT_EQ(object->getRefCount(), 4);
        // A failed query leaves the pointer empty and the count unchanged.
        FUnknownPtr<IUpdateHandler> missing(static_cast<FUnknown*>(object));
        EXPECT_FALSE(missing);
    }
    // The two IPtrs and the successful query have each given back their reference at the end of
    // the block.
    EXPECT_EQ(object->getRefCount(), 1);
    IPtr<FObject> none;
    EXPECT_FALSE(none);
    object->release();
}

}  // namespace
