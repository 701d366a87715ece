/*
 * Runs the effect slot of a strip: an on/off button, an edit button and a type selector. Clicks
 * are passed to the effect manager, whose signals, together with the setup model's type signal,
 * come back to set the controls. Buttons are set with their signals blocked, so a reported state
 * does not return as a click. The edit button is disabled whenever the effect is off. A type
 * change while editing is finished in customEvent, from an event posted to the module itself.
 */
#include "effect_module.h"
#include "strip_layout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPalette>
#include <QPixmap>
#include <QSignalBlocker>

#include "buttons.h"
#include "effect_manager.h"
#include "popup_menu_box.h"
#include "setup_data.h"

namespace xh::mixer {

namespace {

// The position is the type number used by the selector. A linked pair's list holds only the first
// entry.
const char* const kTypeNames[kEffectTypeCount] = {"Ch.Strip", "Clean", "Crunch", "Lead", "Drive"};

// Sets a button's state without reaching any slot.
void setDown(ToggleButtonController* button, bool down) {
    const QSignalBlocker quiet(button);
    button->setChecked(down);
}

}  // namespace

EffectModule::EffectModule(QWidget* parent, const QRect& geometry, int channel,
                           SetupData* setupData, const QString& backgroundPath,
                           const QPoint& origin)
    : BaseStrip(parent, channel, setupData) {
    setBackgroundPicture(this, backgroundPath);
    setGeometry(geometry);
    setFont(stripFont());

    onOff_ = new ToggleButtonController(this, origin, QStringLiteral(":/images/xh_btn_on.png"),
                                        false);
    onOff_->setToolTip(QStringLiteral("Activate Effect"));
    connect(onOff_, &ToggleButtonController::toggled, this, &EffectModule::slotOnOffBtnClicked);
    edit_ = new ToggleButtonController(this, origin + QPoint(22, 0),
                                       QStringLiteral(":/images/xh_btn_e.png"), true);
    // Stays disabled until the effect is switched on or the manager reports an edit state.
    edit_->setEnabled(false);
    connect(edit_, &ToggleButtonController::toggled, this, &EffectModule::slotEditBtnClicked);

    type_ = new PopupMenuBoxController2(
        this, corners(origin.x(), origin.y() + 26, origin.x() + 43, origin.y() + 36), 15, 1);
    type_->setOpenWithSingleItem(false);
    styleSelector(type_);
    type_->setFont(font());
    fillTypeSelector(false);
    type_->setCurrentIndex(0, false);
    connect(type_, &PopupMenuBoxController2::selected, this, &EffectModule::slotEffectTypeSelected);

    if (EffectManager* m = manager()) {
        connect(m, &EffectManager::effectOnOffValueChanged, this,
                &EffectModule::slotEffectOnOffValueChanged);
        connect(m, &EffectManager::effectEditValueChanged, this,
                &EffectModule::slotEffectEditValueChanged);
    }
    if (setupData)
        connect(setupData, &SetupData::chFxTypeChanged, this, &EffectModule::slotUpdateChFxType);
}

EffectManager* EffectModule::manager() const {
    return setupData() ? setupData()->effectManager() : nullptr;
}

int EffectModule::typeIndex() const {
    if (!setupData()) return 0;
    const int type =
        devparam::ChannelEffectType(setupData()->channelFxKind(kind()), setupData()->guitarFxType(kind()));
    // An amp type the mixer does not know leaves the selector as it shows.
    return type >= 0 ? type : type_->currentIndex();
}

// The base works out the new kind first, because refresh asks the manager and the model about that
// kind.
void EffectModule::refreshChannel() {
    BaseStrip::refreshChannel();
    refresh();
}

// The selection is saved before the list is emptied, then restored if it still fits: index 3
// survives a refill with five types but becomes 0 when linking leaves one.
void EffectModule::fillTypeSelector(bool linked) {
    int index = type_->currentIndex();
    type_->clearItems();
    const int count = linked ? 1 : kEffectTypeCount;
    for (int t = 0; t < count; ++t) type_->addItem(QString::fromLatin1(kTypeNames[t]));
    if (index >= count) index = 0;
    type_->setCurrentIndex(index, false);
}

void EffectModule::selectType(int index) {
    // An index past the end means the list was filled for a linked pair. Type 2 with one item
    // shown makes the list fill again from the current link state before it is selected.
    if (index >= int(type_->items().size()))
        fillTypeSelector(setupData() && setupData()->isPairLinked(kind()));
    type_->setCurrentIndex(index, false);
}

// Leaves the type alone, unlike refresh, and does not check the edit button when the effect is on;
// it only releases it when the effect is off.
void EffectModule::refreshOnOff() {
    if (!hasChannel() || !manager()) return;
    const bool on = manager()->isEffectOn(kind());
    setDown(onOff_, on);
    edit_->setEnabled(on);
    if (!on) setDown(edit_, false);
}

void EffectModule::refresh() {
    if (!hasChannel() || !manager()) return;
    const bool on = manager()->isEffectOn(kind());
    setDown(onOff_, on);
    {
        const QSignalBlocker quiet(type_);
        selectType(typeIndex());
    }
    edit_->setEnabled(on);
    setDown(edit_, manager()->isEditOpen(kind()));
}

void EffectModule::slotChFxInsPrePatchChanged(UINT32) { refreshOnOff(); }

void EffectModule::slotChFxInsPostPatchChanged(UINT32) { refreshOnOff(); }

void EffectModule::slotOnOffBtnClicked(bool on) {
    if (!hasChannel() || !manager()) return;
    // The buttons are set before the manager is told, so any state it signals back has the last
    // word.
    edit_->setEnabled(on);
    if (!on) setDown(edit_, false);
    manager()->onOffClicked(kind(), on);
}

void EffectModule::slotEditBtnClicked(bool on) {
    if (!hasChannel() || !manager()) return;
    // State 2 is editing and 1 is available but closed; slotEffectEditValueChanged reads the same
    // numbers and takes 0 as not available.
    manager()->setEditState(kind(), on ? 2 : 1);
}

void EffectModule::slotEffectOnOffValueChanged(int stripCh, bool on) {
    if (!hasChannel() || stripCh != kind()) return;
    setDown(onOff_, on);
    // Switching on does not enable the edit button here; that comes with the edit state signal or
    // the user's own click.
    if (on) return;
    edit_->setEnabled(false);
    setDown(edit_, false);
}

void EffectModule::slotEffectEditValueChanged(int ch, int status) {
    if (!hasChannel() || ch != kind()) return;
    const QSignalBlocker quiet(edit_);
    edit_->setEnabled(status != 0);
    edit_->setChecked(status != 0 && status != 1);
    edit_->update();
}

void EffectModule::slotEffectTypeSelected(int t) {
    if (!hasChannel() || !manager()) return;
    if (onOff_->isChecked()) {
        // Taken from the model, since the selector already shows the new choice. It is what the
        // selector returns to if the manager refuses the type; with the effect off no check is
        // made.
        const int old = typeIndex();
        if (!manager()->checkEffectType(kind(), t)) {
            const QSignalBlocker quiet(type_);
            selectType(old);
            return;
        }
    }
    manager()->changeEffectType(kind(), t);
}

void EffectModule::slotUpdateChFxType(int stripCh, int t) {
    if (!hasChannel() || stripCh != kind() || !manager()) return;
    // Without an open edit window there is nothing to close, so only the selector follows.
    if (!onOff_->isChecked() || !edit_->isChecked()) {
        selectType(t);
        return;
    }
    // The window of the old type shows this channel: it closes, and the new type's opens
    // once the model's signal has finished.
    const int old = type_->currentIndex();
    // The old type is read before selectType overwrites it. If the selector already shows t,
    // nothing is closed or reopened here.
    const bool closed = t != old;
    if (closed) manager()->closeTypeWindow(kind(), old);
    selectType(t);
    // Qt owns the event once posted and discards it if this module is destroyed first.
    if (closed && manager()->isEffectOn(kind()))
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(EventReopenAfterTypeChange)));
}

void EffectModule::customEvent(QEvent* event) {
    if (event->type() != QEvent::Type(EventReopenAfterTypeChange)) return;
    // Tested again because the effect may have been switched off between posting and delivery.
    if (!hasChannel() || !manager() || !manager()->isEffectOn(kind())) return;
    // The odd kind is the second strip of a linked pair, such as 3 beside 2. Its slot is hidden,
    // so its edit button is released and no window opens for it.
    if (setupData()->isPairLinked(kind()) && (kind() & 1)) {
        setDown(edit_, false);
        return;
    }
    if (edit_->isChecked()) manager()->setEditState(kind(), 2);
}

}  // namespace xh::mixer
