/*
 * Builds a settings page of image buttons and drop-down selectors and sends each choice to the
 * device memory, the setup model or both. The loopback switch and the input level work through
 * their bindings alone, the two mouse settings go through slots into the model, and the high-pass
 * frequency does both. Apart from that, one button starts an external program found through the
 * registry, and a dropped scene file is handed to the area manager.
 */
#include "setup_view.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QProcess>

#include "area_manager.h"
#include "buttons.h"
#include "combo_box.h"
#include "main_window.h"
#include "overlays.h"
#include "setup_data.h"
#include "xh/driver_registry.h"
#include "xhclient/elements.h"
#include "xhplat/registry.h"

namespace xh::mixer {

namespace {

using client::Element;

constexpr QSize kSetupPageSize{480, 473};
constexpr QSize kSelectorSize{142, 19};
constexpr int kSelectorButtonWidth = 19;

}  // namespace

SetupView::SetupView(QWidget* parent, SetupData* setupData, AreaManager* areaManager)
    : BaseArea(parent, setupData), areaManager_(areaManager) {
    setGeometry(QRect(QPoint(0, 0), kSetupPageSize));
    setAcceptDrops(true);
    setObjectName(QStringLiteral("setup"));
    setStyleSheet(QStringLiteral("#setup { background-image: url(:/images/xh_ln4_back_setup.png); }"));
    setAttribute(Qt::WA_StyledBackground);
    client::IXHQuorvel* memory = setupData ? setupData->memoryApi() : nullptr;

    controlPanelButton_ = new PushButtonController(this, QPoint(28, 52), QStringLiteral(":/images/xh_btn_cp.png"), false);
    connect(controlPanelButton_, qOverload<>(&PushButtonController::clicked), this,
            &SetupView::slotControlPanelButtonClicked);
    loopbackSwitch_ = new SimpleToggleButtonController(this, QPoint(152, 214),
                                                       QStringLiteral(":/images/xh_sw_square.png"), false);
    loopbackSwitch_->bind(Element::PatchLoopbackMode, 0, memory);

    ComboBoxController* hpf = addSelector(
        QPoint(28, 163), {QStringLiteral("40Hz"), QStringLiteral("60Hz"), QStringLiteral("80Hz"),
                          QStringLiteral("100Hz"), QStringLiteral("120Hz")});
    hpf->bind(Element::ChHpfFreq, 0, memory);
    connect(hpf, &ComboBoxController::selected, this, &SetupView::slotSelectedHpf);

    ComboBoxController* knob = addSelector(QPoint(28, 362), {QStringLiteral("Circular"), QStringLiteral("Linear")});
    ComboBoxController* slider = addSelector(QPoint(28, 413), {QStringLiteral("Touch"), QStringLiteral("Jump")});
    if (setupData) {
        // The stored settings are loaded before the selectors are connected, so showing them
        // cannot come back through the slots as a user's choice.
        knob->setCurrentIndex(setupData->knobMouseControl(), false);
        slider->setCurrentIndex(setupData->sliderMouseControl(), false);
    }
    connect(knob, &ComboBoxController::selected, this, &SetupView::slotSelectedKnobMouseControl);
    connect(slider, &ComboBoxController::selected, this, &SetupView::slotSelectedSliderMouseControl);

    ComboBoxController* level = addSelector(QPoint(28, 112), {QStringLiteral("+4dBu"), QStringLiteral("-10dBV")});
    level->bind(Element::HaInputGain, 1, memory);
    connect(level, &ComboBoxController::selected, this, &SetupView::slotSelectedInput34Level);
}

// Creates a selector owned by the page, with its button at the right end, x = 142 - 19 = 123. The
// list keeps the order of creation (high-pass, knob, slider, level), which is not the order from
// top to bottom.
ComboBoxController* SetupView::addSelector(const QPoint& at, const QStringList& texts) {
    auto* selector = new ComboBoxController(this, QRect(at, kSelectorSize),
                                            QPoint(kSelectorSize.width() - kSelectorButtonWidth, 0),
                                            QStringLiteral(":/images/xh_btn_pulldown.png"), 15, 1, true);
    applySelectorLook(selector);
    selector->setFont(fontEbm8RegularOf(this));
    for (const QString& text : texts) selector->addItem(text);
    selectors_ << selector;
    return selector;
}

void SetupView::slotSelectedHpf(int index) {
    if (setupData()) setupData()->setHpfFrequency(index);
}

void SetupView::slotSelectedKnobMouseControl(int index) {
    if (setupData()) setupData()->setKnobMouseControl(index);
}

void SetupView::slotSelectedSliderMouseControl(int index) {
    if (setupData()) setupData()->setSliderMouseControl(index);
}

// The selector's own binding has written the device value.
void SetupView::slotSelectedInput34Level(int) {}

// Reads the install folder from the 32-bit view of the machine's registry, which on 64-bit Windows
// is separate from the 64-bit one. Returns an empty string if the key cannot be opened or the
// value cannot be read.
QString SetupView::controlPanelProgram() {
    xhplat::RegKey key;
    if (xhplat::RegKey::Open(xhplat::RegRoot::LocalMachine, driver_registry::kMachineKey, key,
                             xhplat::RegAccess::Read, xhplat::RegView::Bits32) != ERROR_SUCCESS)
        return {};
    const std::optional<std::u16string> folder = key.ReadString(driver_registry::kPathValue);
    if (!folder) return {};
    return QString::fromStdU16String(driver_registry::ControlPanelProgramIn(*folder));
}

// All failures end in the same message box. An empty path is not absolute, so a failed registry
// lookup never gets as far as starting a process.
void SetupView::slotControlPanelButtonClicked() {
    const QString program = controlPanelProgram();
    // An empty or relative folder would have the program looked for along the search path.
    if (QDir::isAbsolutePath(program) && QProcess::startDetached(program, {})) return;
    MyMessageBox::showModal(QMessageBox::Critical, this, tr("Could not start Control Panel."),
                            QMessageBox::Ok, QMessageBox::Ok);
}

void SetupView::dragEnterEvent(QDragEnterEvent* event) {
    // Qt sends no drop to a widget that did not accept the drag's entry, so other files are turned
    // away here.
    if (!AreaManager::sceneFileFromDrop(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void SetupView::dropEvent(QDropEvent* event) {
    const QString path = AreaManager::sceneFileFromDrop(event->mimeData());
    // The path is worked out again from the drop's own data, and nothing is loaded if it is empty
    // or there is no area manager.
    if (areaManager_ && !path.isEmpty()) areaManager_->loadSceneFile(path);
    event->acceptProposedAction();
}

}  // namespace xh::mixer
