#include "program_area_manager.h"

#include "mixer_area.h"

namespace xh::mixer {

BaseArea* ProgramAreaManager::createMixerArea(QWidget* parent) {
    return new MixerArea(parent, setupData());
}

BaseArea* ProgramAreaManager::createMasterArea(QWidget* parent) {
    return new DawMasterArea(parent, setupData());
}

}  // namespace xh::mixer
