// What the two scene dialogs share: their frameless window, the dragging by the top strip and
// the twenty-row scene lists. GUI thread only.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include "list_box.h"

namespace xh::mixer {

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

protected:
    SceneDialogBase(QWidget* parent, const QSize& size, const QString& background,
                    const QRect& dragStrip);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRect dragStrip_;
    QPoint pressPosition_;
    bool dragging_ = false;
};

}  // namespace xh::mixer
