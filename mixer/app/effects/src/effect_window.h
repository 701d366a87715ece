// The frameless window that hosts the editor of one effect module: a channel window (channel
// strip or guitar amp of an input channel) or the master reverb window. It finds its module in
// the "fx" folder beside the program, keeps it bound to the right channel or DSP unit, and
// stores and loads the module's presets. GUI thread only, except FxMemObserver::Notify.
#pragma once

#include <QEvent>
#include <QMessageBox>
#include <QImage>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QMargins>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "events.h"
#include "observers.h"
#include "quorvel/client.h"
#include "settings.h"
#include "xhmodules/ixheffect.h"

class QDropEvent;

class QScreen;

namespace xh::mixer {

class ComboBoxController;
class CustomComboBoxController;
class EffectWindow;
class SetupData;

// The effect windows' and managers' messages through MyMessageBox, titled with the program.
// Tests answer them instead; an empty function restores the box.
using EffectMessageHook = std::function<QMessageBox::StandardButton(
    QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons buttons)>;
void setEffectMessageHook(EffectMessageHook hook);
QMessageBox::StandardButton effectMessage(QWidget* parent, QMessageBox::Icon icon,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          QMessageBox::StandardButton defaultButton);

class FxEvent : public QEvent {
public:
    FxEvent(uint16_t element, uint16_t channel, int32_t value)
        : QEvent(QEvent::Type(EventFxChange)), element(element), channel(channel), value(value) {}
    uint16_t element;
    uint16_t channel;
    int32_t value;
};

// Called on the service's threads: only posts an FxEvent to the window.
class FxMemObserver final : public Sink<client::IMemObserver, EffectWindow> {
public:
    using Sink::Sink;
    HRESULT XH_COMCALL Notify(uint16_t element, uint16_t channel, int32_t value,
                              const char16_t* text) override;
};

// One module loaded into a window. The editor is the module's and a child of the window's
// editor page; the
// guarded pointer drops it if the module or the window deletes it first.
struct LoadedEffect {
    LoadedEffect(QObject* root, IXHEffect* effect, IXHEffectChFx* chFx, IXHEffectSorvo* sorvo,
                 QWidget* editor);
    ~LoadedEffect();
    QPointer<QWidget> editor;
    QPointer<QObject> anchor;
    IXHEffect* effect;
    IXHEffectChFx* chFx;
    IXHEffectSorvo* sorvo;
};

class EffectWindow : public QMainWindow {
    Q_OBJECT
public:
    // mainFrame: the main window's frame, right and bottom inclusive.
    EffectWindow(SetupData* setupData, client::IXHQuorvel* memory, bool isMaster, int effectKind,
                 int reverbType, int channel, const QRect& mainFrame);
    ~EffectWindow() override;

    void setEffectChannel(int ch);
    int channel() const { return currentChannel_; }
    void refreshChannelCombo();
    void selectReverbType(int type);
    bool loadEffectModule();
    void fitToEditor(IXHEffect* effect, QWidget* editor);

    // Presets.
    void fillPresetList(const QString& folder, bool clear);
    void presetFolder();
    bool loadPresetFile(const QString& path);
    void selectOrAddPreset(const QString& path);
    QString workingFolder();
    void rememberWorkingFolder(const QString& path);
    static QString presetPathFromDrop(const QDropEvent* event);
    // The reverbs' standard preset folder of a type.
    static QString standardPresetFolder(int reverbType);

    // Where the modules are looked for; empty means the "fx" folder beside the program.
    static void setModuleFolder(const QString& folder);
    static QString moduleFolder();
    // Tests answer the file dialogs; an empty function restores the real ones.
    using FileDialogHook = std::function<QString(EffectWindow*, bool save)>;
    static void setFileDialogHook(FileDialogHook hook);
    // Whether one of the available areas holds a window frame of the given size with its top
    // left at `at` (x + width <= right and y + height <= bottom, edges inclusive).
    static bool onScreen(QPoint at, QSize frame, const QList<QRect>& areas);
    // Where a window frame of the given size goes beside the main window's frame `main` in the
    // available area `area`: below it, its left edge at `preferredX` moved into the area; where
    // that part of the area cannot hold it, to the right of the main window, then to its left,
    // each level with its top, then above it. Only where no part of the area beside the main
    // window holds it does it go over the main window, and then clear of `keepClear` (the
    // fader and value rows): just below those rows, else just above them; a window too tall
    // for either goes to the top or the bottom of the area, whichever covers fewer of them.
    // Without rows to keep clear it goes below the main window moved inside the area. Places
    // are moved inside the area with their left and top edges first.
    static QPoint placeBeside(QSize frame, const QRect& main, const QRect& area, int preferredX,
                              const QRect& keepClear);
    // The main window's fader and value rows, for its frame `main`.
    static QRect faderRows(const QRect& main);

    // Inspection.
    const LoadedEffect* currentEffect() const { return current_; }
    // The editor's page below the tool bar and the area that scrolls it.
    QWidget* editorPage() const { return editorPage_; }
    QScrollArea* editorArea() const { return editorArea_; }
    int loadedCount() const { return int(loadedEffects_.size()); }
    ComboBoxController* channelCombo() const { return channelSelector_; }
    CustomComboBoxController* presetCombo() const { return presetSelector_; }
    bool master() const { return isMaster_; }
    int kind() const { return effectKind_; }
    int reverb() const { return reverbType_; }
    bool isDialogOpen() const { return dialogOpen_; }
    QString channelPreset(int ch) const { return channelPresets_.value(ch); }

signals:
    void closed(int ch, int state, int fxType = -1);
    void changedCh(int ch);

public slots:
    void clicked_closeButton();
    void clicked_minimizeButton();
    void clicked_menuButton();
    void fileOpen();
    void fileSave();
    void selected_chCombo(int row);
    void selected_presetCombo(int row);
    void slotDigitalLayoutChanged();
    void samplingFrequencyChanged(int fs = 44100);

protected:
    void customEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildToolBar();
    // Moves the window frame to its stored place when a screen holds it there, else beside the
    // main window.
    void place(const QRect& mainFrame);
    // Fixed at the tool bar and the editor's page, or, where the screen's available area is
    // too small for that, at the part of the page it holds, with scroll bars for the rest.
    void fitToScreen(const QScreen* screen);
    // The frame around the client area: what a title bar and borders add to each side.
    QMargins frameExtents();
    void observe(bool on);
    void applySampleRate();
    void fillPresets();
    QString askFile(bool save);
    void warn(const QString& text);

    bool dragging_ = false;
    QPoint dragOrigin_;
    int currentChannel_ = 0;
    std::vector<std::unique_ptr<LoadedEffect>> loadedEffects_;
    client::IXHQuorvel* memory_ = nullptr;
    std::unique_ptr<FxMemObserver> observer_;
    LoadedEffect* current_ = nullptr;
    ComboBoxController* channelSelector_ = nullptr;  // children of the window
    CustomComboBoxController* presetSelector_ = nullptr;
    MySettings settings_;
    QMap<int, QString> channelPresets_;
    SetupData* setupData_;
    bool isMaster_;
    int effectKind_;
    int reverbType_;
    QImage toolbarLeft_, toolbarRight_, toolbarCentre_;
    int editorWidth_ = 417;
    int editorHeight_ = 30;
    // Below the tool bar: the page with the editor, scrolled where the screen is too small.
    QWidget* editorPage_ = nullptr;
    QScrollArea* editorArea_ = nullptr;
    bool closeRequested_ = false;
    bool dialogOpen_ = false;
    int folderIndex_ = 0;
    bool observing_ = false;
};

}  // namespace xh::mixer
