// What the two scene dialogs share: their frameless window, the dragging by the top strip,
// the OK, Cancel and close buttons, what they tell the tool bar and the twenty-row scene lists. GUI thread only.
#pragma once

#include <functional>

#include <QDialog>
#include <QScrollArea>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "list_box.h"

namespace xh::mixer {

class PushButtonController;

inline constexpr int kSceneRows = 20;

// A list of the twenty user positions: row r stands for position r + 1, numbered from 1,
// the rows drawn on the text-box picture.
class SceneListBox : public ListBox {
    Q_OBJECT
public:
    SceneListBox(QWidget* parent, const QRect& geometry);

private:
    QImage rowPicture_;
};

// A dialog without caption or sizing border over a background picture, deleted when closed,
// that the user moves by pressing in `dragStrip` and dragging.
class SceneDialogBase : public QDialog {
    Q_OBJECT
public:
    bool dragging() const { return dragging_; }
    PushButtonController* okButton() const { return okButton_; }
    PushButtonController* cancelButton() const { return cancelButton_; }
    PushButtonController* closeButton() const { return closeButton_; }
    // The scrolling page, made only on a screen too small for the dialog; null elsewhere.
    QWidget* page() const { return page_; }

signals:
    // The device was told of a stored or replaced scene; the tool bar waits for the device.
    void sendStoreSceneCommand();
    // The dialog's work on the scenes is over; the tool bar refreshes its scene list.
    void sceneStoreCompleted();

protected:
    SceneDialogBase(QWidget* parent, const QSize& size, const QString& background,
                    const QRect& dragStrip);
    // The OK and Cancel buttons side by side from `ok`, the close button at the top left;
    // OK calls `onOk`, Cancel and close call `onClose`.
    void addDialogButtons(const QPoint& ok, const std::function<void()>& onOk,
                          const std::function<void()>& onClose);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // On a screen too small for the dialog, its content goes onto a page that scrolls inside
    // the available area; elsewhere nothing changes.
    void showEvent(QShowEvent* event) override;

private:
    void fitToScreen();

    QSize pageSize_;
    QWidget* page_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QRect dragStrip_;
    QPoint pressPosition_;
    bool dragging_ = false;
    PushButtonController* okButton_ = nullptr;
    PushButtonController* cancelButton_ = nullptr;
    PushButtonController* closeButton_ = nullptr;
};

}  // namespace xh::mixer
