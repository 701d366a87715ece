// The modules as the mixer loads them from its "fx" folder: casts, markers, class ids, the
// editor key and forwarding.
#include <QDir>
#include <QPluginLoader>
#include <QWidget>

#include <memory>

#include "module_test_support.h"
#include "xh/ids.h"
#include "xhmodules/ixheffect.h"

namespace module_test {
namespace {

// What one module file must answer. The test turns a null interface into -1, so -1 in a row
// demands that the cast fails, not merely that the value is unknown.
struct ModuleCase {
    const char* file;
    const char* className;
    int kind;     // IXHEffectChFx, -1 without
    int amp;      // IXHEffectChGtrFx, -1 without
    int reverb;   // IXHEffectSorvo, -1 without
    const char* classId;
    QSize size;
    const char* stereoId;  // the channel strip's second id, null for the others
};

// The rows cover each mix of interfaces: KaleoFx has a kind only, the Sorvo modules a reverb type
// only, and the Tubeline modules both a kind and an amp type, so two casts must succeed on the
// same object there.
const ModuleCase kModules[] = {
    {"KaleoFx", "KaleoFx", 0, -1, -1, "51504E6373744D786820636820737472", {560, 315},
     "51504E63737453786820636820737472"},
    {"SorvoHall", "SorvoHall", -1, -1, 0, "51504E36347668736F72766F2068616C", {530, 450}, nullptr},
    {"SorvoRoom", "SorvoRoom", -1, -1, 1, "51504E36347672736F72766F20726F6F", {530, 450}, nullptr},
    {"SorvoPlate", "SorvoPlate", -1, -1, 2, "51504E36347670736F72766F20706C61", {530, 450}, nullptr},
    {"TubelineFx_CLEAN", "Clean", 1, 0, -1, "51504E64673031747562656C696E6520", {691, 250}, nullptr},
    {"TubelineFx_CRUNCH", "Crunch", 1, 1, -1, "51504E64673032747562656C696E6520", {691, 190}, nullptr},
    {"TubelineFx_LEAD", "Lead", 1, 2, -1, "51504E64673033747562656C696E6520", {691, 190}, nullptr},
    {"TubelineFx_DRIVE", "Drive", 1, 3, -1, "51504E64673034747562656C696E6520", {691, 190}, nullptr},
};

// The loader's destructor does not unload the library, so the returned object stays valid after
// this function. Loading the same file again yields the same object, which means state left in it
// by one test is seen by the next. A failed load is reported here and returns null, so callers
// still have to check.
QObject* Load(const char* file) {
    QPluginLoader loader(QStringLiteral(XH_FX_FOLDER "/%1.so").arg(QLatin1String(file)));
    QObject* object = loader.instance();
    EXPECT_NE(object, nullptr) << loader.errorString().toStdString();
    return object;
}

std::string Text(const Kestrafin::FUID& id) {
    // 32 hex digits and the terminating zero.
    char text[33] = {};
    id.toString(text);
    return text;
}

using Plugins = ModuleTest;

TEST_F(Plugins, CastsMarkersAndClassIds) {
    for (const ModuleCase& m : kModules) {
        SCOPED_TRACE(m.file);
        QObject* object = Load(m.file);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->qt_metacast(m.className), static_cast<void*>(object));
        // The void pointer already points at the interface part, which need not share the object's
        // address, so it must be cast straight to the interface type and not by way of QObject.
        auto* effect = static_cast<IXHEffect*>(object->qt_metacast("IXHEffect"));
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(object->qt_metacast("IXHEffect/1.0"), static_cast<void*>(effect));
        EXPECT_EQ(qobject_cast<IXHEffect*>(object), effect);

        auto* chFx = static_cast<IXHEffectChFx*>(object->qt_metacast("IXHEffectChFx/1.0"));
        auto* amp = static_cast<IXHEffectChGtrFx*>(object->qt_metacast("IXHEffectChGtrFx/1.0"));
        auto* sorvo = static_cast<IXHEffectSorvo*>(object->qt_metacast("IXHEffectSorvo/1.0"));
        EXPECT_EQ(chFx ? chFx->getEffectKind() : -1, m.kind);
        EXPECT_EQ(amp ? amp->getAmpType() : -1, m.amp);
        EXPECT_EQ(sorvo ? sorvo->getReverbType() : -1, m.reverb);
        // Where the module lacks the interface, amp is null and the short name must answer null as
        // well.
        EXPECT_EQ(object->qt_metacast("IXHEffectChGtrFx"), static_cast<void*>(amp));
        EXPECT_EQ(object->qt_metacast("IXHEffectSorvo"), static_cast<void*>(sorvo));

        EXPECT_EQ(Text(*effect->getClassId()), m.classId);
        // Appended twice, the ids are there twice (the channel strip's mono, then stereo).
        std::vector<std::string> expected;
        // For KaleoFx this gives mono, stereo, mono, stereo; for the other modules the one id two
        // times. An appendClassIds that cleared the vector first would leave only half of that.
        for (int twice = 0; twice < 2; ++twice) {
            expected.push_back(m.classId);
            if (m.stereoId) expected.push_back(m.stereoId);
        }
        std::vector<Kestrafin::FUID> ids;
        effect->appendClassIds(&ids);
        effect->appendClassIds(&ids);
        std::vector<std::string> texts;
        for (const Kestrafin::FUID& id : ids) texts.push_back(Text(id));
        EXPECT_EQ(texts, expected);
    }
}

TEST_F(Plugins, EditorKeySizeForwardingAndLifetime) {
    const int key = kXHEffectEditorKey;
    for (const ModuleCase& m : kModules) {
        SCOPED_TRACE(m.file);
        QObject* object = Load(m.file);
        ASSERT_NE(object, nullptr);
        auto* effect = qobject_cast<IXHEffect*>(object);
        ASSERT_NE(effect, nullptr);
        // Nothing to forward to yet.
        effect->setMemoryApi(memory.p);
        effect->setChannel(1);
        effect->setSampleRate(48000);
        EXPECT_EQ(effect->getEditorSize(), QSize(0, 0));
        EXPECT_EQ(effect->getComponent(), nullptr);

        auto parent = std::make_unique<QWidget>();
        EXPECT_EQ(effect->createEditor(parent.get(), key + 1), nullptr);
        // Bits set in the upper half must not stop the key from matching, while key + 1 was
        // refused just above.
        QWidget* editor = effect->createEditor(parent.get(), key | 0x7FFF0000);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->parent(), parent.get());
        EXPECT_EQ(effect->getEditorSize(), m.size);
        // A wrong key keeps the editor there is.
        EXPECT_EQ(effect->createEditor(parent.get(), 0x1234), nullptr);
        EXPECT_EQ(effect->getEditorSize(), m.size);
        // An editor alone is not enough for a component; it is expected only once the memory API,
        // the look and the channel have been set below.
        EXPECT_EQ(effect->getComponent(), nullptr);

        effect->setMemoryApi(memory.p);
        effect->setStereo(true);
        effect->setChannel(0);
        EXPECT_NE(effect->getComponent(), nullptr);
        // Delivers what those calls posted while the editor is still alive.
        pass();

        // The parent takes the editor with it; the object forwards nothing after that.
        parent.reset();
        EXPECT_EQ(effect->getEditorSize(), QSize(0, 0));
        EXPECT_EQ(effect->getComponent(), nullptr);
        // The plugin object outlives its editor, so this call would reach a deleted widget if the
        // module still held the pointer.
        effect->setChannel(2);

        // An editor that never had a memory API goes quietly.
        parent = std::make_unique<QWidget>();
        ASSERT_NE(effect->createEditor(parent.get(), key), nullptr);
        // Cleared right before the parent goes, so any entry found afterwards comes from closing
        // the editor.
        hwlink_test::ClearLog(memory.p);
        parent.reset();
        EXPECT_TRUE(hwlink_test::Log(memory.p).empty());
    }
}

// The id is followed through the editor's whole life: before it exists, when new, after each
// change of look, and after it is gone.
TEST_F(Plugins, ChannelStripClassIdFollowsTheEditorsStereoLook) {
    QObject* object = Load("KaleoFx");
    ASSERT_NE(object, nullptr);
    auto* effect = qobject_cast<IXHEffect*>(object);
    ASSERT_NE(effect, nullptr);
    // The same two ids as in the KaleoFx row of kModules; both places have to agree.
    const std::string mono = "51504E6373744D786820636820737472";
    const std::string stereo = "51504E63737453786820636820737472";
    // Without an editor: the mono id, and nothing to flip.
    effect->setStereo(true);
    EXPECT_EQ(Text(*effect->getClassId()), mono);
    auto parent = std::make_unique<QWidget>();
    ASSERT_NE(effect->createEditor(parent.get(), kXHEffectEditorKey), nullptr);
    // The setStereo(true) made before the editor existed is not remembered: a new editor starts
    // out mono.
    EXPECT_EQ(Text(*effect->getClassId()), mono);
    effect->setStereo(true);
    EXPECT_EQ(Text(*effect->getClassId()), stereo);
    effect->setStereo(false);
    EXPECT_EQ(Text(*effect->getClassId()), mono);
    parent.reset();
    // With the editor gone, the answer no longer depends on any look and is the mono id, as before
    // the editor was created.
    EXPECT_EQ(Text(*effect->getClassId()), mono);
}

}  // namespace
}  // namespace module_test
