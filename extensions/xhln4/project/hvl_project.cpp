// XH_HVL's project storage: the device memory's scene, the open windows and the set-up page
// kept with each host project under the attribute "XHLN4", and loaded into the device when
// the project opens. Host UI thread.
#include <string>

#include "devparam/effect_kinds.h"
#include "extbase/query.h"
#include "hvl.h"
#include "parameter_ids.h"
#include "pvalue_container.h"
#include "xhplat/com.h"

namespace Kestrafin::Xhln4 {

using namespace xh::host;

// Takes over image.data: the map's entry owns the buffer from here, and the caller must not free
// it. A project has at most one image, so a newer one frees the older scene first.
void XH_HVL::storeImage(IProject* project, ProjectImage image) {
    auto it = projectImages_.find(project);
    if (it != projectImages_.end()) {
        xhplat::TaskMemFree(it->second.data);
        it->second = image;
    } else {
        projectImages_.emplace(project, image);
    }
}

void XH_HVL::snapshotImage(IProject* project) {
    ProjectImage image;
    if (!quorvel_) return;
    void* data = nullptr;
    uint32_t size = 0;
    // On failure an image without a scene is still stored, with the windows and page. It replaces
    // any earlier image, and writeProjectAttribute then writes nothing for it.
    if (quorvel_->GetCurrentScene(&data, &size, false) != S_OK) {
        xhplat::TaskMemFree(data);
        data = nullptr;
        size = 0;
    }
    image.data = data;
    image.size = size;
    // image.windows has kProjectWindows entries, so kWindows must not exceed that.
    for (int i = 0; i < kWindows; ++i) image.windows[size_t(i)] = windows_[size_t(i)] && windows_[size_t(i)]->isOpen();
    image.page = setupPage_;
    storeImage(project, image);
}

void XH_HVL::writeProjectAttribute(IProject* project, const ProjectImage& image) {
    // Without a scene the project's attribute is left as it was, rather than replaced by an empty
    // one.
    if (!image.data || image.size == 0 || !project) return;
    Kestrafin::IAttributes* attributes = project->getAttributes();
    IObjectFactory* factory = service<IObjectFactory>();
    void* made = nullptr;
    if (factory) factory->createObject(FUID(xh::ids::host::kClsidAttributes).toTUID(), Kestrafin::IAttributes::iid, &made);
    if (factory) factory->release();
    auto* container = static_cast<Kestrafin::IAttributes*>(made);
    if (!container || !attributes) {
        if (container) container->release();
        return;
    }
    // The scene goes in first, and the container is attached to the project only after it
    // succeeded, so a failed scene write leaves the earlier attribute in place. The window count
    // written next bounds what ReadProjectImage reads back.
    if (container->setBinaryData(kSceneKey, image.data, image.size, true) == kResultOk) {
        container->set(kWindowCountKey, Kestrafin::FVariant(int64(kWindows)));
        for (int i = 0; i < kWindows; ++i)
            container->set(WindowKey(i).c_str(), Kestrafin::FVariant(int64(image.windows[size_t(i)])));
        container->set(kPageKey, Kestrafin::FVariant(int64(image.page)));
        attributes->set(kProjectAttribute, Kestrafin::FVariant(container, false));
    }
    container->release();
}

void XH_COMCALL XH_HVL::attachProject(IProject* project) {
    if (!project) return;
    if (auto* projects = service<IProjectManager>()) projects->addStorageNotification(this), projects->release();
    // Added before the old reference is released: attaching the same project again must not drop
    // its last reference in between.
    project->addRef();
    if (project_) project_->release();
    project_ = project;
    flags_.projectAttachedLoad = 1;
}

// Needs a non-null project_; both callers compare their non-null argument with it first. Undoes
// attachProject's notification and reference, then closes the windows, so any snapshot that should
// record them as open has to be taken before this call.
void XH_HVL::forgetAttachedProject() {
    if (auto* projects = service<IProjectManager>()) projects->removeStorageNotification(this), projects->release();
    project_->release();
    project_ = nullptr;
    flags_.projectAttachedLoad = 0;
    for (IWindow* w : windows_)
        if (w && w->isOpen()) w->close();
}

void XH_COMCALL XH_HVL::detachProject(IProject* project) {
    if (!flags_.deviceAnswered || !project) return;
    // While the attached project's load is still outstanding the device does not yet show its
    // scene, so the image already stored is kept instead of being overwritten. The snapshot comes
    // before forgetAttachedProject, which closes the windows: a reverb window open now is recorded
    // as windows[1] = 1.
    if (!flags_.projectAttachedLoad) snapshotImage(project);
    if (project == project_) forgetAttachedProject();
}

void XH_COMCALL XH_HVL::setPendingProject(IProject* project) {
    // Only the latest project is remembered; a second call before prepareProjectImage runs
    // replaces the first.
    gPendingProject = project;
    flags_.projectOpenPending = 1;
}

void XH_COMCALL XH_HVL::releaseProject(IProject* project) {
    if (auto it = projectImages_.find(project); it != projectImages_.end()) {
        xhplat::TaskMemFree(it->second.data);
        projectImages_.erase(it);
    }
    // Drops the pending pointer too, so the idle step does not reach for a project that has been
    // released.
    if (project && gPendingProject == project) {
        gPendingProject = nullptr;
        flags_.projectOpenPending = 0;
    }
    if (project && project == project_) forgetAttachedProject();
}

// Marks the item while the device memory differs from its stored scene.
void XH_COMCALL XH_HVL::refreshProjectItem(IProject* item) {
    if (item && quorvel_ && quorvel_->IsModified() == S_OK) item->setModified();
}

void XH_COMCALL XH_HVL::projectStorageNotify(IProject* project) {
    if (!flags_.deviceAnswered || !project) return;
    // The attached project is saved from the device's present state. Another project gets the
    // image last stored for it, since the device no longer speaks for it; with no image, nothing
    // is written.
    if (project == project_) {
        snapshotImage(project);
        if (auto it = projectImages_.find(project); it != projectImages_.end()) writeProjectAttribute(project, it->second);
    } else if (auto it = projectImages_.find(project); it != projectImages_.end()) {
        writeProjectAttribute(project, it->second);
    }
}

// Idle: the pending project's stored image (or the default scene when it has none).
void XH_HVL::prepareProjectImage() {
    // The exchange takes the pointer out, so one pending request is prepared once, however often
    // idle runs.
    IProject* project = gPendingProject.exchange(nullptr);
    if (!project) return;
    ProjectImage image;
    Kestrafin::IAttributes* stored = nullptr;
    if (Kestrafin::IAttributes* attributes = project->getAttributes()) {
        Kestrafin::FVariant value;
        if (attributes->get(kProjectAttribute, value) == kResultOk) stored = query<Kestrafin::IAttributes>(value.getObject());
    }
    // An attribute whose scene cannot be read still takes this branch and gives an image without
    // data, which loadProjectImage turns down. The default scene is only for projects without the
    // attribute.
    if (stored) {
        image = ReadProjectImage(stored);
        stored->release();
    } else {
        image.data = buildDefaultScene(&image.size);
        image.page = setupPage_;
    }
    storeImage(project, image);
}

// Tries the scene on a separate device memory object, so the live one is not touched. Any failure,
// from creation to setting the scene, counts as not loading, and the object is released either
// way.
bool XH_HVL::sceneLoads(const void* data, uint32_t size) {
    xh::client::IXHQuorvel* scratch = nullptr;
    if (xhplat::CreateInstance(xhplat::ToGuid(xh::ids::kClsidQuorvel), nullptr, xh::client::kIID_IXHQuorvel,
                               reinterpret_cast<void**>(&scratch)) != S_OK ||
        !scratch)
        return false;
    const bool loads = scratch->Initialize() == S_OK && scratch->SetCurrentScene(data, size, 0) == S_OK;
    scratch->Release();
    return loads;
}

// Idle: the attached project's image into the device; true when the scene loaded.
bool XH_HVL::loadProjectImage() {
    if (!flags_.deviceAnswered || !quorvel_ || !project_) return false;
    auto it = projectImages_.find(project_);
    if (it == projectImages_.end() || !it->second.data || !it->second.size) return false;
    const ProjectImage& image = it->second;
    // A scene that does not load changes nothing: no effect is taken out for it.
    if (!sceneLoads(image.data, image.size)) return false;
    // Strip and amp inserts are taken out of all four channels before the scene is set, which is
    // why the trial above has to come first.
    for (uint32_t channel = 0; channel < 4; ++channel) {
        quorvel_->RemoveEffect(devparam::kInsertStrip, channel);
        quorvel_->RemoveEffect(devparam::kInsertAmp, channel);
    }
    const bool loaded = quorvel_->SetCurrentScene(image.data, image.size, xh::client::kSceneSendAll) == S_OK;
    // The scene just set may have brought amp inserts back, so under earlyHost they are removed
    // again.
    if (flags_.earlyHost)
        for (uint32_t channel = 0; channel < 4; ++channel) quorvel_->RemoveEffect(devparam::kInsertAmp, channel);
    // Raises toggle flags only for windows whose state differs from the image; a toggle for a
    // matching window would reverse it. Index 0 is the set-up window, 1 the reverb and the rest
    // inserts from 2: if window 4 is closed here but stored as open, toggleInsertWindow[2] is set.
    // This runs even when the scene was refused.
    for (int i = 0; i < kWindows; ++i) {
        const bool open = windows_[size_t(i)] && windows_[size_t(i)]->isOpen();
        if (open == (image.windows[size_t(i)] != 0)) continue;
        if (i == 0) flags_.toggleSetupWindow = 1;
        else if (i == 1) flags_.toggleReverbWindow = 1;
        else flags_.toggleInsertWindow[size_t(i - 2)] = 1;
    }
    setupPage_ = image.page;
    if (setupParameters_) setParameter(setupParameters_->findParameter(SetupParam::kPageSelect), image.page, true);
    return loaded;
}

}  // namespace Kestrafin::Xhln4
