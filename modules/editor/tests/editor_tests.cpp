// The editor base on the spy editor: device writes, shown values, unmapped addresses,
// channels and the component.
#include <memory>

#include "dsp/zeffect.h"
#include "module_test_support.h"
#include "xhclient/elements.h"
#include "xhmodules/module_observers.h"

namespace module_test {
namespace {

using xh::client::FxRevTime;

TEST_F(ModuleTest, WritesGoToTheChannelShownAndAreShown) {
    SpyEditor editor;
    // Without a memory API nothing is written, and the framework keeps its value.
    const float before = Plain(&editor, kSpyLevel);
    editor.writeDeviceValue(FxRevTime, 30);
    EXPECT_EQ(Plain(&editor, kSpyLevel), before);
    EXPECT_EQ(editor.component(), nullptr);

    editor.setMemoryApi(memory.p);
    ASSERT_NE(editor.component(), nullptr);
    editor.setChannel(3);
    editor.setChannel(2);
    EXPECT_EQ(editor.channelShown(), 2);
    EXPECT_EQ(editor.previousChannel(), 3);
    EXPECT_EQ(editor.storage()->getChannel(), 2);
    EXPECT_EQ(editor.component()->getChannel(), 2);
    hwlink_test::ClearLog(memory.p);
    editor.writeDeviceValue(FxRevTime, 30);
    editor.writeDeviceValue(-1, 40);
    EXPECT_EQ(Writes(memory.p), std::vector<std::string>{"SetValue " + std::to_string(FxRevTime) + " 2 30 0 1"});
    EXPECT_FLOAT_EQ(Plain(&editor, kSpyLevel), 30.0f);
    // Address -1 is not shown either.
    EXPECT_TRUE(editor.unmapped.isEmpty()) << editor.unmapped.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ModuleTest, UnmappedAddressReachesItsHookAndChangesNoParameter) {
    SpyEditor editor;
    const float level = editor.effect()->GetParameter(kSpyLevel);
    const float trim = editor.effect()->GetParameter(kSpyTrim);
    editor.onDeviceValue(xh::client::FxRevDiff, 9);
    EXPECT_EQ(editor.unmapped, QStringList{QStringLiteral("%1=9").arg(xh::client::FxRevDiff)});
    EXPECT_EQ(editor.effect()->GetParameter(kSpyLevel), level);
    EXPECT_EQ(editor.effect()->GetParameter(kSpyTrim), trim);
}

TEST_F(ModuleTest, ObserversPassCallsOnUntilTheirEditorIsGone) {
    SpyEditor editor;
    Kestrafin::Module::MemObserver values(&editor);
    Kestrafin::Module::MeterObserver meters(&editor);
    void* out = &editor;
    EXPECT_EQ(values.QueryInterface(IID_IUnknown, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(meters.QueryInterface(xh::client::kIID_IMeterObserver, &out), E_FAIL);
    EXPECT_EQ(values.AddRef(), 0u);
    EXPECT_EQ(values.Release(), 0u);

    EXPECT_EQ(values.Notify(FxRevTime, 0, 50, nullptr), S_OK);
    EXPECT_FLOAT_EQ(Plain(&editor, kSpyLevel), 50.0f);
    const uint32_t frame[2] = {1, 2};
    EXPECT_EQ(meters.Notify(frame, 2), S_OK);

    values.setTarget(nullptr);
    meters.setTarget(nullptr);
    EXPECT_EQ(values.Notify(FxRevTime, 0, 60, nullptr), E_FAIL);
    EXPECT_EQ(meters.Notify(frame, 2), E_FAIL);
    EXPECT_FLOAT_EQ(Plain(&editor, kSpyLevel), 50.0f);
}

TEST_F(ModuleTest, ModelServiceOnlyFromAnObjectThatOffersIt) {
    xh::client::IModelService* service = reinterpret_cast<xh::client::IModelService*>(&memory);
    EXPECT_EQ(Kestrafin::Module::getModelService(memory.p, &service), S_OK);
    ASSERT_NE(service, nullptr);
    service->Release();

    SpyEditor editor;
    Kestrafin::Module::MemObserver plain(&editor);
    service = reinterpret_cast<xh::client::IModelService*>(&memory);
    EXPECT_EQ(Kestrafin::Module::getModelService(&plain, &service), E_FAIL);
    EXPECT_EQ(service, nullptr);
}

}  // namespace
}  // namespace module_test
