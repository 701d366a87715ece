// The program's area manager: installs the page libraries' areas and views through the
// area manager's creation hooks, so they meet in one place.
#pragma once

#include "area_manager.h"

namespace xh::mixer {

class ToolArea;

class ProgramAreaManager : public AreaManager {
    Q_OBJECT
public:
    using AreaManager::AreaManager;

    // The tool bar, once the areas are built.
    ToolArea* programToolArea() const;

protected:
    BaseArea* createToolArea(QWidget* parent) override;
    BaseArea* createMixerArea(QWidget* parent) override;
    BaseArea* createMasterArea(QWidget* parent) override;
    QWidget* createView(int type) override;
    // The tool bar asks about unsaved scenes first.
    bool mayReplaceScene() override;
    // The dialogs that the tool bar runs.
    QList<QWidget*> openSceneDialogs() const override;
};

}  // namespace xh::mixer
