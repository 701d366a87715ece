/*
 * Supplies the concrete areas and views that AreaManager asks for, and answers its questions about
 * scenes by way of the tool bar. Types not handled here go back to the base class.
 */
#include "program_area_manager.h"

#include "about_view.h"
#include "mixer_area.h"
#include "scene_dialogs.h"
#include "setup_view.h"
#include "tool_area.h"

namespace xh::mixer {

// Null while there is no tool area or it is of another class; the callers below check for that.
ToolArea* ProgramAreaManager::programToolArea() const { return qobject_cast<ToolArea*>(toolArea()); }

BaseArea* ProgramAreaManager::createToolArea(QWidget* parent) {
    auto* tools = new ToolArea(parent, setupData());
    // The manager's signals drive the tool bar, so it needs no pointer back to the manager.
    connect(this, &AreaManager::storeFinished, tools, &ToolArea::finishStore);
    connect(this, &AreaManager::sceneListChanged, tools, &ToolArea::slotUpdateSceneList);
    return tools;
}

BaseArea* ProgramAreaManager::createMixerArea(QWidget* parent) {
    return new MixerArea(parent, setupData());
}

BaseArea* ProgramAreaManager::createMasterArea(QWidget* parent) {
    return new DawMasterArea(parent, setupData());
}

QWidget* ProgramAreaManager::createView(int type) {
    // Views are parented to the manager's own parent when it has one, otherwise to the manager.
    QWidget* window = parentWidget() ? parentWidget() : this;
    if (type == ViewSetup) return new SetupView(window, setupData(), this);
    if (type == ViewAbout) return new AboutView(window, setupData(), this);
    return AreaManager::createView(type);
}

bool ProgramAreaManager::mayReplaceScene() {
    ToolArea* tools = programToolArea();
    // Without a tool bar there is nobody to ask, so the scene may be replaced.
    return !tools || tools->maybeSave();
}

QList<QWidget*> ProgramAreaManager::openSceneDialogs() const {
    ToolArea* tools = programToolArea();
    return tools ? tools->sceneDialogs()->openDialogs() : QList<QWidget*>{};
}

}  // namespace xh::mixer
