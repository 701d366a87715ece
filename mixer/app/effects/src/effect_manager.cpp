/*
 * Switches channel effects on and off in the device memory and keeps the effect windows in step
 * with them. Whether a channel has an effect or is linked is read from the device each time, while
 * its kind and amp type come from SetupData. EffectManager holds two arrays indexed by effect
 * type, the edited channel and the window, so a slot must be looked up before the channel's type
 * changes. Windows report back through closed and changedCh; closes made by the managers
 * themselves block those signals, except the posted ones. MasterEffectManager does the same for a
 * single window.
 */
#include "effect_manager.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QWidget>

#include "effect_window.h"
#include "setup_data.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {

constexpr uint16_t kInsertElements[4] = {client::ChFxInsPrePatch, client::ChFxInsPostPatch, client::ChGtrFxInsPrePatch,
                                          client::ChGtrFxInsPostPatch};
constexpr int kMasterChannel = 6;

// Resource codes of the device memory service.
constexpr uint32_t kFits = 0;
constexpr uint32_t kSameKind = 16;
constexpr uint32_t kOtherKind = 4096;

// A missing memory object or a failed read gives 0, which callers take as no effect unit or not
// linked.
int32_t readValue(client::IXHQuorvel* memory, uint16_t element, uint16_t channel) {
    int32_t v = 0;
    if (!memory || memory->GetValue(element, channel, &v, 0) != S_OK) return 0;
    return v;
}

// For a top-level widget x() and y() include the window frame, so they are paired with the frame's
// size and not the client area's. The widget must not be null; callers test mainWidget first.
QRect frameOf(QWidget* widget) {
    QWidget* top = widget->window();
    return QRect(top->x(), top->y(), top->frameGeometry().width(), top->frameGeometry().height());
}

}  // namespace

// ---- EffectManager ----------------------------------------------------------------------

EffectManager::EffectManager(SetupData* setupData, client::IXHQuorvel* memory)
    : QObject(nullptr),
      setupData(setupData),
      editChannel(kEffectTypeCount, -1),
      windows(kEffectTypeCount),
      mainWidget(qobject_cast<QWidget*>(setupData->parent())),
      memory_(memory) {
    connect(setupData, &SetupData::digitalLayoutChanged, this,
            &EffectManager::slotDigitalLayoutChanged);
}

EffectManager::~EffectManager() {
    // Windows still open hold the memory object and the model: they go first.
    deleteWindows();
}

// Without an object of its own it asks SetupData on each call, so the result may be null and
// callers test it.
client::IXHQuorvel* EffectManager::memory() const {
    return memory_ ? memory_ : setupData->memoryApi();
}

// The first non-zero insert element wins. Its value is the unit number counted from 1, which
// leaves 0 free to mean no effect.
int EffectManager::effectUnit(client::IXHQuorvel* memory, int ch) {
    if (ch < 0 || ch > 3) return 0;
    const auto device = uint16_t(SetupData::deviceChannel(ch));
    for (uint16_t element : kInsertElements) {
        const int32_t v = readValue(memory, element, device);
        if (v != 0) return v;
    }
    return 0;
}

// Unit 1 and no effect both give index 0; isEffectOn tells them apart.
int EffectManager::effectUnitIndex(client::IXHQuorvel* memory, int ch) {
    const int unit = effectUnit(memory, ch);
    return unit != 0 ? unit - 1 : 0;
}

bool EffectManager::isLinked(client::IXHQuorvel* memory, int ch) {
    if (ch < 0 || ch > 3) return false;
    return readValue(memory, client::ChPairOnf, uint16_t(SetupData::deviceChannel(ch))) != 0;
}

int EffectManager::effectType(int ch) const {
    // Scene files and the device may carry amp types the mixer does not know: no type then.
    return devparam::ChannelEffectType(setupData->channelFxKind(ch), setupData->guitarFxType(ch));
}

// A channel beyond the end of the byte array counts as 0, and a non-zero byte counts as 1.
int EffectManager::insertPoint(int ch) const {
    const QByteArray points = setupData->fxInsertPointBytes();
    return ch >= 0 && ch < points.size() && points[ch] != 0 ? 1 : 0;
}

void EffectManager::showNoResources() {
    effectMessage(nullptr, QMessageBox::Warning, tr("Not enough FX resources."), QMessageBox::Ok,
                  QMessageBox::Ok);
}

// Only asks and changes nothing on the device. Type 0 is checked as kind 0 and the amp types as
// kind 1.
bool EffectManager::checkEffectType(int ch, int t) {
    client::IXHQuorvel* mem = memory();
    // Without a memory object the code is 1, which matches none of the accepted codes and so ends
    // in the message.
    const uint32_t code = mem ? uint32_t(mem->CheckEffectResources(t != 0 ? 1 : 0,
                                                                   uint32_t(SetupData::deviceChannel(ch))))
                              : 1;
    if (code == kFits || code == kSameKind || code == kOtherKind) return true;
    showNoResources();
    return false;
}

void EffectManager::onOffClicked(int ch, bool on) {
    enableEffect(ch, on, isLinked(ch));
}

// Returns false only when switching on is refused, after telling listeners that the channel is
// off. Switching off always succeeds, even without a memory object.
bool EffectManager::enableEffect(int ch, bool on, bool strict) {
    client::IXHQuorvel* mem = memory();
    const int kind = setupData->channelFxKind(ch);
    const auto d = uint32_t(SetupData::deviceChannel(ch));
    if (!on) {
        if (mem) mem->RemoveEffect(uint32_t(kind), d);
        return true;
    }
    const uint32_t code = mem ? uint32_t(mem->CheckEffectResources(uint32_t(kind), d)) : 1;
    // Code 4096 on an unlinked channel removes both kinds and then inserts the wanted one. Code 16
    // with the effect already on passes both branches: nothing is inserted, and the call still
    // succeeds. With strict set, only code 0 gets through.
    if (code == kFits || (!strict && code == kOtherKind)) {
        if (code == kOtherKind) {
            mem->RemoveEffect(0, d);
            mem->RemoveEffect(1, d);
        }
        mem->InsertEffect(uint32_t(kind), d, uint8_t(insertPoint(ch)));
    } else if (strict || !(code == kSameKind && isEffectOn(ch))) {
        emit effectOnOffValueChanged(ch, false);
        showNoResources();
        return false;
    }
    if (strict)
        emit effectEditValueChanged(partner(ch), 1);
    else if (kind == 1)
        mem->SetValue(client::GtrFxType, 0, setupData->guitarFxType(ch), 0, 0, true);
    return true;
}

// Inserts the channel's current kind again at the new point, without asking for resources first.
void EffectManager::moveInsertPoint(int ch, int p) {
    if (client::IXHQuorvel* mem = memory())
        mem->InsertEffect(uint32_t(setupData->channelFxKind(ch)), uint32_t(SetupData::deviceChannel(ch)),
                          p != 0 ? 1 : 0);
}

// These connections keep editChannel right when the user closes the window or picks another
// channel in it.
EffectWindow* EffectManager::createWindow(int ch) {
    auto* w = new EffectWindow(setupData, memory(), false, setupData->channelFxKind(ch), 0, ch,
                               frameOf(mainWidget));
    connect(w, &EffectWindow::closed, this, &EffectManager::slotKLMEffectStateChanged);
    connect(w, &EffectWindow::changedCh, this, &EffectManager::slotEffectChannelChanged);
    return w;
}

// State 2 opens the editor on ch or moves an existing window to it. State 1 ends editing and
// reports 1 or 0, depending on whether the effect is on. Other states do nothing, as does a
// channel with an unknown amp type.
void EffectManager::setEditState(int ch, int state) {
    const int s = ch >= 0 && ch <= 3 ? effectType(ch) : -1;
    if (s < 0) return;
    const int e = editChannel[s];
    if (state == 2) {
        // The channel that loses the window drops back from 2 to 1, and its linked partner with
        // it.
        if (e != -1 && e != ch && setupData->channelFxKind(e) == setupData->channelFxKind(ch)) {
            emit effectEditValueChanged(e, 1);
            if (isLinked(e)) emit effectEditValueChanged(partner(e), 1);
        }
        editChannel[s] = ch;
        if (EffectWindow* w = windows[s]) {
            w->setEffectChannel(ch);
            w->show();
            w->activateWindow();
            w->raise();
            return;
        }
        if (mainWidget) windows[s] = createWindow(ch);
        return;
    }
    if (state == 1) {
        const int v = isEffectOn(ch) ? 1 : 0;
        emit effectEditValueChanged(ch, v);
        const bool linked = isLinked(ch);
        if (linked) emit effectEditValueChanged(partner(ch), v);
        // A linked pair shares its editor: with 2 and 3 linked and the window on 3, state 1 for
        // channel 2 closes it too.
        if (e != -1 && (ch == e || (linked && partner(ch) == e))) closeWindow(ch);
    }
}

// Finds the slot through the channel's current type, so call it before that type is changed.
void EffectManager::closeWindow(int ch) {
    const int s = effectType(ch);
    if (s < 0 || !windows[s]) return;
    editChannel[s] = -1;
    EffectWindow* w = windows[s];
    // With signals blocked, closed cannot come back through slotKLMEffectStateChanged and run
    // setEditState a second time.
    const bool blocked = w->blockSignals(true);
    w->close();
    w->blockSignals(blocked);
    windows[s] = nullptr;
}

// Acts only on a free slot; a window already there is reused through setEditState with state 2.
void EffectManager::openWindow(int ch) {
    const int s = effectType(ch);
    if (s < 0 || windows[s] || !mainWidget) return;
    editChannel[s] = ch;
    windows[s] = createWindow(ch);
}

// Goes by editChannel and not by the window, so a hidden window still counts as open.
bool EffectManager::isEditOpen(int ch) const {
    const int s = ch >= 0 && ch <= 3 ? effectType(ch) : -1;
    return s >= 0 && isEffectOn(ch) && editChannel[s] == ch;
}

EffectWindow* EffectManager::windowFor(int ch) const {
    return ch >= 0 && ch <= 3 ? window(effectType(ch)) : nullptr;
}

// Accepts the -1 of effectType and gives null for it. The QPointer also reads null once the window
// is destroyed.
EffectWindow* EffectManager::window(int type) const {
    return type >= 0 && type < kEffectTypeCount ? windows[type].data() : nullptr;
}

// Changes the type in the model, for a linked partner too, and re-enables the effect if it was on.
// If ch is being edited, the editor follows: from type 0 to 3, slot 0 is closed first, then slot 3
// is opened or its window taken over.
void EffectManager::changeEffectType(int ch, int t) {
    if (ch < 0 || ch > 3 || t < 0 || t >= kEffectTypeCount) return;
    const int s = effectType(ch);
    const bool linked = isLinked(ch);
    auto enable = [&] { return enableEffect(ch, true, linked); };
    if (s >= 0 && isEffectOn(ch) && editChannel[s] == ch) {
        closeWindow(ch);
        setupData->setChannelFxType(ch, t);
        if (linked) setupData->setChannelFxType(partner(ch), t);
        // On refusal, state 1 makes the listeners show what the device really holds.
        if (!enable()) {
            setEditState(ch, 1);
            return;
        }
        if (!window(effectType(ch)))
            openWindow(ch);
        else
            setEditState(ch, 2);
        return;
    }
    // Taken before the type changes, since s is the old slot. The QPointer turns null if the
    // window is destroyed while enable() runs.
    const QPointer<EffectWindow> old = window(s);
    setupData->setChannelFxType(ch, t);
    if (linked) setupData->setChannelFxType(partner(ch), t);
    if (!isEffectOn(ch)) return;
    if (!enable()) return;
    if (old) old->setEffectChannel(old->channel());
    if (EffectWindow* now = window(effectType(ch))) now->setEffectChannel(now->channel());
}

void EffectManager::slotKLMEffectStateChanged(int ch, int state, int) { setEditState(ch, state); }

// The window has already switched channel by itself, so only the bookkeeping and the signals
// follow here.
void EffectManager::slotEffectChannelChanged(int ch) {
    const int s = ch >= 0 && ch <= 3 ? effectType(ch) : -1;
    if (s < 0) return;
    const int e = editChannel[s];
    if (e != -1) {
        // The old channel is reported before the new one. If the window moves from 0 to its linked
        // partner 1, channel 1 first gets 1 and then 2, and so ends as edited.
        emit effectEditValueChanged(e, 1);
        if (isLinked(e)) emit effectEditValueChanged(partner(e), 1);
    }
    editChannel[s] = ch;
    emit effectEditValueChanged(ch, 2);
}

// Moves an editor from the odd channel of a pair to the even one: for ch 2 with the window on 3, 2
// becomes edited, 3 drops to 1 and the window switches to 2. Odd arguments are ignored.
void EffectManager::retargetOnPair(int ch) {
    if (ch < 0 || ch > 3 || ch % 2 != 0) return;
    const int s = effectType(ch);
    if (s < 0 || editChannel[s] != ch + 1 || !isEffectOn(ch)) return;
    emit effectEditValueChanged(ch, 2);
    emit effectEditValueChanged(ch + 1, 1);
    editChannel[s] = ch;
    if (EffectWindow* w = windows[s]) w->setEffectChannel(ch);
}

// Closes the odd channel's editor unless the even channel has an effect of the same kind. In that
// case the window stays, and retargetOnPair can move it.
void EffectManager::linkChanged(int ch, bool on) {
    if (!on || ch < 0 || ch > 3) return;
    // Either channel of the pair may be passed: 2 and 3 both give even 2 and odd 3.
    const int even = ch & ~1, odd = ch | 1;
    if (isEffectOn(even)) {
        if (setupData->channelFxKind(even) == setupData->channelFxKind(odd)) return;
        if (!isEditOpen(even)) {
            if (isEditOpen(odd)) {
                closeWindow(odd);
                emit effectEditValueChanged(odd, 1);
            }
            return;
        }
    }
    if (isEditOpen(odd)) {
        closeWindow(odd);
        emit effectEditValueChanged(odd, 1);
    }
}

void EffectManager::linkChangedAfter(int ch, bool on) {
    if (ch < 0 || ch > 3 || ch % 2 != 0) return;
    client::IXHQuorvel* mem = memory();
    if (on && mem) {
        const int kind = setupData->channelFxKind(ch);
        const int kindOdd = setupData->channelFxKind(ch + 1);
        const auto d = uint32_t(SetupData::deviceChannel(ch));
        const auto dOdd = uint32_t(SetupData::deviceChannel(ch + 1));
        // Asks whether the even channel's kind would also fit on the odd one. If it does not and
        // the odd channel has no effect, the effects of both are removed and the type returns to
        // 0.
        if (mem->CheckEffectResources(uint32_t(kind), dOdd) != kFits && !isEffectOn(ch + 1)) {
            mem->RemoveEffect(uint32_t(kind), d);
            mem->RemoveEffect(uint32_t(kindOdd), dOdd);
            // Comes before the type change, because the open window is found through the old type.
            setEditState(ch, 1);
            changeEffectType(ch, 0);
        }
    }
    retargetOnPair(ch);
}

// Takes the slot directly and ignores the channel, so it works whatever type the channel has by
// now. No edit state is emitted.
void EffectManager::closeTypeWindow(int, int t) {
    if (t < 0 || t >= kEffectTypeCount || !windows[t]) return;
    EffectWindow* w = windows[t];
    const bool blocked = w->blockSignals(true);
    w->close();
    w->blockSignals(blocked);
    windows[t] = nullptr;
    editChannel[t] = -1;
}

// Ends editing and removes the effect for each edited channel that is no longer among the four
// input indices.
void EffectManager::slotDigitalLayoutChanged() {
    for (int s = 0; s < kEffectTypeCount; ++s) {
        const int ch = editChannel[s];
        if (ch == -1) continue;
        bool active = false;
        for (int i = 0; i < 4; ++i) active = active || SetupData::inputIndex(i) == ch;
        if (active) continue;
        setEditState(ch, 1);
        if (client::IXHQuorvel* mem = memory())
            mem->RemoveEffect(uint32_t(setupData->channelFxKind(ch)), uint32_t(SetupData::deviceChannel(ch)));
    }
}

void EffectManager::showWindows() {
    for (int s = 0; s < kEffectTypeCount; ++s)
        if (editChannel[s] != -1 && windows[s]) windows[s]->show();
}

void EffectManager::hideWindows() {
    for (int s = 0; s < kEffectTypeCount; ++s)
        if (editChannel[s] != -1 && windows[s]) windows[s]->hide();
}

// The close is posted and handled later by the event loop. Signals are not blocked, so closed can
// still reach setEditState and clear the slot. Qt owns the posted events.
void EffectManager::closeWindows() {
    for (const auto& w : windows)
        if (w) QCoreApplication::postEvent(w, new QCloseEvent());
}

// Deletes at once, so no window outlives the destructor; Qt drops events still posted to a deleted
// object.
void EffectManager::deleteWindows() {
    for (auto& w : windows) {
        delete w.data();
        w = nullptr;
    }
}

// ---- MasterEffectManager ----------------------------------------------------------------

MasterEffectManager::MasterEffectManager(SetupData* setupData, client::IXHQuorvel* memory)
    : QObject(nullptr),
      setupData(setupData),
      mainWidget(qobject_cast<QWidget*>(setupData->parent())),
      memory_(memory) {}

MasterEffectManager::~MasterEffectManager() { deleteWindow(); }

client::IXHQuorvel* MasterEffectManager::memory() const {
    return memory_ ? memory_ : setupData->memoryApi();
}

// State 2 shows or creates the window. Unlike in EffectManager, any other state closes it, and the
// report goes out under the fixed master channel whatever ch is.
void MasterEffectManager::setEditState(int ch, int state) {
    if (state == 2) {
        if (window) {
            window->show();
            window->raise();
            return;
        }
        if (!mainWidget) return;
        // The window starts with the type the device holds, or with 0 if that cannot be read.
        const int32_t type = readValue(memory(), client::FxRevType, 0);
        window = new EffectWindow(setupData, memory(), true, 0, type, ch, frameOf(mainWidget));
        connect(window, &EffectWindow::closed, this,
                [this](int c, int s, int) { slotMasterEffectStateChanged(c, s); });
        return;
    }
    emit effectEditValueChanged(kMasterChannel, 1);
    if (window) {
        // Its own close path already reported; a posted close would otherwise report twice.
        EffectWindow* w = window;
        // Cleared before close(), so code that runs during the close already finds no current
        // window.
        window = nullptr;
        const bool blocked = w->blockSignals(true);
        w->close();
        w->blockSignals(blocked);
    }
}

EffectWindow* MasterEffectManager::currentWindow() const { return window; }

void MasterEffectManager::slotMasterEffectStateChanged(int ch, int state) { setEditState(ch, state); }

void MasterEffectManager::showWindow() {
    if (window) window->show();
}

void MasterEffectManager::hideWindow() {
    if (window) window->hide();
}

// Posted with signals left on, so the window's own closed signal leads back to setEditState.
void MasterEffectManager::closeWindow() {
    if (window) QCoreApplication::postEvent(window, new QCloseEvent());
}

void MasterEffectManager::deleteWindow() {
    delete window.data();
    window = nullptr;
}

}  // namespace xh::mixer
