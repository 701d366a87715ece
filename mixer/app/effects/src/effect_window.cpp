#include "effect_window.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPluginLoader>
#include <QScreen>
#include <QShortcut>

#include <climits>

#include "buttons.h"
#include "combo_box.h"
#include "custom_combo_box.h"
#include "effect_manager.h"
#include "mixer_util.h"
#include "overlays.h"
#include "scene_memory.h"
#include "setup_data.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {


constexpr int kMinEditorWidth = 417;
constexpr int kMinEditorHeight = 30;
constexpr int kNoPosition = INT_MAX;

QString gModuleFolder;
EffectMessageHook gMessageHook;

}  // namespace

void setEffectMessageHook(EffectMessageHook hook) { gMessageHook = std::move(hook); }

QMessageBox::StandardButton effectMessage(QWidget* parent, QMessageBox::Icon icon,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton) {
    if (gMessageHook) return gMessageHook(icon, text, buttons);
    return MyMessageBox::showModal(icon, parent, text, buttons, defaultButton);
}

HRESULT FxMemObserver::Notify(uint16_t element, uint16_t channel, int32_t value, const char16_t*) {
    if (!target_) return E_FAIL;
    QCoreApplication::postEvent(target_, new FxEvent(element, channel, value));
    return S_OK;
}

LoadedEffect::LoadedEffect(QObject* root, IXHEffect* effect, IXHEffectChFx* chFx,
                           IXHEffectSorvo* sorvo, QWidget* editor)
    : editor(editor), anchor(new QObject(root)), effect(effect), chFx(chFx), sorvo(sorvo) {}

LoadedEffect::~LoadedEffect() { delete anchor.data(); }

void EffectWindow::setModuleFolder(const QString& folder) { gModuleFolder = folder; }

QString EffectWindow::moduleFolder() {
    if (!gModuleFolder.isEmpty()) return gModuleFolder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/fx");
}

EffectWindow::EffectWindow(SetupData* setupData, client::IXHQuorvel* memory, bool isMaster,
                           int effectKind, int reverbType, int channel, const QRect& mainFrame)
    : QMainWindow(nullptr),
      memory(memory),
      observer(std::make_unique<FxMemObserver>(this)),
      setupData(setupData),
      isMaster(isMaster),
      effectKind(effectKind),
      reverbType(reverbType) {
    if (memory) memory->AddRef();
    // A frameless window that keeps its system menu and can be minimised.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::ClickFocus);

    settings.beginGroup(QStringLiteral("FX"));
    settings.beginGroup(isMaster ? QStringLiteral("SORVO") : QStringLiteral("FX%1").arg(effectKind));

    if (isMaster) {
        setWindowIcon(QIcon(QStringLiteral(":/images/sorvo_icon.png")));
        setWindowTitle(QStringLiteral("SORVO"));
    } else {
        setWindowIcon(QIcon(QStringLiteral(":/images/ch_fx_icon%1.png").arg(effectKind)));
        setWindowTitle(effectKind == 1 ? QStringLiteral("Tubeline") : QStringLiteral("Kaleo Strip"));
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    toolbarLeft = QImage(QStringLiteral(":/images/fx_toolbar_l.png"));
    toolbarRight = QImage(QStringLiteral(":/images/fx_toolbar_r.png"));
    toolbarCentre = QImage(QStringLiteral(":/images/fx_toolbar_c.png"));
    resize(kMinEditorWidth + 4, kMinEditorHeight);
    buildToolBar();

    if (isMaster) {
        currentChannel = 0;
        if (memory) {
            observe(true);
            int32_t type = 0;
            memory->GetValue(client::FxRevType, 0, &type, 0);
            selectReverbType(type);
            // The reverb sits on the master bus: its field names it rather than showing nothing.
            channelSelector->addItem(QStringLiteral("MASTER"), false, channel);
            channelSelector->setCurrentIndex(0, false);
        }
    } else {
        currentChannel = channel;
        loadEffectModule();
        if (memory) observe(true);
    }
    if (current) fillPresets();

    auto shortcut = [this](const QKeySequence& keys, void (EffectWindow::*slot)()) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F), &EffectWindow::clicked_menuButton);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), &EffectWindow::fileOpen);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &EffectWindow::fileSave);

    place(mainFrame);
    show();
    setAcceptDrops(true);
    if (!isMaster && current) applySampleRate();

    connect(setupData, &SetupData::digitalLayoutChanged, this,
            &EffectWindow::slotDigitalLayoutChanged);
    connect(setupData, &SetupData::samplingFrequencyChanged, this,
            &EffectWindow::samplingFrequencyChanged);
}

EffectWindow::~EffectWindow() {
    observe(false);
    observer.reset();
    current = nullptr;
    loadedEffects.clear();
    if (memory) memory->Release();
}

void EffectWindow::observe(bool on) {
    if (!memory || observing == on) return;
    observing = on;
    auto call = [&](uint16_t element, uint16_t channel) {
        if (on)
            memory->AdviseValueObserver(element, channel, observer.get());
        else
            memory->UnadviseValueObserver(element, channel, observer.get());
    };
    if (isMaster) {
        call(client::FxRevType, 0);
        return;
    }
    for (uint16_t ch = 0; ch < 4; ++ch) {
        call(client::ChPairOnf, ch);
        call(effectKind == 0 ? client::ChFxInsPrePatch : client::ChGtrFxInsPrePatch, ch);
        call(effectKind == 0 ? client::ChFxInsPostPatch : client::ChGtrFxInsPostPatch, ch);
    }
}

void EffectWindow::buildToolBar() {
    const QString button = QStringLiteral(":/images/xh_btn_pulldown.png");
    auto* close = new PushButtonController(this, QPoint(8, 5), QStringLiteral(":/images/xh_btn_close.png"), false);
    connect(close, qOverload<>(&PushButtonController::clicked), this, &EffectWindow::clicked_closeButton);
    auto* minimum = new PushButtonController(this, QPoint(28, 5), QStringLiteral(":/images/xh_btn_minimum.png"), false);
    connect(minimum, qOverload<>(&PushButtonController::clicked), this, &EffectWindow::clicked_minimizeButton);
    auto* file = new PushButtonController(this, QPoint(67, 5), QStringLiteral(":/images/xh_btn_file.png"), false);
    connect(file, qOverload<>(&PushButtonController::clicked), this, &EffectWindow::clicked_menuButton);

    const QFont font = makeFont(this, QStringLiteral("Teskar EBM8 Regular"), 8);
    const QColor text(204, 204, 204), highlight(16, 155, 190), popupBackground(0, 0, 0, 127);

    channelSelector = new ComboBoxController(this, QRect(QPoint(87, 5), QPoint(211, 24)),
                                             QPoint(105, 0), button, 15, 1, true);
    ComboBoxController* ch = channelSelector;
    applySelectorLook(ch);
    ch->popupBackgroundColor = popupBackground;
    ch->popupOffset = QPoint(0, 1);
    ch->setMargins(5, 5);
    ch->setFont(font);
    ch->setEnabled(!isMaster);
    connect(ch, &ComboBoxController::selected, this, &EffectWindow::selected_chCombo);

    presetSelector = new CustomComboBoxController(this, QRect(QPoint(228, 5), QPoint(412, 24)),
                                                  QPoint(165, 0), button, 15, 1, true);
    CustomComboBoxController* ps = presetSelector;
    ps->setListLayout(QSize(185, 326), QRect(QPoint(5, 2), QPoint(160, 320)),
                      QRect(QPoint(167, 3), QPoint(179, 319)),
                      QStringLiteral(":/images/iom_nsw_scr_up_1.png"),
                      QStringLiteral(":/images/iom_nsw_scr_dow_1.png"),
                      QStringLiteral(":/images/iom_skb_up.png"),
                      QStringLiteral(":/images/iom_skb_dow.png"),
                      QStringLiteral(":/images/iom_skb_mid.png"),
                      QStringLiteral(":/images/iom_skb_gap.png"), true);
    ps->setMargins(5, 5);
    ps->textColor = text;
    ps->itemBackgroundColor = kSelectorItemBackground;
    ps->highlightBackgroundColor = highlight;
    ps->itemTextColor = kSelectorItemText;
    ps->highlightTextColor = Qt::white;
    ps->popupBackgroundColor = popupBackground;
    ps->setFont(font);
    connect(ps, &ComboBoxController::selected, this, &EffectWindow::selected_presetCombo);
}

void EffectWindow::place(const QRect& mainFrame) {
    int x = settings.value(QStringLiteral("x"), kNoPosition).toInt();
    int y = settings.value(QStringLiteral("y"), 0).toInt();
    // The settings file's place, when it has one, is the latest: a window open at the last
    // close stored it only there.
    if (SceneMemory* scenes = setupData->sceneMemory()) {
        const ViewSettings& view = scenes->viewSettings();
        QPoint stored(view.sorvoX, view.sorvoY);
        if (!isMaster)
            stored = effectKind >= 0 && size_t(effectKind) < view.fxWindowPos.size()
                         ? view.fxWindowPos[size_t(effectKind)]
                         : QPoint(-1, -1);
        if (stored != QPoint(-1, -1)) {
            x = stored.x();
            y = stored.y();
        }
    }
    if (x == kNoPosition) {
        x = isMaster ? mainFrame.right() - 412 : mainFrame.left();
        y = mainFrame.bottom() + 1;
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->availableGeometry();
        // Wide sums: a stored place may lie anywhere in the int range.
        if (area.left() <= x && qint64(x) + width() <= area.right() && area.top() <= y &&
            qint64(y) + height() <= area.bottom()) {
            move(x, y);
            return;
        }
    }
    // No screen holds it: moved inside the available area of the screen under its corner,
    // else of the main window's screen.
    QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (!screen) screen = QGuiApplication::screenAt(mainFrame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const auto inside = [](int v, int size, int low, int high) {
        return int(std::clamp<qint64>(v, low, std::max<qint64>(low, qint64(high) - size)));
    };
    move(inside(x, width(), area.left(), area.right()), inside(y, height(), area.top(), area.bottom()));
}

bool EffectWindow::loadEffectModule() {
    const QDir dir(moduleFolder());
    if (!dir.exists()) return false;
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files) {
        QPluginLoader loader(file.absoluteFilePath());
        QObject* instance = loader.instance();
        if (!instance) continue;
        auto* effect = qobject_cast<IXHEffect*>(instance);
        if (!effect) continue;
        auto* chFx = qobject_cast<IXHEffectChFx*>(instance);
        auto* sorvo = qobject_cast<IXHEffectSorvo*>(instance);
        if (isMaster) {
            if (!sorvo || sorvo->getReverbType() != reverbType) continue;
        } else {
            if (!chFx || chFx->getEffectKind() != effectKind) continue;
            if (auto* amp = qobject_cast<IXHEffectChGtrFx*>(instance)) {
                const int ampType = setupData->guitarFxType(currentChannel);
                if (amp->getAmpType() != ampType) continue;
                folderIndex = ampType;
            }
        }
        QWidget* editor = effect->createEditor(this, kXHEffectEditorKey);
        if (!editor) continue;
        fitToEditor(effect, editor);
        effect->setMemoryApi(memory);
        auto record = std::make_unique<LoadedEffect>(instance, effect, chFx, sorvo, editor);
        current = record.get();
        setEffectChannel(currentChannel);
        loadedEffects.push_back(std::move(record));
        editor->show();
        return true;
    }
    return false;
}

void EffectWindow::fitToEditor(IXHEffect* effect, QWidget* editor) {
    const QSize size = effect->getEditorSize();
    editorWidth = std::max(size.width(), kMinEditorWidth);
    editorHeight = std::max(size.height(), kMinEditorHeight);
    resize(editorWidth + 4, editorHeight + 36);
    const QSize again = effect->getEditorSize();
    editor->move(width() / 2 - again.width() / 2, 32);
}

void EffectWindow::setEffectChannel(int ch) {
    if (presetSelector) {
        presetSelector->setCurrentIndex(-1, false);
        if (channelPresets.contains(ch)) {
            const QString stored = channelPresets.value(ch);
            for (int row = 0; row < presetSelector->count(); ++row) {
                if (presetSelector->itemData(row).toString().compare(stored, Qt::CaseInsensitive) == 0) {
                    presetSelector->setCurrentIndex(row, false);
                    break;
                }
            }
        }
    }
    currentChannel = ch;
    if (current) {
        if (isMaster) {
            if (current->sorvo) current->effect->setChannel(ch);
            return;
        }
        const bool linked = EffectManager::isLinked(memory, ch);
        current->effect->setStereo(linked);
        current->effect->setChannel(EffectManager::effectUnitIndex(memory, linked ? (ch & ~1) : ch));
    }
    refreshChannelCombo();
}

void EffectWindow::refreshChannelCombo() {
    if (isMaster || !channelSelector || !memory) return;
    ComboBoxController* combo = channelSelector;
    const int previous = combo->currentIndex() >= 0 ? combo->itemData(combo->currentIndex()).toInt() : -1;
    combo->clear();
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        const int ch = SetupData::inputIndex(i);
        if (ch == -1) break;
        if (setupData->channelFxKind(ch) != effectKind || !EffectManager::isEffectOn(memory, ch)) continue;
        if (!EffectManager::isLinked(memory, ch))
            combo->addItem(setupData->channelName(ch, false), false, ch);
        else if (ch % 2 == 0)
            combo->addItem(setupData->channelName(ch, true), false, ch);
        if (ch == currentChannel && combo->count() > 0) {
            combo->setCurrentIndex(combo->count() - 1, false);
            found = true;
        }
    }
    combo->update();
    if (!found && previous != -1) emit closed(previous, 1, effectKind);
}

void EffectWindow::selected_chCombo(int row) {
    if (row < 0 || !channelSelector) return;
    const int ch = channelSelector->itemData(row).toInt();
    setEffectChannel(ch);
    emit changedCh(ch);
}

void EffectWindow::selectReverbType(int type) {
    if (type < 0 || type > 2) return;
    reverbType = folderIndex = type;
    if (current && current->editor) current->editor->hide();
    for (const auto& loaded : loadedEffects) {
        if (loaded->sorvo && loaded->sorvo->getReverbType() == type) {
            current = loaded.get();
            if (current->editor) {
                current->editor->show();
                fitToEditor(current->effect, current->editor);
            }
            fillPresets();
            return;
        }
    }
    loadEffectModule();
    fillPresets();
}

void EffectWindow::customEvent(QEvent* event) {
    if (event->type() != QEvent::Type(EventFxChange)) return;
    const auto* fx = static_cast<FxEvent*>(event);
    if (fx->element == client::FxRevType) {
        selectReverbType(fx->value);
        return;
    }
    if (!isVisible()) return;
    switch (fx->element) {
        case client::ChPairOnf:
        case client::ChFxInsPrePatch:
        case client::ChFxInsPostPatch:
        case client::ChGtrFxInsPrePatch:
        case client::ChGtrFxInsPostPatch:
            setEffectChannel(currentChannel);
            break;
        default:
            break;
    }
}

void EffectWindow::applySampleRate() {
    if (isMaster || !current) return;
    uint32_t rate = 44100;
    void* service = nullptr;
    if (memory && memory->QueryInterface(client::kIID_IModelService, &service) == S_OK && service) {
        auto* model = static_cast<client::IModelService*>(service);
        uint32_t hz = 0;
        if (model->GetSampleRate(&hz) == S_OK) rate = hz;
        model->Release();
    }
    current->effect->setSampleRate(int(rate));
}

void EffectWindow::samplingFrequencyChanged(int) { applySampleRate(); }

void EffectWindow::slotDigitalLayoutChanged() { refreshChannelCombo(); }

void EffectWindow::clicked_minimizeButton() { showMinimized(); }

void EffectWindow::clicked_closeButton() {
    hide();
    if (channelSelector && channelSelector->currentIndex() >= 0) {
        const int ch = channelSelector->itemData(channelSelector->currentIndex()).toInt();
        const int t = isMaster ? reverbType : effectKind;
        if (EffectManager::isLinked(memory, ch)) emit closed(ch + 1, 1, t);
        emit closed(ch, 1, t);
    }
    settings.setValue(QStringLiteral("x"), pos().x());
    settings.setValue(QStringLiteral("y"), pos().y());
    if (SceneMemory* scenes = setupData->sceneMemory()) {
        ViewSettings& view = scenes->viewSettings();
        if (isMaster) {
            view.sorvoX = pos().x();
            view.sorvoY = pos().y();
        } else {
            view.setFxWindowPos(effectKind, pos());
        }
    }
}

void EffectWindow::closeEvent(QCloseEvent* event) {
    if (dialogOpen) {
        // The file dialog's code closes the window once it returns.
        closeRequested = true;
        event->ignore();
        return;
    }
    clicked_closeButton();
    QMainWindow::closeEvent(event);
}

void EffectWindow::mousePressEvent(QMouseEvent* event) {
    dragOrigin = event->position().toPoint();
    dragging = true;
}

void EffectWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOrigin);
}

void EffectWindow::mouseReleaseEvent(QMouseEvent*) { dragging = false; }

void EffectWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    update();
}

void EffectWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(2, 2), toolbarLeft);
    const int centreWidth = std::max(0, editorWidth - toolbarLeft.width() - toolbarRight.width());
    const QImage centre = toolbarCentre.isNull()
                              ? QImage()
                              : toolbarCentre.scaled(centreWidth, 27, Qt::IgnoreAspectRatio);
    painter.drawImage(QPoint(7, 2), centre);
    painter.drawImage(QPoint(toolbarLeft.width() + centre.width() + 2, 2), toolbarRight);
    painter.fillRect(QRect(QPoint(8, 5), QPoint(46, 24)), Qt::black);
    painter.fillRect(QRect(QPoint(67, 5), QPoint(211, 24)), Qt::black);
    painter.fillRect(QRect(QPoint(228, 5), QPoint(412, 24)), Qt::black);
}

}  // namespace xh::mixer
