/*
 * Checks result codes, GUID text, task memory, per-thread initialisation and creation through a
 * registered class factory. For the last, ThingFactory makes Thing objects: gLiveThings shows
 * whether one outlives its references, and the factory's public count shows what the registration
 * holds. The factory lives on the test's stack, so it has to be revoked before the test returns.
 */
#include <atomic>

#include <gtest/gtest.h>

#include "xhplat/com.h"

using namespace xhplat;

TEST(Com, HresultValuesEqualWindows) {
    struct Case { HRESULT value; uint32_t expected; const char* name; };
    const Case cases[] = {
        {S_OK, 0, "S_OK"},
        {S_FALSE, 1, "S_FALSE"},
        {E_NOTIMPL, 0x80004001, "E_NOTIMPL"},
        {E_NOINTERFACE, 0x80004002, "E_NOINTERFACE"},
        {E_POINTER, 0x80004003, "E_POINTER"},
        {E_FAIL, 0x80004005, "E_FAIL"},
        {E_PENDING, 0x8000000A, "E_PENDING"},
        {E_OUTOFMEMORY, 0x8007000E, "E_OUTOFMEMORY"},
        {E_INVALIDARG, 0x80070057, "E_INVALIDARG"},
        {E_UNEXPECTED, 0x8000FFFF, "E_UNEXPECTED"},
        {CLASS_E_NOAGGREGATION, 0x80040110, "CLASS_E_NOAGGREGATION"},
        {CLASS_E_CLASSNOTAVAILABLE, 0x80040111, "CLASS_E_CLASSNOTAVAILABLE"},
        {REGDB_E_CLASSNOTREG, 0x80040154, "REGDB_E_CLASSNOTREG"},
        {SELFREG_E_CLASS, 0x80040201, "SELFREG_E_CLASS"},
        {HRESULT_FROM_WIN32(2), 0x80070002, "HRESULT_FROM_WIN32(2)"},
        {HRESULT_FROM_WIN32(0), 0, "HRESULT_FROM_WIN32(0)"},
    };
    // Failure codes are negative as HRESULT, so they are compared as unsigned.
    // HRESULT_FROM_WIN32(2) gives 0x80070002, while 0 has to stay 0 and not become the failure
    // 0x80070000.
    for (const auto& c : cases) EXPECT_EQ(static_cast<uint32_t>(c.value), c.expected) << c.name;
    // Success depends on the sign bit alone, so S_FALSE, which is 1, counts as success.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_PENDING));
}

TEST(Com, GuidTextRoundTrip) {
    const GUID g = ToGuid(xh::ids::kClsidPlyxDriver);
    EXPECT_EQ(GuidToString(g), "{5B3E7A11-4C21-4F0B-9A61-2D7E10C45802}");
    EXPECT_EQ(GuidToString16(IID_IClassFactory), u"{00000001-0000-0000-C000-000000000046}");
    // Lower-case digits are accepted on input, although the text written above is upper case.
    const auto parsed = ParseGuid("{5b3e7a11-4c21-4f0b-9a61-2d7e10c45802}");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(*parsed == g);
    EXPECT_TRUE(ParseGuid(u"{00000000-0000-0000-C000-000000000046}").value() == IID_IUnknown);
}

// The entry with the missing dash has one digit more at its end and so keeps the full 38
// characters: a length check alone would let it through.
TEST(Com, GuidParseRejectsMalformedText) {
    const char* bad[] = {
        "5B3E7A11-4C21-4F0B-9A61-2D7E10C45802",    // no braces
        "{5B3E7A11-4C21-4F0B-9A61-2D7E10C4580}",   // short
        "{5B3E7A11-4C21-4F0B-9A61-2D7E10C458021}", // long
        "{5B3E7A11-4C21-4F0B-9A612D7E10C458021}",  // dash missing
        "{5B3E7A1G-4C21-4F0B-9A61-2D7E10C45802}",  // not hex
        "{5B3E7A11-4C21-4F0B-9A61-2D7E10C45802 ",  // closing brace missing
        "",
    };
    for (const char* text : bad) EXPECT_FALSE(ParseGuid(text)) << text;
    // U+0660 is a decimal digit outside ASCII. The text has the right length, so only a strict
    // test for hex digits refuses it.
    EXPECT_FALSE(ParseGuid(u"{5B3E7A11-4C21-4F0B-9A61-2D7E10C4580\u0660}"));
}

TEST(Com, TaskAllocatorKeepsContentsOnRealloc) {
    auto* p = static_cast<char*>(TaskMemAlloc(4));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 4; ++i) p[i] = char('a' + i);
    // Growing from 4 to 4096 bytes is likely to move the block, so the old pointer is replaced at
    // once and the four letters are read through the new one.
    p = static_cast<char*>(TaskMemRealloc(p, 4096));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 4), "abcd");
    TaskMemFree(p);
    TaskMemFree(nullptr);
}

TEST(Com, InitialisationIsCountedPerThread) {
    EXPECT_EQ(ComInitialize(), S_OK);
    // S_FALSE means that the thread was initialised before, but the call still counts and needs
    // its own ComUninitialize. The S_OK above depends on earlier tests having balanced theirs.
    EXPECT_EQ(ComInitialize(), S_FALSE);
    ComUninitialize();
    ComUninitialize();
}

namespace {

const IID kIidTestThing = {0x7D0C1A20, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x01}};
const CLSID kClsidTestThing = {0x7D0C1A20, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x02}};

struct ITestThing : IUnknown {
    virtual int32_t XH_COMCALL Answer() = 0;
};

std::atomic<int> gLiveThings{0};

class Thing : public ITestThing {
public:
    Thing() { ++gLiveThings; }
    // Virtual because the class is not final and Release deletes through a Thing pointer.
    virtual ~Thing() { --gLiveThings; }
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == kIidTestThing) {
            *object = static_cast<ITestThing*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs_; }
    ULONG XH_COMCALL Release() override {
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    int32_t XH_COMCALL Answer() override { return 42; }

private:
    std::atomic<ULONG> refs_{1};
};

class ThingFactory : public IClassFactory {
public:
    HRESULT XH_COMCALL QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG XH_COMCALL AddRef() override { return ++refs; }
    // Only counts: the factory is a local variable of the test and must not delete itself at zero.
    ULONG XH_COMCALL Release() override { return --refs; }
    HRESULT XH_COMCALL CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* thing = new Thing;
        const HRESULT hr = thing->QueryInterface(iid, object);
        thing->Release();
        return hr;
    }
    HRESULT XH_COMCALL LockServer(BOOL) override { return S_OK; }
    std::atomic<ULONG> refs{1};
};

}  // namespace

TEST(Com, RegisteredFactoryCreatesUntilRevoked) {
    ASSERT_TRUE(SUCCEEDED(ComInitialize()));
    ThingFactory factory;
    const uint32_t cookie = RegisterClassObject(kClsidTestThing, &factory);
    ASSERT_NE(cookie, 0u);
    // One reference is the test's own, from the initial 1, and one belongs to the registration.
    EXPECT_EQ(factory.refs, 2u);

    ITestThing* thing = nullptr;
    ASSERT_EQ(CreateInstance(kClsidTestThing, nullptr, kIidTestThing, reinterpret_cast<void**>(&thing)), S_OK);
    EXPECT_EQ(thing->Answer(), 42);
    thing->Release();
    // Zero shows that the factory gave up its creation reference; otherwise the object would
    // survive this Release.
    EXPECT_EQ(gLiveThings, 0);

    // Starts as a non-null value, so that the null below proves the failed call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateInstance(kClsidTestThing, nullptr, IID_IClassFactory, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Any non-null outer object asks for aggregation, and a second factory serves as one.
    ThingFactory outer;
    EXPECT_EQ(CreateInstance(kClsidTestThing, &outer, IID_IUnknown, &object), CLASS_E_NOAGGREGATION);

    EXPECT_TRUE(RevokeClassObject(cookie));
    EXPECT_FALSE(RevokeClassObject(cookie));
    EXPECT_EQ(factory.refs, 1u);
    EXPECT_EQ(CreateInstance(kClsidTestThing, nullptr, kIidTestThing, &object), REGDB_E_CLASSNOTREG);
    // The class is no longer registered here, so E_POINTER shows that the null output is refused
    // ahead of the class lookup.
    EXPECT_EQ(CreateInstance(kClsidTestThing, nullptr, kIidTestThing, nullptr), E_POINTER);
    ComUninitialize();
}
