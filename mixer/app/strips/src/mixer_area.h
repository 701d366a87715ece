// The two areas of the mixer page: the input units, and the workstation return with the
// master, the output selector and the headphone indicator. GUI thread only.
#pragma once

#include <QPolygon>
#include <QSize>

#include "base_area.h"

namespace xh::mixer {

class ChUnit;
class DawUnit;
class HeadPhoneUnit;
class MasterUnit;
class OutputUnit;

class MixerArea : public BaseArea {
    Q_OBJECT
public:
    MixerArea(QWidget* parent, SetupData* setupData);

    struct TabOutline {
        QPolygon points;  // empty for a tab that has no page
        QSize pageSize;
    };
    // The outline of the mix page of output tab 0 to 2, in main-window coordinates.
    static TabOutline tabPageOutline(int tab);

    ChUnit* unit(int index) const { return index == 0 || index == 1 ? units_[index] : nullptr; }

private:
    ChUnit* units_[2] = {};
};

class DawMasterArea : public BaseArea {
    Q_OBJECT
public:
    DawMasterArea(QWidget* parent, SetupData* setupData);

    DawUnit* dawUnit() const { return daw_; }
    MasterUnit* masterUnit() const { return master_; }
    OutputUnit* outputUnit() const { return output_; }
    HeadPhoneUnit* headPhoneUnit() const { return headPhone_; }

private:
    DawUnit* daw_ = nullptr;
    MasterUnit* master_ = nullptr;
    OutputUnit* output_ = nullptr;
    HeadPhoneUnit* headPhone_ = nullptr;
};

}  // namespace xh::mixer
