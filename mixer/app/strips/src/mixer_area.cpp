/*
 * Places the strips of the mixer page in two areas and supplies the outline drawn while an output
 * tab is held. All positions are fixed pixel rectangles given by their first and last columns and
 * rows, so moving one strip means checking its neighbours by hand.
 */
#include "mixer_area.h"

#include <QPalette>

#include "ch_unit.h"
#include "master_unit.h"
#include "output_unit.h"
#include "strip_layout.h"

namespace xh::mixer {

MixerArea::MixerArea(QWidget* parent, SetupData* setupData) : BaseArea(parent, setupData) {
    units_[0] = new ChUnit(this, 0, setupData, corners(0, 0, 99, 447), {});
    units_[1] = new ChUnit(this, 2, setupData, corners(102, 0, 201, 447), {});
}

// Each outline runs round the page and leaves a gap at the right edge where its tab joins: rows 30
// to 64 for tab 0, moved down 36 px per tab. Tab 0 needs fewer corners, so its last point is
// repeated to fill the eight places. Any other tab gets the page size but no points.
MixerArea::TabOutline MixerArea::tabPageOutline(int tab) {
    static const QPoint kPoints[3][8] = {
        {{432, 30}, {2, 30}, {2, 479}, {431, 479}, {431, 64}, {432, 64}, {432, 64}, {432, 64}},
        {{432, 66}, {431, 66}, {431, 30}, {2, 30}, {2, 479}, {431, 479}, {431, 100}, {432, 100}},
        {{432, 102}, {431, 102}, {431, 30}, {2, 30}, {2, 479}, {431, 479}, {431, 136}, {432, 136}},
    };
    TabOutline out;
    out.pageSize = QSize(942, 544);
    if (tab < 0 || tab > 2) return out;
    for (const QPoint& p : kPoints[tab]) out.points << p;
    return out;
}

DawMasterArea::DawMasterArea(QWidget* parent, SetupData* setupData) : BaseArea(parent, setupData) {
    daw_ = new DawUnit(this, setupData);
    daw_->setGeometry(corners(4, 0, 52, 447));
    master_ = new MasterUnit(this, setupData);
    master_->setGeometry(corners(55, 0, 121, 447));
    output_ = new OutputUnit(this, setupData);
    output_->setGeometry(corners(124, 0, 172, 105));
    headPhone_ = new HeadPhoneUnit(this, setupData);
    headPhone_->setGeometry(corners(126, 108, 172, 447));
    // Black is the area's palette, not a fill: the page drawn behind it shows through.
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(Qt::black));
    setPalette(p);
}

}  // namespace xh::mixer
