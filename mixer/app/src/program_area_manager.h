// The program's area manager: installs the page libraries' areas and views through the
// area manager's creation hooks, so they meet in one place.
#pragma once

#include "area_manager.h"

namespace xh::mixer {

class ProgramAreaManager : public AreaManager {
    Q_OBJECT
public:
    using AreaManager::AreaManager;

protected:
    BaseArea* createMixerArea(QWidget* parent) override;
    BaseArea* createMasterArea(QWidget* parent) override;
};

}  // namespace xh::mixer
