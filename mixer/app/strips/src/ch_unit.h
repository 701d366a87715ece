// Two input strips side by side with the stereo-link button between them. GUI thread only.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include "notification_controller.h"

namespace xh::mixer {

class ChStrip;
class SetupData;
class ToggleButtonController;

class ChUnit : public QWidget {
    Q_OBJECT
public:
    // An empty background path leaves the unit's background to its parent.
    ChUnit(QWidget* parent, int firstStripIndex, SetupData* setupData, const QRect& geometry,
           const QString& backgroundPath);

    int kind() const { return kind_; }
    ChStrip* firstStrip() const { return first_; }
    ChStrip* secondStrip() const { return second_; }
    ToggleButtonController* linkButton() const { return link_; }

public slots:
    void slotLinkBtnClicked(bool toggle);
    void slotReassignPrmCh() {}
    void slotChPair(UINT32 val);
    void slotDigitalLayoutChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SetupData* setupData_;
    int kind_;
    int firstIndex_;
    QImage gap_;
    ToggleButtonController* link_ = nullptr;
    NotificationController* pair_ = nullptr;
    ChStrip* first_ = nullptr;
    ChStrip* second_ = nullptr;
};

}  // namespace xh::mixer
