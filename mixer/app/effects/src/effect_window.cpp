/*
 * Runs one effect window: it finds the plug-in for the wanted effect kind or reverb type, embeds
 * its editor under a self-drawn tool bar and keeps it on the right input channel. Changes in the
 * mixer memory are posted as events, so they are handled later in the window's event loop, in
 * selectReverbType or setEffectChannel. Both work on current_, the effect in use. The tool bar and
 * the editor page must exist before an effect is loaded, and the effect before the window is
 * placed, as placing needs the final size. Destruction stops the observation first.
 */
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
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QWindow>

#include <climits>

#include "area_manager.h"
#include "buttons.h"
#include "combo_box.h"
#include "custom_combo_box.h"
#include "devparam/effect_kinds.h"
#include "effect_manager.h"
#include "mixer_util.h"
#include "overlays.h"
#include "scene_memory.h"
#include "screen_fit.h"
#include "setup_data.h"
#include "xhclient/elements.h"

namespace xh::mixer {

namespace {

// Floors for the size an editor reports; before one is loaded they give a window of 421 by 30.
constexpr int kMinEditorWidth = 417;
constexpr int kMinEditorHeight = 30;
// Marks a missing stored x, the only coordinate tested; a missing y counts as 0.
constexpr int kNoPosition = INT_MAX;
constexpr int kEditorTop = 32;  // the editor's first row, below the tool bar

// The tool bar, in window coordinates (rectangles right and bottom inclusive).
struct ToolButton {
    QPoint at;
    const char* image;
    void (EffectWindow::*clicked)();
};
constexpr ToolButton kToolButtons[] = {
    {QPoint(8, 5), ":/images/xh_btn_close.png", &EffectWindow::clicked_closeButton},
    {QPoint(28, 5), ":/images/xh_btn_minimum.png", &EffectWindow::clicked_minimizeButton},
    {QPoint(67, 5), ":/images/xh_btn_file.png", &EffectWindow::clicked_menuButton},
};
constexpr QRect kChannelSelectorRect(QPoint(87, 5), QPoint(211, 24));
constexpr QRect kPresetSelectorRect(QPoint(228, 5), QPoint(412, 24));
// Black behind the controls: the close and minimise buttons (to the minimise button's right
// edge), the file button with the channel selector, the preset selector.
constexpr QRect kToolBarFields[] = {
    QRect(kToolButtons[0].at, QPoint(46, 24)),
    QRect(kToolButtons[2].at, kChannelSelectorRect.bottomRight()),
    kPresetSelectorRect,
};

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
    // postEvent only queues the event and takes ownership of it, so this may be called on another
    // thread and returns before the window has handled the change in customEvent.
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
      memory_(memory),
      observer_(std::make_unique<FxMemObserver>(this)),
      setupData_(setupData),
      isMaster_(isMaster),
      effectKind_(effectKind),
      reverbType_(reverbType) {
    // Held for the life of the window and given back last in the destructor, after the observer
    // and the effects that use it.
    if (memory_) memory_->AddRef();
    // A frameless window that keeps its system menu and can be minimised.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint);
    // An accepted close deletes the window, so the handlers that call close() return straight
    // after it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::ClickFocus);

    settings_.beginGroup(QStringLiteral("FX"));
    // Both groups stay open, so x, y and the working folders land under FX/SORVO or, for kind 1,
    // FX/FX1.
    settings_.beginGroup(isMaster_ ? QStringLiteral("SORVO") : QStringLiteral("FX%1").arg(effectKind_));

    if (isMaster_) {
        setWindowIcon(QIcon(QStringLiteral(":/images/sorvo_icon.png")));
        setWindowTitle(QStringLiteral("SORVO"));
    } else {
        setWindowIcon(QIcon(QStringLiteral(":/images/ch_fx_icon%1.png").arg(effectKind_)));
        setWindowTitle(effectKind_ == devparam::kInsertAmp ? QStringLiteral("Tubeline") : QStringLiteral("Kaleo Strip"));
    }
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    toolbarLeft_ = QImage(QStringLiteral(":/images/fx_toolbar_l.png"));
    toolbarRight_ = QImage(QStringLiteral(":/images/fx_toolbar_r.png"));
    toolbarCentre_ = QImage(QStringLiteral(":/images/fx_toolbar_c.png"));
    // No sizing border and no maximise: the window keeps the size of its tool bar and editor.
    setFixedSize(kMinEditorWidth + 4, kMinEditorHeight);
    editorPage_ = new QWidget;
    editorArea_ = makePageScroller(this, editorPage_);
    editorArea_->hide();  // until an editor is loaded
    buildToolBar();

    if (isMaster_) {
        // Set before the module is loaded, as loading passes it on to setEffectChannel.
        currentChannel_ = 0;
        if (memory_) {
            // Observing starts before the first read, so a change in between is not lost; its
            // event waits until control is back in the event loop, after construction.
            observe(true);
            int32_t type = 0;
            memory_->GetValue(client::FxRevType, 0, &type, 0);
            selectReverbType(type);
            // The reverb sits on the master bus: its field names it rather than showing nothing.
            channelSelector_->addItem(QStringLiteral("MASTER"), false, channel);
            channelSelector_->setCurrentIndex(0, false);
        }
    } else {
        currentChannel_ = channel;
        loadEffectModule();
        if (memory_) observe(true);
    }
    if (current_) fillPresets();

    auto shortcut = [this](const QKeySequence& keys, void (EffectWindow::*slot)()) {
        auto* s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, slot);
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_F), &EffectWindow::clicked_menuButton);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_O), &EffectWindow::fileOpen);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_S), &EffectWindow::fileSave);

    // Placed before it is first shown, and after the effect is loaded, because the editor decides
    // the size.
    place(mainFrame);
    show();
    setAcceptDrops(true);
    if (!isMaster_ && current_) applySampleRate();

    connect(setupData_, &SetupData::digitalLayoutChanged, this,
            &EffectWindow::slotDigitalLayoutChanged);
    connect(setupData_, &SetupData::samplingFrequencyChanged, this,
            &EffectWindow::samplingFrequencyChanged);
}

EffectWindow::~EffectWindow() {
    // Must come first: it unsubscribes with the observer's address and through memory_, so both
    // still have to exist. current_ is cleared before the list because it points into it.
    observe(false);
    observer_.reset();
    current_ = nullptr;
    loadedEffects_.clear();
    if (memory_) memory_->Release();
}

void EffectWindow::observe(bool on) {
    // Repeated calls change nothing. Unsubscribing walks the same elements as subscribing, so the
    // two stay paired: one element for the reverb, otherwise three for each of four channels.
    if (!memory_ || observing_ == on) return;
    observing_ = on;
    auto call = [&](uint16_t element, uint16_t channel) {
        if (on)
            memory_->AdviseValueObserver(element, channel, observer_.get());
        else
            memory_->UnadviseValueObserver(element, channel, observer_.get());
    };
    if (isMaster_) {
        call(client::FxRevType, 0);
        return;
    }
    for (uint16_t ch = 0; ch < 4; ++ch) {
        call(client::ChPairOnf, ch);
        call(effectKind_ == 0 ? client::ChFxInsPrePatch : client::ChGtrFxInsPrePatch, ch);
        call(effectKind_ == 0 ? client::ChFxInsPostPatch : client::ChGtrFxInsPostPatch, ch);
    }
}

void EffectWindow::buildToolBar() {
    const QString button = QStringLiteral(":/images/xh_btn_pulldown.png");
    for (const ToolButton& tool : kToolButtons) {
        auto* b = new PushButtonController(this, tool.at, QString::fromLatin1(tool.image), false);
        connect(b, qOverload<>(&PushButtonController::clicked), this, tool.clicked);
    }

    const QFont font = makeFont(this, QStringLiteral("Teskar EBM8 Regular"), 8);
    const QColor text(204, 204, 204), highlight(16, 155, 190), popupBackground(0, 0, 0, 127);

    channelSelector_ = new ComboBoxController(this, kChannelSelectorRect,
                                             QPoint(105, 0), button, 15, 1, true);
    ComboBoxController* ch = channelSelector_;
    applySelectorLook(ch);
    ch->popupBackgroundColor = popupBackground;
    ch->popupOffset = QPoint(0, 1);
    ch->setMargins(5, 5);
    ch->setFont(font);
    ch->setEnabled(!isMaster_);
    connect(ch, &ComboBoxController::selected, this, &EffectWindow::selected_chCombo);

    presetSelector_ = new CustomComboBoxController(this, kPresetSelectorRect,
                                                  QPoint(165, 0), button, 15, 1, true);
    CustomComboBoxController* ps = presetSelector_;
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
    int x = settings_.value(QStringLiteral("x"), kNoPosition).toInt();
    int y = settings_.value(QStringLiteral("y"), 0).toInt();
    // The settings file's place, when it has one, is the latest: a window open at the last
    // close stored it only there.
    if (SceneMemory* scenes = setupData_->sceneMemory()) {
        const ViewSettings& view = scenes->viewSettings();
        QPoint stored(view.sorvoX, view.sorvoY);
        if (!isMaster_)
            stored = effectKind_ >= 0 && size_t(effectKind_) < view.fxWindowPos.size()
                         ? view.fxWindowPos[size_t(effectKind_)]
                         : QPoint(-1, -1);
        // The point (-1, -1) means that nothing is stored, also for a kind beyond the stored list;
        // the place from settings_ is then kept.
        if (stored != QPoint(-1, -1)) {
            x = stored.x();
            y = stored.y();
        }
    }
    // Sized for the main window's screen, where it goes unless its stored place holds it.
    QScreen* screen = QGuiApplication::screenAt(mainFrame.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    fitToScreen(screen);
    const QSize frame = size().grownBy(frameExtents());
    QList<QRect> areas;
    for (QScreen* s : QGuiApplication::screens()) areas << s->availableGeometry();
    // A stored place counts only if one screen holds the whole window there; a window lying across
    // two screens is placed anew.
    if (x != kNoPosition && onScreen(QPoint(x, y), frame, areas)) {
        move(x, y);
        return;
    }
    // No stored place, or one that no screen holds any more: beside the main window, on its
    // screen.
    if (!screen) return;
    // The reverb starts 412 columns left of the main window's right edge, at 867 for an edge at
    // 1279; channel effects line up with its left edge.
    const int preferredX = isMaster_ ? mainFrame.right() - 412 : mainFrame.left();
    move(placeBeside(frame, mainFrame, screen->availableGeometry(), preferredX, faderRows(mainFrame)));
}

QMargins EffectWindow::frameExtents() {
    // A frameless window has none to measure, and its native window is not made before the
    // window is placed: X11 may then keep the native window's place at (0, 0) while the window
    // shows where it was moved, and every mapping between window and screen (the editor's
    // pointer, the pop-ups) is off by the window's place.
    if (windowFlags() & Qt::FramelessWindowHint) return QMargins();
    // The platform reports the frame of a native window (some only once it is shown); a window
    // that asks for decorations the platform does not report yet counts the style's title bar.
    create();
    QMargins frame = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    return frame;
}

namespace {

// The available area holds the frame at `at`; wide sums, as a stored place may lie anywhere in
// the int range.
// Both edges inclusive: a frame whose last column is the area's right edge lies inside it.
bool holds(const QRect& area, QPoint at, QSize frame) {
    // For an area of columns 0 to 1919 a frame 421 wide fits at 1499, where its last column is
    // 1919, but not at 1500.
    return area.left() <= at.x() && qint64(at.x()) + frame.width() - 1 <= area.right() &&
           area.top() <= at.y() && qint64(at.y()) + frame.height() - 1 <= area.bottom();
}

}  // namespace

bool EffectWindow::onScreen(QPoint at, QSize frame, const QList<QRect>& areas) {
    return std::any_of(areas.begin(), areas.end(), [&](const QRect& area) { return holds(area, at, frame); });
}

// Cut to the main window, so a window too short for these rows gives a smaller or empty rectangle;
// placeBeside takes an empty one as nothing to keep clear.
QRect EffectWindow::faderRows(const QRect& main) {
    return QRect(QPoint(main.left(), main.top() + kFaderRowsTop),
                 QPoint(main.right(), main.top() + kFaderRowsBottom))
        .intersected(main);
}

QPoint EffectWindow::placeBeside(QSize frame, const QRect& main, const QRect& area, int preferredX,
                                 const QRect& keepClear) {
    const int w = frame.width(), h = frame.height();
    const int x = keptBetween(preferredX, w, area.left(), area.right());
    const int level = keptBetween(main.top(), h, area.top(), area.bottom());
    // The parts of the area beside the main window, in the order they are tried; each place
    // is the one nearest the main window within its part.
    const QPoint beside[] = {
        QPoint(x, main.bottom() + 1),
        QPoint(main.right() + 1, level),
        QPoint(int(qint64(main.left()) - w), level),
        QPoint(x, int(qint64(main.top()) - h)),
    };
    // Take a main window of 1280 by 800 at 0, 0 in an area of 1920 by 1080, and a frame of 421 by
    // 600. Below, it would end at row 1399, so that place fails; to the right it ends at column
    // 1700 and is taken.
    for (const QPoint& at : beside)
        if (holds(area, at, frame) && !QRect(at, frame).intersects(main)) return at;
    if (keepClear.isEmpty())
        return QPoint(x, keptBetween(qint64(main.bottom()) + 1, h, area.top(), area.bottom()));
    // Right below the rows, then right above them, now covering other parts of the main window.
    // The sums are made in 64 bits and clamped, so a far-off rectangle cannot wrap round when
    // narrowed to int.
    for (const qint64 y : {qint64(keepClear.bottom()) + 1, qint64(keepClear.top()) - h}) {
        const QPoint at(x, int(std::clamp<qint64>(y, INT_MIN, INT_MAX)));
        if (holds(area, at, frame)) return at;
    }
    // Taller than the rows leave room for: at the top or the bottom of the area, whichever
    // covers fewer of them.
    const auto covered = [&](int y) {
        // Counts the rows shared by the frame at y and keepClear, both ends included, and gives 0
        // when they do not meet.
        return std::max<qint64>(0, std::min<qint64>(keepClear.bottom(), qint64(y) + h - 1) -
                                       std::max<qint64>(keepClear.top(), y) + 1);
    };
    const int top = area.top(), bottom = keptBetween(area.bottom(), h, area.top(), area.bottom());
    // With rows 300 to 699 to keep clear, an area of rows 0 to 1079 and a frame 700 high, the top
    // place covers 400 of them and the bottom one, from row 380, covers 320, so the bottom wins. A
    // tie goes to the top.
    return QPoint(x, covered(bottom) < covered(top) ? bottom : top);
}

// Goes through the folder in no set order and takes the first plug-in that matches and can make an
// editor; files that are no plug-in are passed over. Returns false, with current_ as it was, when
// none does.
bool EffectWindow::loadEffectModule() {
    const QDir dir(moduleFolder());
    if (!dir.exists()) return false;
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::NoSort);
    for (const QFileInfo& file : files) {
        // The loader may go at the end of each pass: its destructor does not unload the library,
        // so the instance stays valid.
        QPluginLoader loader(file.absoluteFilePath());
        QObject* instance = loader.instance();
        if (!instance) continue;
        auto* effect = qobject_cast<IXHEffect*>(instance);
        if (!effect) continue;
        auto* chFx = qobject_cast<IXHEffectChFx*>(instance);
        auto* sorvo = qobject_cast<IXHEffectSorvo*>(instance);
        if (isMaster_) {
            if (!sorvo || sorvo->getReverbType() != reverbType_) continue;
        } else {
            if (!chFx || chFx->getEffectKind() != effectKind_) continue;
            if (auto* amp = qobject_cast<IXHEffectChGtrFx*>(instance)) {
                // Amp plug-ins must also match the amp type set for the channel. That type then
                // picks the working folder, so each amp type remembers its own.
                const int ampType = setupData_->guitarFxType(currentChannel_);
                if (amp->getAmpType() != ampType) continue;
                folderIndex_ = ampType;
            }
        }
        QWidget* editor = effect->createEditor(this, kXHEffectEditorKey);
        if (!editor) continue;
        editor->setParent(editorPage_);
        fitToEditor(effect, editor);
        effect->setMemoryApi(memory_);
        auto record = std::make_unique<LoadedEffect>(instance, effect, chFx, sorvo, editor);
        // Set before setEffectChannel, which works on current_. The pointer stays good when the
        // record is moved into the list, since only the ownership moves.
        current_ = record.get();
        setEffectChannel(currentChannel_);
        loadedEffects_.push_back(std::move(record));
        editor->show();
        return true;
    }
    return false;
}

void EffectWindow::fitToEditor(IXHEffect* effect, QWidget* editor) {
    const QSize size = effect->getEditorSize();
    // An editor of 300 by 200 gives a width of 417 here and a page of 421 by 204, and the editor
    // is then centred at x = 210 - 150 = 60.
    editorWidth_ = std::max(size.width(), kMinEditorWidth);
    editorHeight_ = std::max(size.height(), kMinEditorHeight);
    // The page: the editor and the window's margins beside and below it.
    const QSize page(editorWidth_ + 4, editorHeight_ + 4);
    editorPage_->resize(page);
    const QSize again = effect->getEditorSize();
    editor->move(page.width() / 2 - again.width() / 2, 0);
    // Shown before the sizing, because fitToScreen does nothing while the area is hidden.
    editorArea_->show();
    QScreen* screen = QGuiApplication::screenAt(frameGeometry().center());
    fitToScreen(screen ? screen : QGuiApplication::primaryScreen());
}

void EffectWindow::fitToScreen(const QScreen* screen) {
    // Asks for the area's own state, so it also works before the window itself is shown.
    if (!editorArea_->isVisibleTo(this)) return;  // the tool bar alone
    const QSize page = editorPage_->size();
    if (!screen) {
        setFixedSize(page + QSize(0, kEditorTop));
        return;
    }
    // The tool bar stays; the page below it scrolls on a screen too small for the window.
    const QSize below = screen->availableGeometry().size() - QSize(0, kEditorTop);
    setFixedSize(fittedSize(page, below, scrollBarExtent(editorArea_)) + QSize(0, kEditorTop));
}

void EffectWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The window without an editor is 30 high, less than the 32 rows above the area, so the height
    // is kept from going negative.
    editorArea_->setGeometry(0, kEditorTop, width(), std::max(0, height() - kEditorTop));
}

void EffectWindow::setEffectChannel(int ch) {
    if (presetSelector_) {
        // No preset stays selected unless the channel's last one is in the list. The stored path
        // is compared as text, ignoring case, not through sameFile.
        presetSelector_->setCurrentIndex(-1, false);
        if (channelPresets_.contains(ch)) {
            const QString stored = channelPresets_.value(ch);
            for (int row = 0; row < presetSelector_->count(); ++row) {
                if (presetSelector_->itemData(row).toString().compare(stored, Qt::CaseInsensitive) == 0) {
                    presetSelector_->setCurrentIndex(row, false);
                    break;
                }
            }
        }
    }
    currentChannel_ = ch;
    if (current_) {
        if (isMaster_) {
            // The reverb has no channel pairs and no channel list to rebuild, so it stops here.
            if (current_->sorvo) current_->effect->setChannel(ch);
            return;
        }
        // A linked pair shares the unit of its even channel: for channel 3, 3 & ~1 gives 2. Stereo
        // is set on the effect before the unit.
        const bool linked = EffectManager::isLinked(memory_, ch);
        current_->effect->setStereo(linked);
        current_->effect->setChannel(EffectManager::effectUnitIndex(memory_, linked ? (ch & ~1) : ch));
    }
    refreshChannelCombo();
}

void EffectWindow::refreshChannelCombo() {
    if (isMaster_ || !channelSelector_ || !memory_) return;
    ComboBoxController* combo = channelSelector_;
    // Taken before the list is cleared, to name the channel shown until now; it is -1 when nothing
    // was selected, as on the first fill, and then no closed signal follows.
    const int previous = combo->currentIndex() >= 0 ? combo->itemData(combo->currentIndex()).toInt() : -1;
    combo->clear();
    bool found = false;
    for (int i = 0; i < 4; ++i) {
        const int ch = SetupData::inputIndex(i);
        if (ch == -1) break;
        if (setupData_->channelFxKind(ch) != effectKind_ || !EffectManager::isEffectOn(memory_, ch)) continue;
        if (!EffectManager::isLinked(memory_, ch))
            combo->addItem(setupData_->channelName(ch, false), false, ch);
        else if (ch % 2 == 0)
            combo->addItem(setupData_->channelName(ch, true), false, ch);
        // An odd channel of a linked pair adds no row, so the last row is used: with 2 and 3
        // linked and channel 2 just added, the pass for 3 selects that row for a window on channel
        // 3.
        if (ch == currentChannel_ && combo->count() > 0) {
            combo->setCurrentIndex(combo->count() - 1, false);
            found = true;
        }
    }
    combo->update();
    // The window's channel is no longer listed, for instance because its effect was switched off;
    // the channel shown until now is reported as closed.
    if (!found && previous != -1) emit closed(previous, 1, effectKind_);
}

void EffectWindow::selected_chCombo(int row) {
    if (row < 0 || !channelSelector_) return;
    // Read before setEffectChannel, which rebuilds the list this row belongs to.
    const int ch = channelSelector_->itemData(row).toInt();
    setEffectChannel(ch);
    emit changedCh(ch);
}

void EffectWindow::selectReverbType(int type) {
    if (type < 0 || type > 2) return;
    // Both are needed by fillPresets below: one picks the standard folder, the other the working
    // folder.
    reverbType_ = folderIndex_ = type;
    if (current_ && current_->editor) current_->editor->hide();
    // Effects loaded earlier are kept with a hidden editor, so going back to a type shows that
    // editor again and loads nothing.
    for (const auto& loaded : loadedEffects_) {
        if (loaded->sorvo && loaded->sorvo->getReverbType() == type) {
            current_ = loaded.get();
            if (current_->editor) {
                current_->editor->show();
                fitToEditor(current_->effect, current_->editor);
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
    // Handled before the visibility test, so a hidden reverb window still follows the type.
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
            // The channel stays the same; the call re-reads its pairing and unit and rebuilds the
            // channel list.
            setEffectChannel(currentChannel_);
            break;
        default:
            break;
    }
}

void EffectWindow::applySampleRate() {
    if (isMaster_ || !current_) return;
    // This rate stands when the service is missing or fails. A successful query hands over a
    // reference, which is released below.
    uint32_t rate = 44100;
    void* service = nullptr;
    if (memory_ && memory_->QueryInterface(client::kIID_IModelService, &service) == S_OK && service) {
        auto* model = static_cast<client::IModelService*>(service);
        uint32_t hz = 0;
        if (model->GetSampleRate(&hz) == S_OK) rate = hz;
        model->Release();
    }
    current_->effect->setSampleRate(int(rate));
}

void EffectWindow::samplingFrequencyChanged(int) { applySampleRate(); }

void EffectWindow::slotDigitalLayoutChanged() { refreshChannelCombo(); }

void EffectWindow::clicked_minimizeButton() { showMinimized(); }

// The close button only hides the window, which stays alive; a real close runs this too, from
// closeEvent, before the window is deleted.
void EffectWindow::clicked_closeButton() {
    hide();
    if (channelSelector_ && channelSelector_->currentIndex() >= 0) {
        const int ch = channelSelector_->itemData(channelSelector_->currentIndex()).toInt();
        const int t = isMaster_ ? reverbType_ : effectKind_;
        // A linked pair reports both channels, the odd one first: 3, then 2.
        if (EffectManager::isLinked(memory_, ch)) emit closed(ch + 1, 1, t);
        emit closed(ch, 1, t);
    }
    // Stored twice: place prefers the scene memory's copy and falls back to this one.
    settings_.setValue(QStringLiteral("x"), pos().x());
    settings_.setValue(QStringLiteral("y"), pos().y());
    if (SceneMemory* scenes = setupData_->sceneMemory()) {
        ViewSettings& view = scenes->viewSettings();
        if (isMaster_) {
            view.sorvoX = pos().x();
            view.sorvoY = pos().y();
        } else {
            view.setFxWindowPos(effectKind_, pos());
        }
    }
}

void EffectWindow::closeEvent(QCloseEvent* event) {
    if (dialogOpen_) {
        // The file dialog's code closes the window once it returns.
        closeRequested_ = true;
        event->ignore();
        return;
    }
    clicked_closeButton();
    QMainWindow::closeEvent(event);
}

void EffectWindow::mousePressEvent(QMouseEvent* event) {
    dragOrigin_ = event->position().toPoint();
    dragging_ = true;
}

void EffectWindow::mouseMoveEvent(QMouseEvent* event) {
    // The press point stays under the pointer: pressed at 50, 10 and dragged to 650, 310 on the
    // screen, the window moves to 600, 300.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOrigin_);
}

void EffectWindow::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

void EffectWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    update();
}

void EffectWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.drawImage(QPoint(2, 2), toolbarLeft_);
    // The centre image is stretched over what the two end pieces leave, never below 0.
    const int centreWidth = std::max(0, editorWidth_ - toolbarLeft_.width() - toolbarRight_.width());
    const QImage centre = toolbarCentre_.isNull()
                              ? QImage()
                              : toolbarCentre_.scaled(centreWidth, 27, Qt::IgnoreAspectRatio);
    painter.drawImage(QPoint(7, 2), centre);
    painter.drawImage(QPoint(toolbarLeft_.width() + centre.width() + 2, 2), toolbarRight_);
    for (const QRect& field : kToolBarFields) painter.fillRect(field, Qt::black);
}

}  // namespace xh::mixer
