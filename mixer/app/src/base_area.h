// A page area of the main window: holds the setup model and lets the user drag the
// frameless main window by any free spot.
#pragma once

#include <QPoint>
#include <QWidget>

namespace xh::mixer {

class SetupData;

class BaseArea : public QWidget {
    Q_OBJECT
public:
    BaseArea(QWidget* parent, SetupData* setupData);
    virtual void setSetupData(SetupData* data) { setupData_ = data; }
    SetupData* setupData() const { return setupData_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SetupData* setupData_;
    QPoint dragOffset_;
    bool dragging_ = false;
};

}  // namespace xh::mixer
