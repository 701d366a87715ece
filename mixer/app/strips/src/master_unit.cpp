/*
 * Builds the strips beside the input units and keeps their controls tied to the selected output. A
 * change of output in the setup model arrives at the slotOutputChannelChanged slots, which point
 * the output-dependent controls at that output's device elements and then patch the meters to it.
 * User actions go the other way: the controls signal the slots, whose direct device writes are
 * made only while the device can take them, or which pass the edit state to the master effect
 * manager. States coming back are put on the buttons with their signals blocked, so that they are
 * not sent out again.
 */
#include "master_unit.h"

#include <QSignalBlocker>

#include "abstract_controller.h"
#include "buttons.h"
#include "effect_manager.h"
#include "fader_controller.h"
#include "meter_controller.h"
#include "mixer_util.h"
#include "overlays.h"
#include "popup_menu_box.h"
#include "quorvel/element_map.h"
#include "setup_data.h"
#include "strip_layout.h"

namespace xh::mixer {

namespace {

using namespace quorvel;

const QString kMeterLeds = QStringLiteral(":/images/xh_ln4_meter_led_on.png");
const QString kSmallKnob = QStringLiteral(":/images/xh_knob_s_wh.png");
const QColor kReverbBackground(60, 60, 60);
// The strip's last column: the unit is 67 wide (55 to 121 of its area). The value, fader and
// name boxes end here, as every strip's do at its own: at 68 they ran 2 px past the edge,
// where they were cut and their texts sat off the strip's middle.
constexpr int kLastColumn = 66;

// Without a setup model the meter is still placed but stays unbound, so the callers need no check
// of their own. The index picks the meter to follow in the model service: the workstation strip
// uses 4 and 5, the master 6 and 7.
MeterController* makeMeter(QWidget* parent, const QPoint& at, int index, SetupData* setupData) {
    auto* meter = new MeterController(parent, at, kMeterLeds, QString(), 0);
    if (setupData) meter->bindMeter(uint16_t(index), setupData->modelService());
    return meter;
}

}  // namespace

// ---- DawUnit

DawUnit::DawUnit(QWidget* parent, SetupData* setupData) : ChStripBase(parent, 0, 4, 0, setupData) {
    meters_[0] = makeMeter(this, QPoint(15, 20), 4, setupData);
    meters_[1] = makeMeter(this, QPoint(31, 20), 5, setupData);
    if (setupData)
        connect(setupData, &SetupData::outputChannelChanged, this, &DawUnit::slotOutputChannelChanged);
}

void DawUnit::slotOutputChannelChanged(int index) {
    // An index that is no output is dropped here, before it can reach the binding or the device
    // patch.
    if (!SetupData::isOutputChannel(index)) return;
    bindMix(index);
    client::IXHQuorvel* m = memory();
    // The rebinding above is done even while the device cannot be written; only the meter patch is
    // left out then.
    if (AbstractController::deviceWritable(m)) m->SetValue(PatchDawMeter, 0, index, 0, 0, true);
}

// ---- MasterUnit

MasterUnit::MasterUnit(QWidget* parent, SetupData* setupData)
    : BaseStrip(parent, 0, 6, 0, setupData) {
    const QFont font = stripFont();
    client::IXHQuorvel* m = memory();
    meters_[0] = makeMeter(this, QPoint(25, 20), 6, setupData);
    meters_[1] = makeMeter(this, QPoint(41, 20), 7, setupData);
    send_ = new ToggleButtonController(this, QPoint(12, 106), QStringLiteral(":/images/xh_btn_send.png"),
                                       false);
    effect_ = new ToggleButtonController(this, QPoint(34, 106), QStringLiteral(":/images/xh_btn_e.png"),
                                         true);

    reverbType_ = new PopupMenuBoxController2(this, corners(12, 132, 54, 142), 15, 1);
    styleSelector(reverbType_);
    reverbType_->setFont(font);
    // The order fixes the index of each type: HALL is 0, ROOM 1 and PLATE 2. The
    // setCurrentIndex(0, true) further down relies on HALL being first.
    for (const char* name : {"HALL", "ROOM", "PLATE"}) reverbType_->addItem(QString::fromLatin1(name));

    // Each guard is created before the control it surrounds: Qt stacks later siblings on top, so
    // the control keeps its own mouse events. This one spans 1 to 35 around a knob at 6 to 30, a
    // margin of 5 px on both sides.
    guards_[0] = new IgnoreMouseWidget(this, corners(1, 153, 35, 187));
    reverbTime_ = makeKnob(this, corners(6, 158, 30, 182), kSmallKnob, 0, 69, 150,
                           QStringLiteral("Reverb Time"));
    // The value field and its knob show the same element, so their ranges must agree: here 0 to 69
    // in both.
    reverbTimeValue_ = makeValueField(this, corners(1, 189, 32, 198), kReverbBackground, font, 0, 69);
    guards_[1] = new IgnoreMouseWidget(this, corners(34, 153, 68, 187));
    reverbReturn_ = makeKnob(this, corners(39, 158, 63, 182), kSmallKnob, 0, 127, 150,
                             QStringLiteral("Reverb Return"));
    reverbReturnValue_ = makeValueField(this, corners(34, 189, 65, 198), kReverbBackground, font);
    guards_[2] = new IgnoreMouseWidget(this, corners(15, 203, 54, 242));
    // The range is symmetric, -16 to 16, which gives 33 positions with 0 in the middle.
    balance_ = makeKnob(this, corners(21, 209, 48, 236), QStringLiteral(":/images/xh_knob_wh.png"), -16,
                        16, 90, QStringLiteral("Pan"));
    balanceValue_ = makeValueField(this, corners(1, 244, kLastColumn, 253), kValueBackground, font, -16, 16);
    mute_ = new SimpleToggleButtonController(this, QPoint(14, 272),
                                             QStringLiteral(":/images/xh_btn_mute.png"), false);
    mute_->setInverted(true);  // checked = muted
    guards_[3] = new IgnoreMouseWidget(this, corners(36, 257, 62, 428));
    fader_ = new FaderController(this, corners(42, 261, 57, 423), QStringLiteral(":/images/xh_fdr_red.png"));
    faderValue_ = makeValueField(this, corners(1, 424, kLastColumn, 433), kValueBackground, font);
    name_ = new LabelController(this, corners(1, 437, kLastColumn, 446));
    name_->alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    name_->textColor = QColor(167, 167, 167);
    name_->setFont(font);
    if (setupData) name_->setText(setupData->channelName(kind(), false));

    // Reverb type and time have one element for all outputs, so they are bound once here; the
    // controls with an element per output are bound in bindOutput.
    reverbType_->bind(FxRevType, 0, m);
    reverbTime_->bind(FxRevTime, 0, m);
    reverbTimeValue_->bind(FxRevTime, 0, m);
    bindOutput(0);
    // Hall until the device says otherwise: the type is written once, here.
    reverbType_->show();
    reverbType_->setCurrentIndex(0, true);
    // SLOT() turns the method into a string that is looked up at run time. Renaming
    // updateReverbSendButton or changing its signature without changing this line still compiles,
    // but the button then stops following the device.
    new NotificationController(this, m, this, PatchFxSend, 0, SLOT(updateReverbSendButton()));

    if (setupData) {
        connect(setupData, &SetupData::outputChannelChanged, this, &MasterUnit::slotOutputChannelChanged);
        connect(setupData, &SetupData::knobMouseControlChanged, this,
                &MasterUnit::slotKnobMouseControlChanged);
        connect(setupData, &SetupData::sliderMouseControlChanged, this,
                &MasterUnit::slotSliderMouseControlChanged);
        // The manager may be null; the effect button then gets no state from it, and
        // slotEffectButtonClicked makes the same check before using it.
        if (MasterEffectManager* manager = setupData->masterEffectManager())
            connect(manager, &MasterEffectManager::effectEditValueChanged, this,
                    &MasterUnit::slotEffectEditValueChanged);
    }
    // The controls are connected after they have been bound and given their first values, so that
    // set-up does not run the slots as if the user had moved something.
    connect(send_, &ToggleButtonController::toggled, this, &MasterUnit::slotReverbSendButtonClicked);
    connect(mute_, &ToggleButtonController::toggled, this, &MasterUnit::slotMuteButtonClicked);
    connect(fader_, &FaderController::valueChanged, this, &MasterUnit::slotFaderValueChanged);
    connect(faderValue_, &TextSliderController::valueChanged, this, &MasterUnit::slotFaderValueChanged);
    connect(fader_, &FaderController::doubleClicked, this, &MasterUnit::slotFaderDoubleClicked);
    connect(balance_, &DialController::valueChanged, this, &MasterUnit::slotPanValueChanged);
    connect(balanceValue_, &TextSliderController::valueChanged, this, &MasterUnit::slotPanValueChanged);
    connect(effect_, &ToggleButtonController::toggled, this, &MasterUnit::slotEffectButtonClicked);
    connect(reverbReturn_, &DialController::valueChanged, this,
            &MasterUnit::slotReverbReturnValueChanged);
    connect(reverbReturnValue_, &TextSliderController::valueChanged, this,
            &MasterUnit::slotReverbReturnValueChanged);
}

// Relies on the elements of the outputs being numbered consecutively from bus 1: index 1 binds the
// fader to MasterMixBus1Level + 1 and the mute button to MasterMixBus1Onf + 1, both on channel 0.
// The index is not checked here, so callers must pass a valid output. A control and its value
// field must move together, or they would show different outputs.
void MasterUnit::bindOutput(int index) {
    client::IXHQuorvel* m = memory();
    fader_->bind(uint16_t(MasterMixBus1Level + index), 0, m);
    faderValue_->bind(uint16_t(MasterMixBus1Level + index), 0, m);
    reverbReturn_->bind(uint16_t(FxRevBus1Level + index), 0, m);
    reverbReturnValue_->bind(uint16_t(FxRevBus1Level + index), 0, m);
    mute_->bind(uint16_t(MasterMixBus1Onf + index), 0, m);
    balance_->bind(uint16_t(MasterMixBus1Bal + index), 0, m);
    balanceValue_->bind(uint16_t(MasterMixBus1Bal + index), 0, m);
}

// Evaluated afresh on each call, so callers should not keep the result. Binding and reading use
// memory() instead, as they do not depend on the device being writable.
client::IXHQuorvel* MasterUnit::writableMemory() const {
    client::IXHQuorvel* m = memory();
    return AbstractController::deviceWritable(m) ? m : nullptr;
}

void MasterUnit::slotReverbSendButtonClicked(bool isOn) {
    if (!setupData()) return;
    if (client::IXHQuorvel* m = writableMemory())
        m->SetValue(PatchFxSend, 0, setupData()->outputChannel(), 0, 0, true);
    // The send always comes from the selected output: the button cannot be switched off.
    if (!isOn) updateReverbSendButton();
}

// The rebinding precedes the button update and the meter patch, and neither of the first two
// depends on the device being writable.
void MasterUnit::slotOutputChannelChanged(int index) {
    if (!SetupData::isOutputChannel(index)) return;
    bindOutput(index);
    updateReverbSendButton();
    if (client::IXHQuorvel* m = writableMemory()) m->SetValue(PatchMasterMeter, 0, index, 0, 0, true);
}

void MasterUnit::updateReverbSendButton() {
    client::IXHQuorvel* m = memory();
    if (!m || !setupData()) return;
    // Zero is also the number of the first output, so a read that left this untouched would count
    // as output 0.
    int32_t source = 0;
    m->GetValue(PatchFxSend, 0, &source, 0);
    // Without the blocker a change coming from the device would be answered with a write. If the
    // source became output 1 while output 0 is selected, unchecking the button would run the click
    // slot and set the source back to 0.
    const QSignalBlocker quiet(send_);
    send_->setChecked(source == setupData()->outputChannel());
}

void MasterUnit::slotMuteButtonClicked(bool toggle) {
    // Alt must be the one modifier held: Alt together with Shift fails this test too. The element
    // holds the "on" state, the reverse of the button, so checking it (toggle true) writes false.
    if (keyboardModifiers() != Qt::AltModifier) return;
    if (client::IXHQuorvel* m = writableMemory()) m->WriteValue(MasterMixBus1Onf, mute_->channel(), !toggle, true);
}

// The fader and its value field both report here. They are bound to the same element and channel,
// so the fader's channel serves for either.
void MasterUnit::slotFaderValueChanged(int value) { altWriteFader(fader_->channel(), value); }

void MasterUnit::slotPanValueChanged(int value) { altWritePan(balance_->channel(), value); }

void MasterUnit::slotEffectButtonClicked(bool on) {
    if (!setupData() || !setupData()->masterEffectManager()) return;
    // State 2 stands for a checked button and 1 for an unchecked one, the same coding that
    // slotEffectEditValueChanged reads back.
    setupData()->masterEffectManager()->setEditState(kind(), on ? 2 : 1);
}

void MasterUnit::slotKnobMouseControlChanged(int val) {
    // Any non-zero setting becomes mode 2, so 1 and 3 have the same effect; 0 stays 0.
    const int mode = val != 0 ? 2 : 0;
    for (DialController* knob : {reverbTime_, reverbReturn_, balance_}) knob->dial()->mouseMode = mode;
}

void MasterUnit::slotSliderMouseControlChanged(int val) { fader_->clickMode = val; }

void MasterUnit::slotEffectEditValueChanged(int stripCh, int buttonStatus) {
    if (stripCh != kind()) return;
    // Blocked because setChecked would otherwise run slotEffectButtonClicked and send the state
    // straight back to the manager. Status 0 disables and unchecks the button, 1 enables it
    // unchecked, and 2 enables it checked.
    const QSignalBlocker quiet(effect_);
    effect_->setEnabled(buttonStatus != 0);
    effect_->setChecked(buttonStatus != 0 && buttonStatus != 1);
    effect_->update();
}

void MasterUnit::slotFaderDoubleClicked() { fader_->setValue(kFaderDoubleClickValue, true); }

void MasterUnit::slotReverbReturnValueChanged(int val) {
    if (keyboardModifiers() != Qt::AltModifier) return;
    if (client::IXHQuorvel* m = writableMemory()) m->WriteValue(FxRevBus1Level, 0, val, true);
}

// ---- HeadPhoneUnit

HeadPhoneUnit::HeadPhoneUnit(QWidget* parent, SetupData* setupData)
    : QWidget(parent), setupData_(setupData) {
    indicator_ = new LabelController(this, QPoint(3, 295), QStringLiteral(":/images/xh_ln4_btn_hp.png"),
                                     true);
}

}  // namespace xh::mixer
