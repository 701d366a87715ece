// The reverb and amp modules in the effect windows, opened through the effect managers on
// the simulated device: the editors, their device values and their presets.
#include <QCursor>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <utility>
#include <vector>

#include "controls/zcorvinecontrols.h"
#include "controls/ztextedit.h"
#include "dsp/zeffect.h"
#include "dsp/zplugincore.h"
#include "gui/zguieditor.h"
#include "module_editors.h"
#include "qpnpreset/preset_access.h"
#include "settings.h"
#include "support.h"
#include "xh/effect_class_ids.h"
#include "xhclient/elements.h"
#include "xhmodules/dgmeditor.h"

namespace xh::mixer::test {
namespace {

using client::Element;
using Kestrafin::Module::DgmEditor;

// A core in place of the module's own: records the values the effect hands it, one for each
// value the effect stores.
class RecordingCore final : public ZPluginCore {
public:
    explicit RecordingCore(ZEffect* effect) : ZPluginCore(effect) {}
    void SetParameter(int32_t index, float plain) override { stored.emplace_back(index, plain); }
    std::vector<std::pair<int32_t, float>> stored;
};

// Counts the repaint events delivered to a module editor.
class RepaintCounter final : public QObject {
public:
    explicit RepaintCounter(QObject* editor) { editor->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (int(event->type()) == DgmEditor::kRepaintEvent) ++count;
        return false;
    }
};

class ModuleWindowTest : public ModuleFolderTest {
protected:
    Model model;
    Messages messages;
};

TEST_F(ModuleWindowTest, MasterWindowShowsTheHallEditorOnTheDeviceAndFollowsTheReverbType) {
    model.memory->change(Element::FxRevType, 0, 0);
    MasterEffectManager master(model.setup, model.memory.get());
    master.setEditState(6, 2);
    EffectWindow* w = master.currentWindow();
    ASSERT_NE(w, nullptr);
    DgmEditor* hall = editorOf(w, "Kestrafin::Module::DgmReverbHallEditor");
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(hall->size(), QSize(530, 450));
    EXPECT_FLOAT_EQ(plain(hall, 0), float(model.memory->read(Element::FxRevTime, 0)));

    // Turning Reverb Time: the control's gesture writes element 51 on the reverb's channel.
    int32_t minimum = 0, maximum = 0, isSigned = 0;
    ASSERT_EQ(model.memory->GetElementInfo(Element::FxRevTime, &minimum, &maximum, &isSigned), S_OK);
    const int32_t turned = model.memory->read(Element::FxRevTime, 0) == maximum ? minimum : maximum;
    model.memory->log.clear();
    hall->guiEditor()->ValueChanged(0, turned == maximum ? 1.0f : 0.0f);
    EXPECT_EQ(model.memory->log, QStringList{QStringLiteral("set 51/0=%1").arg(turned)});
    EXPECT_EQ(model.memory->read(Element::FxRevTime, 0), turned);
    EXPECT_FLOAT_EQ(plain(hall, 0), float(turned));

    // A change made elsewhere moves the knob.
    const int32_t middle = (minimum + maximum) / 2;
    model.memory->change(Element::FxRevTime, 0, middle);
    pass();
    EXPECT_FLOAT_EQ(plain(hall, 0), float(middle));

    // The device's reverb type 1 swaps the editor for Room's.
    model.memory->change(Element::FxRevType, 0, 1);
    pass();
    EXPECT_NE(editorOf(w, "Kestrafin::Module::DgmReverbRoomEditor"), nullptr);
    master.deleteWindow();
    pass();
}

// The service tells the editor's own observer of the editor's write on the same thread: that
// echo is not applied again, while a change made elsewhere still is.
TEST_F(ModuleWindowTest, AKnobTurnStoresItsValueOnceAndPostsOneRepaint) {
    model.memory->change(Element::FxRevType, 0, 0);
    MasterEffectManager master(model.setup, model.memory.get());
    master.setEditState(6, 2);
    DgmEditor* hall = editorOf(master.currentWindow(), "Kestrafin::Module::DgmReverbHallEditor");
    ASSERT_NE(hall, nullptr);
    pass();
    auto* core = new RecordingCore(hall->effect());  // the effect owns it
    hall->effect()->SetPluginCore(core);
    RepaintCounter repaints(hall);

    int32_t minimum = 0, maximum = 0, isSigned = 0;
    ASSERT_EQ(model.memory->GetElementInfo(Element::FxRevTime, &minimum, &maximum, &isSigned), S_OK);
    const int32_t turned = model.memory->read(Element::FxRevTime, 0) == maximum ? minimum : maximum;
    model.memory->log.clear();
    hall->guiEditor()->ValueChanged(0, turned == maximum ? 1.0f : 0.0f);
    pass();
    EXPECT_EQ(model.memory->log, QStringList{QStringLiteral("set 51/0=%1").arg(turned)});
    EXPECT_EQ(core->stored, (std::vector<std::pair<int32_t, float>>{{0, float(turned)}}));
    EXPECT_EQ(repaints.count, 1);

    core->stored.clear();
    repaints.count = 0;
    const int32_t middle = (minimum + maximum) / 2;
    model.memory->change(Element::FxRevTime, 0, middle);
    pass();
    EXPECT_EQ(core->stored, (std::vector<std::pair<int32_t, float>>{{0, float(middle)}}));
    EXPECT_EQ(repaints.count, 1);
    master.deleteWindow();
    pass();
}

TEST_F(ModuleWindowTest, LeadChannelOpensTheLeadModule) {
    EffectManager manager(model.setup, model.memory.get());
    model.memory->insertQuietly(1, 0);
    manager.changeEffectType(0, 3);  // LEAD
    manager.setEditState(0, 2);
    DgmEditor* lead = editorOf(manager.window(3), "Kestrafin::Module::DgmLeadEditor");
    ASSERT_NE(lead, nullptr);
    EXPECT_EQ(lead->size(), QSize(691, 190));
    // Sensitivity, the first pair of LEAD's map, shows the device's value.
    EXPECT_FLOAT_EQ(plain(lead, 0), float(model.memory->read(Element::GtrFxLeadSensitivity, 0)));
    manager.deleteWindows();
    pass();
}

TEST_F(ModuleWindowTest, PresetSavedAndLoadedRewritesTheDeviceValues) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Mine.qpnpreset");
    model.memory->change(Element::FxRevType, 0, 0);
    MasterEffectManager master(model.setup, model.memory.get());
    master.setEditState(6, 2);
    EffectWindow* w = master.currentWindow();
    ASSERT_NE(editorOf(w, "Kestrafin::Module::DgmReverbHallEditor"), nullptr);
    int32_t minimum = 0, maximum = 0, isSigned = 0;
    ASSERT_EQ(model.memory->GetElementInfo(Element::FxRevDecay, &minimum, &maximum, &isSigned), S_OK);
    model.memory->change(Element::FxRevDecay, 0, minimum);
    pass();

    EffectWindow::setFileDialogHook([path](EffectWindow*, bool) { return path; });
    w->fileSave();
    ASSERT_TRUE(QFile::exists(path));
    const Kestrafin::FUID hallId(ids::effects::ProcessorClassId(ids::effects::kHallRow));
    EXPECT_EQ(::mixer::checkPresetClassId(path.toStdString(), hallId), 1);

    model.memory->change(Element::FxRevDecay, 0, maximum);
    pass();
    model.memory->log.clear();
    w->fileOpen();
    EXPECT_EQ(model.memory->read(Element::FxRevDecay, 0), minimum);
    EXPECT_EQ(messages.shown, QStringList());
    master.deleteWindow();
    pass();
}

// Where each effect window stood when its native window was made, and where it stands once
// shown. A native window made before the window is placed is left at (0, 0) by X11 while the
// window shows in its place: the editor then reads the pointer off by the window's place, so
// no value box follows the pointer and no double-click opens a field.
class NativeWindowWatch final : public QObject {
public:
    NativeWindowWatch() { qApp->installEventFilter(this); }
    ~NativeWindowWatch() override { qApp->removeEventFilter(this); }
    QList<QPoint> madeAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WinIdChange)
            if (auto* w = qobject_cast<EffectWindow*>(watched); w && w->internalWinId()) madeAt << w->pos();
        return false;
    }
};

void sendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QPoint centreOf(ZPane* pane) {
    const ZRect r = pane->GetRect();
    const ZPoint o = pane->GetOrigin();
    return QPoint((r.left + r.right) / 2 + o.x, (r.top + r.bottom) / 2 + o.y);
}

// Rests the pointer on a point of the editor until its idle step finds `pane` there.
bool hover(DgmEditor* editor, QPoint at, ZPane* pane) {
    QCursor::setPos(editor->mapToGlobal(at));
    return waitUntil([&] { return editor->guiEditor()->GetHoverPane() == pane; });
}

// Types `text` into the field a double-click opens at `at`; false when none opens.
bool typeInto(DgmEditor* editor, QPoint at, const char* text) {
    sendMouse(editor, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(editor, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    sendMouse(editor, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    sendMouse(editor, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    QLineEdit* field = nullptr;
    for (QLineEdit* l : editor->findChildren<QLineEdit*>())
        if (l->isVisible()) field = l;
    if (!field) return false;
    field->selectAll();
    QTest::keyClicks(field, QString::fromLatin1(text));
    QTest::keyClick(field, Qt::Key_Return);
    return true;
}

// The editor of a window just opened, whose native window was made once, where it stands.
DgmEditor* openedEditor(NativeWindowWatch& watch, EffectWindow* w, const char* className) {
    if (!w) return nullptr;
    EXPECT_EQ(watch.madeAt, QList<QPoint>{w->pos()});
    watch.madeAt.clear();
    return editorOf(w, className);
}

// The first of the editor's controls that is a T and fits.
template <class T, class Fits>
T* findControl(DgmEditor* editor, Fits fits) {
    auto& list = editor->guiEditor()->GetControlList();
    for (int32_t i = 0; i < list.Count(); ++i)
        if (auto* control = dynamic_cast<T*>(list.GetAtChecked(i)); control && fits(control)) return control;
    return nullptr;
}

// The device writes logged since `from` of one element.
QStringList writesOf(const QStringList& log, qsizetype from, uint16_t element) {
    QStringList out;
    for (qsizetype i = from; i < log.size(); ++i)
        if (log[i].startsWith(QStringLiteral("set %1/").arg(element))) out << log[i];
    return out;
}

// Each kind of effect window, opened three times: its native window is made where it stands,
// the editor's value box follows the resting pointer, and a value typed (the strip's and the
// amp's fields) or keyed (the reverb's parameter field) reaches the device, the third time as
// the first.
TEST_F(ModuleWindowTest, EveryReopenedEffectWindowTakesTypedValues) {
    NativeWindowWatch watch;
    EffectManager manager(model.setup, model.memory.get());
    model.memory->insertQuietly(0, 0);
    model.memory->insertQuietly(1, 1);
    manager.changeEffectType(1, 1);  // CLEAN on input 2
    model.memory->change(Element::FxRevType, 0, 0);
    MasterEffectManager master(model.setup, model.memory.get());

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The channel strip on input 1: a double-click on a value opens its field.
        {
            manager.setEditState(0, 2);
            QPointer<EffectWindow> w = manager.window(0);
            DgmEditor* strip = openedEditor(watch, w, "Kestrafin::Module::DgmKaleoFxEditor");
            ASSERT_NE(strip, nullptr);
            ZTextEdit* field = findControl<ZTextEdit>(strip, [&](ZTextEdit* edit) {
                return edit->IsVisible() && (edit->GetEditFlags() & kZTextEditOpens) &&
                       strip->storage()->indexToAddress(edit->GetTag()) != -1;
            });
            ASSERT_NE(field, nullptr);
            const auto element = uint16_t(strip->storage()->indexToAddress(field->GetTag()));
            EXPECT_TRUE(hover(strip, centreOf(field), field));
            const qsizetype from = model.memory->log.size();
            EXPECT_TRUE(typeInto(strip, centreOf(field), "1"));
            pass();
            EXPECT_EQ(writesOf(model.memory->log, from, element).size(), 1) << model.memory->log.join(' ').toStdString();
            manager.setEditState(0, 1);
            pass();
            EXPECT_TRUE(w.isNull());
        }
        // The CLEAN amp on input 2: the value box shows under the resting pointer on a knob,
        // and a double-click there opens its field.
        {
            manager.setEditState(1, 2);
            QPointer<EffectWindow> w = manager.window(1);
            DgmEditor* amp = openedEditor(watch, w, "Kestrafin::Module::DgmCleanEditor");
            ASSERT_NE(amp, nullptr);
            ZCorvineAnimDial* knob =
                findControl<ZCorvineAnimDial>(amp, [](ZCorvineAnimDial* k) { return k->GetLinkedDisplay() != nullptr; });
            ASSERT_NE(knob, nullptr);
            EXPECT_TRUE(hover(amp, centreOf(knob), knob));
            EXPECT_TRUE(waitUntil([&] { return knob->GetLinkedDisplay()->IsVisible(); }));
            const auto element = uint16_t(amp->storage()->indexToAddress(knob->GetTag()));
            const qsizetype from = model.memory->log.size();
            EXPECT_TRUE(typeInto(amp, centreOf(knob), "5"));
            pass();
            // The press turns the knob to the pointer first; the typed 5 (the device's 50) comes last.
            const QStringList writes = writesOf(model.memory->log, from, element);
            ASSERT_FALSE(writes.isEmpty());
            EXPECT_EQ(writes.last(), QStringLiteral("set %1/0=50").arg(element));
            manager.setEditState(1, 1);
            pass();
            EXPECT_TRUE(w.isNull());
        }
        // The Hall reverb: its first parameter field takes the Up key under the resting pointer.
        {
            master.setEditState(6, 2);
            QPointer<EffectWindow> w = master.currentWindow();
            DgmEditor* hall = openedEditor(watch, w, "Kestrafin::Module::DgmReverbHallEditor");
            ASSERT_NE(hall, nullptr);
            ZTextEdit* field = findControl<ZTextEdit>(hall, [&](ZTextEdit* edit) {
                return edit->IsVisible() && hall->storage()->indexToAddress(edit->GetTag()) != -1;
            });
            ASSERT_NE(field, nullptr);
            const auto element = uint16_t(hall->storage()->indexToAddress(field->GetTag()));
            int32_t minimum = 0, maximum = 0, isSigned = 0;
            ASSERT_EQ(model.memory->GetElementInfo(element, &minimum, &maximum, &isSigned), S_OK);
            model.memory->change(element, 0, minimum);
            pass();
            EXPECT_TRUE(hover(hall, centreOf(field), field));
            sendMouse(hall, QEvent::MouseButtonPress, centreOf(field), Qt::LeftButton, Qt::LeftButton);
            sendMouse(hall, QEvent::MouseButtonRelease, centreOf(field), Qt::LeftButton, Qt::NoButton);
            const qsizetype from = model.memory->log.size();
            QTest::keyClick(hall, Qt::Key_Up);
            pass();
            EXPECT_EQ(writesOf(model.memory->log, from, element).size(), 1) << model.memory->log.join(' ').toStdString();
            master.setEditState(6, 1);
            pass();
            EXPECT_TRUE(w.isNull());
        }
    }
    manager.deleteWindows();
    master.deleteWindow();
    pass();
}

}  // namespace
}  // namespace xh::mixer::test

