/*
 * Keeps a strip's kind and device channel, and builds the mute, solo, send, pan and fader section
 * on top of them. Kind picks the group of device elements and channel picks the address, so both
 * have to be set before the controls are built and bound. The bound controls are given the
 * device's memory interface directly, while the slots add what a binding does not cover: the Alt
 * and Shift+Control shortcuts, and mute and solo clicks that go through MuteSolo. bindMix can run
 * again later to move the same controls to another mix.
 */
#include "base_strip.h"

#include "abstract_controller.h"
#include "buttons.h"
#include "cdial.h"
#include "fader_controller.h"
#include "main_window.h"
#include "mixer_util.h"
#include "mute_solo.h"
#include "overlays.h"
#include "quorvel/element_map.h"
#include "send_module.h"
#include "setup_data.h"
#include "text_slider.h"

namespace xh::mixer {

namespace {

using namespace quorvel;

// Compared for equality with the whole modifier state, so Alt held together with Shift does not
// count as Alt.
constexpr int kAlt = Qt::AltModifier;
constexpr int kShiftControl = Qt::ShiftModifier | Qt::ControlModifier;

// Per kind group (inputs, workstation return, master): the elements of mix 1.
constexpr uint16_t kLevelElements[3] = {ChSendMixBus1Level, DawSendMixBus1Level, MasterMixBus1Level};
constexpr uint16_t kPanElements[3] = {ChSendMixBus1Pan, DawSendMixBus1Bal, MasterMixBus1Bal};

// Holds the elements of mix 1; bindMix reaches the other mixes by adding the mix index, so the
// elements of one kind of control must be numbered consecutively by mix.
struct MixElements {
    uint16_t mute, solo, pan, level;
};
constexpr MixElements kInputMix{ChSendMixBus1Onf, ChSendMixBus1SoloOnf, ChSendMixBus1Pan,
                                ChSendMixBus1Level};
constexpr MixElements kDawMix{DawSendMixBus1Onf, DawSendMixBus1SoloOnf, DawSendMixBus1Bal,
                              DawSendMixBus1Level};

// 0 inputs, 1 workstation return, 2 master, -1 none.
int kindGroup(int kind) {
    if (kind >= 0 && kind <= 3) return 0;
    if (kind == 4 || kind == 5) return 1;
    if (kind == 6 || kind == 7) return 2;
    return -1;
}

constexpr int kCentred = Qt::AlignHCenter | Qt::AlignVCenter;

}  // namespace

// ---- BaseStrip

BaseStrip::BaseStrip(QWidget* parent, int stripIndex, SetupData* setupData)
    : QWidget(parent), setupData_(setupData), stripIndex_(stripIndex) {
    if (setupData_) {
        // The kind comes first because the device channel is worked out from it.
        kind_ = SetupData::inputIndex(stripIndex);
        channel_ = SetupData::deviceChannel(kind_);
    }
}

// Takes kind and channel as given, but a later refreshChannel with a setup model replaces both
// with values worked out from the strip index.
BaseStrip::BaseStrip(QWidget* parent, int stripIndex, int kind, int channel, SetupData* setupData)
    : QWidget(parent), setupData_(setupData), stripIndex_(stripIndex), kind_(kind),
      channel_(channel) {}

// Changes the two numbers only. Controls that are already bound stay on the address they were
// given until they are bound again.
void BaseStrip::refreshChannel() {
    if (!setupData_) return;
    kind_ = SetupData::inputIndex(stripIndex_);
    channel_ = SetupData::deviceChannel(kind_);
}

client::IXHQuorvel* BaseStrip::memory() const {
    return setupData_ ? setupData_->memoryApi() : nullptr;
}

QFont BaseStrip::stripFont() const { return fontEbm8RegularOf(this); }

// The group selects the entry: kind 5 is group 1, so an Alt fader move writes DawSendMixBus1Level.
// The table holds mix 1 elements and no mix offset is added here.
void BaseStrip::altWrite(const uint16_t (&elements)[3], int channel, int value) {
    const int group = kindGroup(kind_);
    if (group < 0 || keyboardModifiers() != kAlt) return;
    client::IXHQuorvel* m = memory();
    // The control's own write was held back the same way.
    if (!AbstractController::deviceWritable(m)) return;
    m->WriteValue(elements[group], uint16_t(channel), value, true);
}

void BaseStrip::altWriteFader(int channel, int value) { altWrite(kLevelElements, channel, value); }

void BaseStrip::altWritePan(int channel, int value) { altWrite(kPanElements, channel, value); }

// The mix index is an offset from the first mix: mix 2 writes ChSendMixBus1Level + 2. Only a strip
// of kind 0 to 3 can start this write, which covers the channels in one call instead of a loop.
void BaseStrip::allInputsFader(int kind, int value, int mix) {
    if (kind < 0 || kind > 3 || keyboardModifiers() != kShiftControl) return;
    client::IXHQuorvel* m = memory();
    if (!AbstractController::deviceWritable(m)) return;
    m->WriteValueAllChannels(uint16_t(ChSendMixBus1Level + mix), value, true);
}

// ---- ChStripBase

ChStripBase::ChStripBase(QWidget* parent, int stripIndex, SetupData* setupData)
    : BaseStrip(parent, stripIndex, setupData) {
    buildControls();
}

ChStripBase::ChStripBase(QWidget* parent, int stripIndex, int kind, int channel,
                         SetupData* setupData)
    : BaseStrip(parent, stripIndex, kind, channel, setupData) {
    buildControls();
}

// Creates the controls, binds them, and connects the signals last, so a value that a binding puts
// into a control during construction does not run the slots below.
void ChStripBase::buildControls() {
    const QFont font = stripFont();
    mute_ = new SimpleToggleButtonController(this, QPoint(4, 272),
                                             QStringLiteral(":/images/xh_btn_mute.png"), false);
    mute_->setInverted(true);  // checked = muted
    solo_ = new SimpleToggleButtonController(this, QPoint(4, 298),
                                             QStringLiteral(":/images/xh_btn_solo.png"), false);
    if (isInput()) {
        // Other kinds leave send_ null, which is why its later uses test it first.
        send_ = new SendModule(this, kind(), setupData());
        send_->move(1, 149);
    }
    // The guard reaches 6 pixels past the knob on each side. It is created first because Qt stacks
    // later siblings on top, and the knob has to stay above it.
    panGuard_ = new IgnoreMouseWidget(this, corners(6, 203, 45, 242));
    pan_ = makeKnob(this, corners(12, 209, 39, 236), QStringLiteral(":/images/xh_knob_wh.png"), -16,
                    16, 90, QStringLiteral("Pan"));
    panValue_ = makeValueField(this, corners(4, 244, 45, 253), kValueBackground, font, -16, 16);
    faderGuard_ = new IgnoreMouseWidget(this, corners(26, 257, 49, 422));
    fader_ = new FaderController(this, corners(32, 261, 47, 423),
                                 QStringLiteral(":/images/xh_fdr_silver.png"));
    faderValue_ = makeValueField(this, corners(1, 424, 48, 433), kValueBackground, font);
    name_ = new LabelController(this, corners(1, 437, 48, 446));
    name_->alignment = kCentred;
    name_->textColor = QColor(167, 167, 167);
    name_->setFont(font);
    if (setupData()) name_->setText(setupData()->channelName(kind(), false));

    bindMix(0);
    // The send address is set once, outside bindMix, so it does not follow a change of mix.
    if (send_) send_->setAddress(ChSendFxBusLevel, uint16_t(channel()));

    if (SetupData* s = setupData()) {
        connect(s, &SetupData::knobMouseControlChanged, this,
                &ChStripBase::slotKnobMouseControlChanged);
        connect(s, &SetupData::sliderMouseControlChanged, this,
                &ChStripBase::slotSliderMouseControlChanged);
    }
    connect(mute_, &ToggleButtonController::toggled, this, &ChStripBase::slotMuteButtonClicked);
    connect(solo_, &ToggleButtonController::toggled, this, &ChStripBase::slotSoloButtonClicked);
    connect(fader_, &FaderController::valueChanged, this, &ChStripBase::slotFaderValueChanged);
    // The number field shares the fader's slot, so typing a value triggers the same modifier
    // shortcuts as moving the fader.
    connect(faderValue_, &TextSliderController::valueChanged, this,
            &ChStripBase::slotFaderValueChanged);
    connect(fader_, &FaderController::doubleClicked, this, &ChStripBase::slotFaderDoubleClicked);
    connect(pan_, &DialController::valueChanged, this, &ChStripBase::slotPanValueChanged);
    connect(panValue_, &TextSliderController::valueChanged, this,
            &ChStripBase::slotPanValueChanged);
}

void ChStripBase::bindMix(int mix) {
    // A strip of no channel, or of a kind without these elements, touches no device value.
    const int group = kindGroup(kind());
    // The master kinds, group 2, also leave here: they have no MixElements row.
    if (group != 0 && group != 1) return;
    const MixElements& e = group == 0 ? kInputMix : kDawMix;
    client::IXHQuorvel* m = memory();
    const auto ch = uint16_t(channel());
    // With mix 2 on an input strip the pan knob and its number field both go to ChSendMixBus1Pan +
    // 2. Knob and field share one element, as do the fader and its field.
    mute_->bind(uint16_t(e.mute + mix), ch, m);
    solo_->bind(uint16_t(e.solo + mix), ch, m);
    pan_->bind(uint16_t(e.pan + mix), ch, m);
    panValue_->bind(uint16_t(e.pan + mix), ch, m);
    fader_->bind(uint16_t(e.level + mix), ch, m);
    faderValue_->bind(uint16_t(e.level + mix), ch, m);
}

void ChStripBase::slotKnobMouseControlChanged(int val) {
    const int mode = val != 0 ? 2 : 0;
    // Any non-zero setting becomes mouse mode 2, whereas the slider setting below is passed on
    // unchanged.
    pan_->dial()->mouseMode = mode;
    if (send_) send_->knob()->dial()->mouseMode = mode;
}

void ChStripBase::slotSliderMouseControlChanged(int val) { fader_->clickMode = val; }

void ChStripBase::slotMuteButtonClicked(bool checked) {
    if (kind() < 0 || kind() >= MuteSolo::columnCount() || !setupData() || !setupData()->muteSolo()) return;
    // The button is checked when muted, but muteClicked gets the opposite sense: a click that
    // checks it passes false. Solo passes its state as it is.
    setupData()->muteSolo()->muteClicked(kind(), !checked);
}

void ChStripBase::slotSoloButtonClicked(bool checked) {
    if (kind() < 0 || kind() >= MuteSolo::columnCount() || !setupData() || !setupData()->muteSolo()) return;
    setupData()->muteSolo()->soloClicked(kind(), checked, solo_);
}

void ChStripBase::slotFaderValueChanged(int value) {
    // Each helper tests for its exact modifier combination, so at most one of these two calls
    // writes, and a plain move causes neither.
    altWriteFader(fader_->channel(), value);
    allInputsFader(kind(), value, setupData() ? setupData()->outputChannel() : 0);
}

void ChStripBase::slotPanValueChanged(int value) { altWritePan(pan_->channel(), value); }

void ChStripBase::slotFaderDoubleClicked() { fader_->setValue(kFaderDoubleClickValue, true); }

}  // namespace xh::mixer
