/*
 * Loads the test extension module twice, once through the host double and once through a handle of
 * the fixture's own, and checks what its exports deliver: the class list and records, instance
 * creation and the attribute helper. The fixture resolves the factory export and takes one factory
 * reference, which it gives back before it frees its handle. A test that queries a further
 * interface or creates an object releases what it got, so the reference counts stay balanced.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "interfaces/ipluginbase.h"
#include "testing/uncounted.h"
#include "wshost/host.h"
#include "xhplat/process.h"

using namespace Kestrafin;

namespace {

// SetUp passes this path to both loads, so the host and the fixture name the same file.
std::u16string TestModulePath() {
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + EXTBASE_TEST_MODULE;
}

using SetIntProc = bool (*)(IAttributes*, const char8*, int64);
using InstanceProc = void* (*)();

// The test module, loaded by the host double and once more by the test for its exports.
class ExtensionModule : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.LoadModule(TestModulePath(), &error)) << error;
        handle = xhplat::ModuleLoad(TestModulePath());
        ASSERT_NE(handle, nullptr);
        getFactory = reinterpret_cast<GetFactoryProc>(xhplat::ModuleSymbol(handle, kGetFactoryProcName));
        ASSERT_NE(getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE(factory, nullptr);
    }
    // This also runs when SetUp stopped at a failed assertion, hence the null checks. The factory
    // goes first because its code lives in the module: a release after the module is unloaded
    // would call into code that is gone.
    void TearDown() override {
        if (factory) factory->release();
        if (handle) xhplat::ModuleFree(handle);
    }

    xh::wshost::Host host;
    xhplat::ModuleHandle handle = nullptr;
    GetFactoryProc getFactory = nullptr;
    IPluginFactory* factory = nullptr;
};

// Refuses what it is asked, but set first notes the integer it was offered, so a test can check
// both the refusal and the value that arrived.
class RefusingAttributes : public xhtest::Uncounted<IAttributes> {
public:
    tresult XH_COMCALL set(AttrID, const FVariant& value) override {
        seen = value.getInt();
        return kResultFalse;
    }
    tresult XH_COMCALL get(AttrID, FVariant&) override { return kResultFalse; }
    tresult XH_COMCALL setBinaryData(AttrID, const void*, uint32, TBool) override { return kResultFalse; }
    tresult XH_COMCALL getBinaryData(AttrID, void*, uint32) override { return kResultFalse; }
    uint32 XH_COMCALL getBinaryDataSize(AttrID) override { return 0; }
    int64 seen = 0;
};

}  // namespace

TEST_F(ExtensionModule, HostSeesTheClassesAndLaterCallsShareOneFactory) {
    EXPECT_EQ(host.Classes().size(), 3u);
    // The host and the fixture each hold a reference to the one factory.
    const uint32 before = factory->addRef();
    factory->release();
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, factory);
    // The same add-and-release probe as above: again now holds one more reference than when before
    // was read, so the count must be one higher.
    EXPECT_EQ(factory->addRef(), before + 1);
    factory->release();
    again->release();

    PFactoryInfo info;
    EXPECT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Teskar");
    EXPECT_STREQ(info.url, "");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);

    // Each successful query adds a reference, released at the end of the pass. All four ids must
    // give the factory's own address.
    for (const FUID& iid : {IPluginFactory::iid, IPluginFactory2::iid, IPluginFactory3::iid, FUnknown::iid}) {
        void* obj = nullptr;
        ASSERT_EQ(factory->queryInterface(iid.toTUID(), &obj), kResultOk);
        EXPECT_EQ(obj, static_cast<void*>(factory));
        static_cast<FUnknown*>(obj)->release();
    }
}

TEST_F(ExtensionModule, HostContextIsAcceptedAndChangesNothing) {
    void* obj = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.toTUID(), &obj), kResultOk);
    auto* factory3 = static_cast<IPluginFactory3*>(obj);
    EXPECT_EQ(factory3->countClasses(), 3);
    EXPECT_EQ(factory3->setHostContext(host.context()), kResultOk);
    EXPECT_EQ(factory3->countClasses(), 3);
    factory3->release();
}

TEST_F(ExtensionModule, ClassRecordsInOrderAndIndicesOutsideRefused) {
    void* obj = nullptr;
    ASSERT_EQ(factory->queryInterface(IPluginFactory3::iid.toTUID(), &obj), kResultOk);
    auto* f = static_cast<IPluginFactory3*>(obj);

    // The order is that of the entry table in the test module; index i must give the i-th entry in
    // all three record forms.
    const char* names[] = {"Ext Probe A", "Ext Probe B", "Ext Probe C"};
    for (int32 i = 0; i < 3; ++i) {
        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        ASSERT_EQ(f->getClassInfo(i, &info), kResultOk);
        ASSERT_EQ(f->getClassInfo2(i, &info2), kResultOk);
        ASSERT_EQ(f->getClassInfoUnicode(i, &infoW), kResultOk);
        EXPECT_STREQ(info.name, names[i]);
        EXPECT_STREQ(info2.vendor, "Teskar");
        // The names are plain ASCII, so widening them char by char gives the UTF-16 text to
        // compare with.
        EXPECT_EQ(std::u16string(infoW.name), std::u16string(names[i], names[i] + std::strlen(names[i])));
    }
    // With three classes the valid indices are 0 to 2; these are the nearest values outside on
    // either side.
    for (int32 index : {-1, 3}) {
        PClassInfo info;
        PClassInfo2 info2;
        PClassInfoW infoW;
        EXPECT_EQ(f->getClassInfo(index, &info), kInvalidArgument) << index;
        EXPECT_EQ(f->getClassInfo2(index, &info2), kInvalidArgument) << index;
        EXPECT_EQ(f->getClassInfoUnicode(index, &infoW), kInvalidArgument) << index;
    }
    // Index 0 is valid, so here it is the null record pointer that gets refused.
    EXPECT_EQ(f->getClassInfo(0, nullptr), kInvalidArgument);
    EXPECT_EQ(f->getClassInfo2(0, nullptr), kInvalidArgument);
    EXPECT_EQ(f->getClassInfoUnicode(0, nullptr), kInvalidArgument);
    f->release();
}

TEST_F(ExtensionModule, CreateInstanceAnswersTheInterfaceOrNothing) {
    // This is the id of "Ext Probe B"; the unknown one differs from it in the first word only.
    const FUID known(0x5E7B0002, 0x11112222, 0x33334444, 0x55556666);
    const FUID unknown(0x5E7B0009, 0x11112222, 0x33334444, 0x55556666);
    void* obj = nullptr;
    // A probe starts with one reference, the query for IPluginBase makes it two, and the factory's
    // own release leaves one for the caller.
    ASSERT_EQ(factory->createInstance(known, IPluginBase::iid, &obj), kResultOk);
    ASSERT_NE(obj, nullptr);
    // The creation reference was dropped: ours is the only one.
    EXPECT_EQ(static_cast<IPluginBase*>(obj)->release(), 0u);

    // A non-null value goes in, so the null found afterwards proves that the failed call cleared
    // the pointer.
    obj = &obj;
    EXPECT_EQ(factory->createInstance(unknown, IPluginBase::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    obj = &obj;
    // The class exists, but a probe answers only FUnknown and IPluginBase, so the query fails
    // after the class was found.
    EXPECT_EQ(factory->createInstance(known, IPluginFactory::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
}

TEST_F(ExtensionModule, IntegerAttributeLandsInTheHostStore) {
    auto setInt = reinterpret_cast<SetIntProc>(xhplat::ModuleSymbol(handle, "ExtBaseTestSetIntAttribute"));
    ASSERT_NE(setInt, nullptr);
    host.OpenProject(u"Song");
    IAttributes* store = host.projectAttributes();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(setInt(store, "WindowState-Size", 8));
    FVariant value;
    ASSERT_EQ(store->get("WindowState-Size", value), kResultOk);
    EXPECT_EQ(value.getType(), FVariant::kInteger);
    EXPECT_EQ(value.getInt(), 8);

    RefusingAttributes refusing;
    // The value needs more than 32 bits: cut to 32 it would arrive as 0, which the check on seen
    // would show.
    EXPECT_FALSE(setInt(&refusing, "WindowState-Size", int64(1) << 40));
    EXPECT_EQ(refusing.seen, int64(1) << 40);
}

#ifdef _WIN32
TEST_F(ExtensionModule, EntryKeepsTheModuleInstance) {
    auto instance = reinterpret_cast<InstanceProc>(xhplat::ModuleSymbol(handle, "ExtBaseTestInstance"));
    ASSERT_NE(instance, nullptr);
    // Under Windows the instance passed to a module's entry point is its module handle, and
    // loading a loaded module again gives the same handle, so the two can be compared.
    EXPECT_EQ(instance(), handle);
}
#endif
