// The wrapper: its effect face, the editor face's objects and messages, GUI edits with and
// without a device element, bitmaps from the text table, and replacing effect and editor.
#include <cstring>
#include <memory>
#include <string>

#include "dsp/zeffect.h"
#include "dsp/zliveobjects.h"
#include "dsp/zresult.h"
#include "support.h"
#include "xh/art/art.h"
#include "xhmodules/zfervbitmapimp.h"
#include "xhmodules/zfervmatrixmenuimp.h"
#include "xhmodules/zfervtexteditimp.h"

namespace backend_test {
namespace {

using Kestrafin::Module::ZFervHost;
using Kestrafin::Module::ZFervMatrixMenuImp;
using Kestrafin::Module::ZFervTextEditImp;

// Stands in for the editor widget where no device is needed. It keeps the writes in order, so an
// empty list proves that the wrapper sent none.
struct RecordingHost : ZFervHost {
    void writeDeviceValue(int address, int value) override { writes.push_back({address, value}); }
    std::vector<std::pair<int, int>> writes;
};

// The log line the fake memory keeps for one writeDeviceValue, with its fixed arguments filled in:
// element 5 and value 64 give "SetValue 5 0 64 0 1".
std::string SetValueLine(int element, int value) {
    return "SetValue " + std::to_string(element) + " 0 " + std::to_string(value) + " 0 1";
}

class Wrapper : public BackendTest {
protected:
    // The base comes first, so assertions and warnings from building the widget already count. The
    // log is cleared last, so that DeviceWrites shows only what the test itself caused.
    void SetUp() override {
        BackendTest::SetUp();
        ASSERT_TRUE(memory);
        widget = std::make_unique<EditorWidget>(memory.p);
        hwlink_test::ClearLog(memory.p);
    }
    // The widget goes before the base's checks, so whatever its destruction raises still fails
    // this test.
    void TearDown() override {
        widget.reset();
        BackendTest::TearDown();
    }

    // Declared before the widget and so destroyed after it, because the widget holds only a plain
    // pointer to the memory.
    hwlink_test::MemoryRef memory = hwlink_test::NewMemory();
    std::unique_ptr<EditorWidget> widget;
};

TEST_F(Wrapper, EffectFaceAnswersForTheEditorAndHasNoHost) {
    // The host must outlive the wrapper that points to it, hence this order.
    RecordingHost host;
    ZFervWrapper bare(&host);
    int32_t code = 0;
    EXPECT_FALSE(bare.SendToEditor(kZEditorParameterChanged, &code));
    EXPECT_FALSE(bare.SendToEditor2(kZEditorQuerySelf, &code));
    EXPECT_FALSE(bare.SendToEffect(7, nullptr));
    EXPECT_FALSE(bare.QueryObject(kZEditorStorage, &code));

    WMQ_ProcessContext context;
    // The fill makes a field that the call leaves alone show up as 0xAB in the comparison. All
    // bytes are expected to be 0 except for the flags, which are 2.
    std::memset(&context, 0xAB, sizeof context);
    bare.GetProcessContext(&context);
    WMQ_ProcessContext zeros{};
    zeros.flags = 2;
    EXPECT_EQ(std::memcmp(&context, &zeros, sizeof context), 0);
    char name[kWMQ_HostNameSize];
    // Filled with letters, so the 0 checked below must come from the call: it reports an error yet
    // still leaves an empty string.
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(bare.GetHostName(name), kZResultError);
    EXPECT_EQ(name[0], 0);
    char path[16] = "unchanged";
    EXPECT_FALSE(bare.GetModulePath(path, 16));
    EXPECT_STREQ(path, "unchanged");
    EXPECT_EQ(bare.GetInstance(), nullptr);
    EXPECT_EQ(bare.GetParentWindow(), nullptr);
    EXPECT_FALSE(bare.QueryEditorState());

    // With an editor: its query entry answers with itself, its message entry takes codes.
    ZFervWrapper& w = widget->wrapper();
    // The query writes its answer through the pointer passed as data, so it gets the address of
    // the variable.
    ZGuiEditor* self = nullptr;
    EXPECT_TRUE(w.SendToEditor2(kZEditorQuerySelf, &self));
    EXPECT_EQ(self, widget->editor());
    int32_t index = kLevel;
    EXPECT_TRUE(w.SendToEditor(kZEditorParameterChanged, &index));
    ZParameterStorageBase* storage = nullptr;
    EXPECT_TRUE(w.QueryObject(kZEditorStorage, &storage));
    EXPECT_EQ(storage, widget->storage());
    EXPECT_FALSE(w.SendToEffect(7, nullptr));  // the framework effect takes no editor message

    // An effect that takes one: the editor's message arrives with its code and data.
    struct MessageEffect : ZEffect {
        using ZEffect::ZEffect;
        // Every message is recorded but only code 7 is accepted, so the refused 8 below shows that
        // SendToEffect returns the effect's own answer.
        bool ReceiveFromEditor(int32_t code, void* data) override {
            received = {code, data};
            return code == 7;
        }
        std::pair<int32_t, void*> received{0, nullptr};
    };
    auto* effect = new MessageEffect(&bare);
    bare.setEffect(effect);
    EXPECT_TRUE(bare.SendToEffect(7, &code));
    EXPECT_EQ(effect->received, (std::pair<int32_t, void*>{7, &code}));
    EXPECT_FALSE(bare.SendToEffect(8, nullptr));
}

TEST_F(Wrapper, AnEditWithoutDeviceElementChangesTheEffectOnly) {
    ASSERT_EQ(widget->storage()->indexToAddress(kTrim), -1);
    widget->wrapper().EditParameter(kTrim, 0.25f);
    EXPECT_FLOAT_EQ(widget->effect()->GetParameter(kTrim), 0.25f);
    // 0.25 x 127 = 31.75. With no device element there is no write whose integer comes back, so
    // the fraction stays.
    EXPECT_FLOAT_EQ(widget->storage()->GetPlainValue(kTrim), 31.75f);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());
}

TEST_F(Wrapper, AnEditOfAMappedParameterWritesTheNearestDeviceValue) {
    // Plain values as the framework computes them, not yet device integers.
    widget->storage()->roundPlain = false;
    // The values around the half show the rounding: 0.5 gives 63.5 and goes up to 64, while 0.4999
    // gives 63.487 and goes down to 63. 0.2 gives 25.4, so 25.
    const struct {
        float normalized;
        int value;  // 127 x normalized, halves up
    } cases[] = {{0.5f, 64}, {0.0f, 0}, {1.0f, 127}, {63.0f / 127, 63}, {0.4999f, 63}, {0.504f, 64}, {0.2f, 25}};
    const int element = ElementOf(kLevel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.normalized);
        hwlink_test::ClearLog(memory.p);
        widget->wrapper().EditParameter(kLevel, c.normalized);
        // Comparing the whole list also proves there is just one write: showing the value in the
        // editor afterwards must not cause a second.
        EXPECT_EQ(DeviceWrites(memory.p), std::vector<std::string>{SetValueLine(element, c.value)});
        EXPECT_EQ(hwlink_test::Read(memory.p, uint16_t(element), 0), c.value);
        // The editor widget shows what it wrote.
        EXPECT_FLOAT_EQ(widget->effect()->GetParameter(kLevel), c.value / 127.0f);
    }
    // A switch and a list go the same way.
    hwlink_test::ClearLog(memory.p);
    // In the switch's range 0 to 1 the value 0.7 rounds to 1; in the list's range 0 to 2 the value
    // 1.0 is 2.
    widget->wrapper().EditParameter(kSwitch, 0.7f);
    widget->wrapper().EditParameter(kMode, 1.0f);
    EXPECT_EQ(DeviceWrites(memory.p),
              (std::vector<std::string>{SetValueLine(ElementOf(kSwitch), 1), SetValueLine(ElementOf(kMode), 2)}));
}

TEST_F(Wrapper, EditsNeedAStorage) {
    RecordingHost host;
    ZFervWrapper bare(&host);
    // Without a storage there is neither an address map nor a text table, so the edit reaches no
    // element and the bitmap's name has no path.
    bare.EditParameter(0, 0.5f);
    EXPECT_TRUE(host.writes.empty());
    EXPECT_EQ(bare.CreateBitmapImp(kKnobName), nullptr);
}

TEST_F(Wrapper, BitmapsComeFromTheTextTable) {
    const xh::art::ImageInfo* knob = xh::art::findImage(kKnobName);
    ASSERT_NE(knob, nullptr);
    // A buffer that can be overwritten once the bitmap exists, to prove that the bitmap does not
    // go on reading the caller's name.
    char name[32];
    std::strcpy(name, kKnobName);
    std::unique_ptr<ZBitmapImp> bitmap(widget->wrapper().CreateBitmapImp(name));
    ASSERT_NE(bitmap, nullptr);
    std::strcpy(name, "overwritten");
    EXPECT_STREQ(bitmap->GetName(), kKnobName);
    EXPECT_EQ(bitmap->GetWidth(), knob->width);
    EXPECT_EQ(bitmap->GetHeight(), knob->height);

    // A name the table lacks gives null, whereas a listed name whose picture fails to load, as
    // below, gives a bitmap of size 0 by 0 that still has its name.
    EXPECT_EQ(widget->wrapper().CreateBitmapImp("no_such_name.png"), nullptr);
    EXPECT_EQ(widget->wrapper().CreateBitmapImp(nullptr), nullptr);

    // Named in the table, but nothing loads from its path.
    const Kestrafin::Module::TextTableEntry texts[] = {{"gone.png", ":/Bitmap/gone.png"}, {nullptr, nullptr}};
    widget->storage()->setTextTable(texts);
    std::unique_ptr<ZBitmapImp> gone(widget->wrapper().CreateBitmapImp("gone.png"));
    ASSERT_NE(gone, nullptr);
    EXPECT_STREQ(gone->GetName(), "gone.png");
    EXPECT_EQ(gone->GetWidth(), 0);
    EXPECT_EQ(gone->GetHeight(), 0);
}

TEST_F(Wrapper, MenusAndFieldsAreQtOnes) {
    std::unique_ptr<ZMatrixMenuImp> menu(widget->wrapper().CreateMatrixMenuImp());
    EXPECT_NE(dynamic_cast<ZFervMatrixMenuImp*>(menu.get()), nullptr);
    // A new menu has nothing selected, which is -1 because 0 is a valid index.
    EXPECT_EQ(menu->GetSelectedIndex(), -1);
    EXPECT_EQ(menu->GetPlacement(), 4);
    std::unique_ptr<ZTextEditImp> field(widget->wrapper().CreateTextEditImp());
    EXPECT_NE(dynamic_cast<ZFervTextEditImp*>(field.get()), nullptr);
    EXPECT_FALSE(field->IsOpen());
}

TEST_F(Wrapper, ReplacingTheEditorOrTheEffectDeletesTheOldOne) {
    ZFervWrapper& w = widget->wrapper();
    // The widget's own editor and effect are already counted here, so the checks below compare
    // with these numbers and not with fixed ones.
    const int32_t editors = ZLiveObjects::Count(kZLiveEditor);
    const int32_t effects = ZLiveObjects::Count(kZLiveEffect);

    ZGuiEditor* old = w.editor();
    w.setEditor(old);  // the same one stays
    EXPECT_EQ(ZLiveObjects::Count(kZLiveEditor), editors);
    // Two editors are alive until setEditor deletes the old one, which brings the count back to
    // where it was.
    auto* next = new TestEditor(&w);
    // The counter is static and runs on through all tests, so only its difference means anything.
    const int32_t closed = TestEditor::guiDestroyed;
    w.setEditor(next);
    EXPECT_EQ(w.editor(), next);
    // The old one was closed as itself, so its own GUI went before it.
    EXPECT_EQ(TestEditor::guiDestroyed, closed + 1);
    EXPECT_EQ(ZLiveObjects::Count(kZLiveEditor), editors);
    EXPECT_FALSE(ZLiveObjects::Contains(kZLiveEditor, old));
    w.setEditor(nullptr);
    // The second call finds no editor to delete, and the count must drop by one only.
    w.setEditor(nullptr);
    EXPECT_EQ(ZLiveObjects::Count(kZLiveEditor), editors - 1);

    // The effect goes with its storage; the wrapper forgets that storage.
    ZEffect* effect = w.effect();
    w.setEffect(effect);
    EXPECT_EQ(w.storage(), widget->storage());
    auto* other = new ZEffect(&w);
    // Deletes the old effect together with the storage attached to it. The wrapper's pointer to
    // that storage has to be cleared too, or the edit below would use a deleted object.
    w.setEffect(other);
    EXPECT_EQ(ZLiveObjects::Count(kZLiveEffect), effects);
    EXPECT_FALSE(ZLiveObjects::Contains(kZLiveEffect, effect));
    EXPECT_EQ(w.storage(), nullptr);
    // kLevel has a device element, so this edit would write 64 if the wrapper still had a storage.
    w.EditParameter(kLevel, 0.5f);
    EXPECT_TRUE(DeviceWrites(memory.p).empty());

    // A storage that belongs to no effect the wrapper replaces stays.
    TestStorage kept;
    // This storage lives on the stack and is attached to no effect, so neither setStorage nor the
    // removal of the effect may delete it.
    w.setStorage(&kept);
    w.setEffect(nullptr);
    EXPECT_EQ(w.storage(), &kept);
    // Taken out before the test ends, since the wrapper lives on until TearDown and would be left
    // pointing to a destroyed object.
    w.setStorage(nullptr);
    EXPECT_EQ(ZLiveObjects::Count(kZLiveEffect), effects - 1);
}

}  // namespace
}  // namespace backend_test
