// The nine interface-model plug-in modules loaded by the workstation-host double with the
// service double: class ids, kinds, parameter lists and meters of every build.
#include <string>
#include <vector>

#include "link_test_support.h"
#include "misc/zassert.h"
#include "qpn3host/editorsession.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"
#include "qpn3host/runloop.h"
#include "xh/link_ids.h"

using namespace hwlink_test;
using namespace Kestrafin;
using Kestrafin::Qpn::IComponent;
using Kestrafin::Qpn::IEditController;

namespace {

// One module and what the tests expect of it. The row picks the class ids, while the kind is the
// number the processor itself reports, and the two differ: row 0 has kind 2. Parameters do not
// include the meters, so a strip with 22 and 3 lists 25 entries in its controller.
struct Build {
    const char16_t* file;
    int row;  // of the effect class-id table
    int32 kind;
    int32 parameters;
    int32 meters;
    int32 width, height;  // of the editor
};

#ifdef _WIN32
// The empty u"" in front and the u suffix literal make the joined string char16_t, although the
// name is passed as a plain literal.
#define XH_MODULE(name) u"" name u".dll"
#else
#define XH_MODULE(name) u"" name u".so"
#endif

// Tests also choose by these numbers: row 3 is run with one channel, the others with two, and
// kinds from 5 up have their meter values compared. A new or moved entry has to keep its row in
// step with the class-id table.
const Build kBuilds[] = {
    {XH_MODULE("XH-LN4-SORVO_HALL"), 0, 2, 12, 0, 530, 450},     {XH_MODULE("XH-LN4-SORVO_ROOM"), 1, 3, 12, 0, 530, 450},
    {XH_MODULE("XH-LN4-SORVO_PLATE"), 2, 4, 12, 0, 530, 450},    {XH_MODULE("XH-LN4-ChStrip_m"), 3, 0, 22, 3, 560, 315},
    {XH_MODULE("XH-LN4-ChStrip_s"), 4, 1, 22, 3, 560, 315},      {XH_MODULE("XH-LN4-Tubeline_CLEAN"), 5, 5, 12, 4, 691, 250},
    {XH_MODULE("XH-LN4-Tubeline_CRUNCH"), 6, 6, 8, 4, 691, 190}, {XH_MODULE("XH-LN4-Tubeline_LEAD"), 7, 7, 9, 4, 691, 190},
    {XH_MODULE("XHLN4-Tubeline_DRIVE"), 8, 8, 9, 4, 691, 190},
};

#undef XH_MODULE

// Gives a null pointer for a null object or a refused interface. On success queryInterface has
// already counted a reference, so the IPtr takes it over without adding another.
template <class T>
IPtr<T> Query(FUnknown* object) {
    void* out = nullptr;
    if (!object || object->queryInterface(T::iid, &out) != kResultOk) return nullptr;
    return IPtr<T>(static_cast<T*>(out), false);
}

// Runs once for each entry of kBuilds. The host member loads the service double when the fixture
// is constructed, so the extension is there before SetUp loads the build's own module. A failed
// ASSERT in SetUp keeps the test body from running with a null factory.
class LinkedModule : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(host.host().LoadModule(BesideTests(GetParam().file), &error)) << error;
        factory = host.host().FactoryOf(Uid(xh::ids::link::kClsidLinkedProcessors[GetParam().row]));
        ASSERT_NE(factory, nullptr);
    }
    static std::string Uid(const xh::ids::GuidValue& id) {
        // Room for 32 hex digits, two for each of the id's 16 bytes, and the terminating zero.
        char8 text[33];
        FUID(id).toString(text);
        return text;
    }
    FUID processorClass() const { return FUID(xh::ids::link::kClsidLinkedProcessors[GetParam().row]); }

    LinkHost host;
    IPluginFactory* factory = nullptr;
};

TEST_P(LinkedModule, KindParametersAndMetersOfTheBuild) {
    const Build& b = GetParam();
    // The inner block below ends the plug-in instance and the interfaces queried from it before
    // the test drops its own reference to the handler.
    auto* handler = new qpn3host::RecordingComponentHandler;
    {
        qpn3host::PluginInstance plugin(factory, processorClass(), host.context(), handler);
        ASSERT_TRUE(plugin.isValid());
        TUID controllerClass = {};
        ASSERT_EQ(plugin.getComponent()->getControllerClassId(controllerClass), kResultOk);
        EXPECT_EQ(FUID::fromTUID(controllerClass), FUID(xh::ids::link::LinkedControllerClassId(b.row)));

        IPtr<Link::ITeskarPlugin> link = Query<Link::ITeskarPlugin>(plugin.getComponent());
        ASSERT_TRUE(link);
        EXPECT_EQ(link->getPluginKind(), b.kind);
        EXPECT_EQ(link->getLinkVersion(), 1);
        // The test gives the handler to the plug-in instance and never to the processor, so
        // finding it here shows that the two halves are linked.
        EXPECT_EQ(link->getControllerHandler(), static_cast<Qpn::IComponentHandler*>(handler));
        IPtr<Link::IExternalEffectUsingHVL> hvl = Query<Link::IExternalEffectUsingHVL>(plugin.getController());
        ASSERT_TRUE(hvl);
        float version = 0.0f;
        EXPECT_EQ(hvl->getHvlVersion(&version), kResultOk);
        EXPECT_EQ(version, 1.0f);

        IEditController* controller = plugin.getController();
        ASSERT_EQ(controller->getParameterCount(), b.parameters + b.meters);
        // Meters come after the parameters by index but have an id range of their own: in a strip,
        // index 22 has id 0x10000000 and index 24 has 0x10000002. They are read-only and stand at
        // 0 until a frame arrives.
        for (int32 m = 0; m < b.meters; ++m) {
            Qpn::ParameterInfo info{};
            ASSERT_EQ(controller->getParameterInfo(b.parameters + m, &info), kResultOk);
            EXPECT_EQ(info.id, 0x10000000u + uint32(m));
            EXPECT_EQ(info.flags, Qpn::ParameterInfo::kIsReadOnly);
            EXPECT_EQ(controller->getParamNormalized(info.id), 0.0);
        }
        // The build's own editor opens through the controller's view, with no framework
        // assertion (one would end the test program); any other view name gives nothing.
        EXPECT_EQ(controller->createView("Editor"), nullptr);
        {
            wmq::SetAssertModeSetting(wmq::kAssertModeExit);
            qpn3host::HostRunLoop loop;
            qpn3host::EditorSession session(controller, &loop);
            std::string error;
            ASSERT_TRUE(session.open(error)) << error;
            EXPECT_EQ(session.size().getWidth(), b.width);
            EXPECT_EQ(session.size().getHeight(), b.height);
            // An attach tells the open editor every parameter and the device change of the
            // morph name (20000), which only the strip editor takes.
            MemoryRef device = NewMemory();
            ASSERT_EQ(link->attachDeviceMemory(device.p, 1, 0), kResultOk);
            // The editor gets its idle time while the device is still attached, so that it works
            // through the changes of the attach before the detach follows.
            session.idle(100);
            ASSERT_EQ(link->attachDeviceMemory(nullptr, 0, 0), kResultOk);
            session.close();
            wmq::SetAssertModeSetting(nullptr);
        }

        // The device's meters: an amp reads input and output levels at 32, 34, 36 and 38
        // (1732 is its floor, 8191 full scale); the reverb has none to send.
        MemoryRef memory = NewMemory();
        ASSERT_EQ(link->attachDeviceMemory(memory.p, 0, 0), kResultOk);
        ASSERT_EQ(plugin.startProcessing(Qpn::kSample32, 512, 48000.0), kResultOk);
        // Thirty-nine entries make index 38, the last level an amp reads, the final one. Indexes
        // 36 and 38 stay 0.
        std::vector<uint32_t> frame(39, 0);
        frame[32] = 1732;
        frame[34] = 8191;
        InjectMeters(memory.p, frame);
        // Only row 3, the mono strip, gets one channel in and out.
        qpn3host::ProcessBlock block(Qpn::kSample32, b.row == 3 ? 1 : 2, b.row == 3 ? 1 : 2, 512);
        ASSERT_EQ(plugin.getProcessor()->process(&block.prepare(512)), kResultOk);
        Qpn::ParameterChanges* out = block.outputChanges();
        // One queue is expected for each meter of the build: 3 for a strip, 4 for an amp and none
        // for a reverb, although the same frame was injected for all.
        ASSERT_EQ(out->getParameterCount(), b.meters);
        if (b.kind >= 5) {
            const double expected[2] = {0.0, 1.0};
            // Only the two input levels set above are compared: 1732 at index 32 must come out as
            // 0.0 and 8191 at index 34 as 1.0. The value starts at -1, which neither expected
            // result can match by accident.
            for (int32 m = 0; m < 2; ++m) {
                Qpn::IParamValueQueue* queue = out->getParameterData(m);
                int32 offset = 0;
                double value = -1;
                ASSERT_EQ(queue->getPoint(0, &offset, &value), kResultOk);
                EXPECT_EQ(queue->getParameterId(), 0x10000000u + uint32(m));
                EXPECT_EQ(offset, -2912);
                EXPECT_DOUBLE_EQ(value, expected[m]);
            }
        }
        plugin.stopProcessing();
        // The memory was declared after the plug-in and is destroyed before it, so the processor
        // is detached first.
        link->attachDeviceMemory(nullptr, 0, 0);
    }
    handler->release();
}

// Test names may hold only letters, digits and underscores, so hyphens are replaced and the
// extension is cut at the dot: "XH-LN4-ChStrip_m.so" becomes "XH_LN4_ChStrip_m".
INSTANTIATE_TEST_SUITE_P(Builds, LinkedModule, ::testing::ValuesIn(kBuilds), [](const auto& info) {
    std::string name;
    for (const char16_t* c = info.param.file; *c && *c != u'.'; ++c)
        name += (*c == u'-' ? '_' : char(*c));
    return name;
});

// Without the extension, or with one whose service makes no device memory, no build starts.
TEST(LinkedModuleHost, WithoutTheExtensionOrItsMemoryNoBuildStarts) {
    for (const bool service : {false, true}) {
        for (const Build& build : kBuilds) {
            SCOPED_TRACE(std::to_string(build.row) + (service ? " extension without memory" : " no extension"));
            // A new host for each build, so no module or service state carries over. Without the
            // service, LinkHost returns before it sets hooks, and the last argument then has no
            // effect.
            LinkHost host(service, false, false, true);
            std::string error;
            ASSERT_TRUE(host.host().LoadModule(BesideTests(build.file), &error)) << error;
            const FUID processorClass(xh::ids::link::kClsidLinkedProcessors[build.row]);
            IPluginFactory* factory = host.host().FactoryOf([&] {
                char8 text[33];
                processorClass.toString(text);
                return std::string(text);
            }());
            ASSERT_NE(factory, nullptr);
            FUnknown* object = nullptr;
            // The component is created straight from the factory, so that the test makes the
            // initialize call itself and sees its result.
            ASSERT_EQ(factory->createInstance(processorClass.toTUID(), IComponent::iid, reinterpret_cast<void**>(&object)),
                      kResultOk);
            auto* component = static_cast<IComponent*>(object);
            EXPECT_EQ(component->initialize(host.context()), kResultFalse);
            // A component that refused to start still answers for its link interface, but reports
            // kind -1 and refuses even a detach, which a started one accepts with kResultOk.
            IPtr<Link::ITeskarPlugin> link = Query<Link::ITeskarPlugin>(component);
            ASSERT_TRUE(link);
            EXPECT_EQ(link->getPluginKind(), -1);
            EXPECT_EQ(link->attachDeviceMemory(nullptr, 0, 0), kResultFalse);
            // This drops the reference from createInstance. The link still holds its own until the
            // end of the round, where it goes before the host it was declared after.
            component->release();
        }
    }
}

}  // namespace
