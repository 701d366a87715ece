// The effect window's presets: the file menu, the preset selector and drops.
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>

#include "custom_combo_box.h"
#include "effect_window.h"
#include "menu_style.h"
#include "mixer_util.h"
#include "qpnpreset/preset_access.h"

namespace xh::mixer {

namespace {

// The dot is part of it, as the file pattern, the length chopped in fileSave and the suffix test
// rely on. It stays lower case because presetPathFromDrop compares it with a lower-cased path.
const QString kExtension = QStringLiteral(".qpnpreset");
const QString kFilter = QStringLiteral("Preset File (*.qpnpreset)");

EffectWindow::FileDialogHook gDialogHook;

Kestrafin::Qpn::PathString toPath(const QString& path) {
#if defined(_WIN32)
    return Kestrafin::Qpn::PathString(reinterpret_cast<const char16_t*>(path.utf16()), size_t(path.size()));
#else
    return path.toStdString();
#endif
}

bool sameFile(const QString& a, const QString& b) {
    const QFileInfo fa(a), fb(b);
    const QString ca = fa.canonicalFilePath(), cb = fb.canonicalFilePath();
    // The canonical path resolves links and dots but is empty for a missing file. Without the test
    // two different missing files would compare equal, both being empty; they go on to the
    // absolute paths instead.
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
#if defined(_WIN32)
    return fa.absoluteFilePath().compare(fb.absoluteFilePath(), Qt::CaseInsensitive) == 0;
#else
    return fa.absoluteFilePath() == fb.absoluteFilePath();
#endif
}

int rowOf(const CustomComboBoxController* combo, const QString& path) {
    for (int row = 0; row < combo->count(); ++row)
        if (sameFile(combo->itemData(row).toString(), path)) return row;
    return -1;
}

// The system-wide application-data folder; empty when there is none.
QString commonAppDataFolder() {
#if defined(_WIN32)
    return QDir::fromNativeSeparators(qEnvironmentVariable("ProgramData"));
#else
    // The first system-wide entry after the user's own.
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).value(1);
#endif
}

}  // namespace

void EffectWindow::setFileDialogHook(FileDialogHook hook) { gDialogHook = std::move(hook); }

QString EffectWindow::standardPresetFolder(int type) {
    static const char* const names[3] = {"Sorvo Hall", "Sorvo Room", "Sorvo Plate"};
    QString base = commonAppDataFolder();
    if (base.isEmpty()) base = QDir::homePath();
    const QString name = type >= 0 && type <= 2 ? QString::fromLatin1(names[type]) : QString();
    return base + QStringLiteral("/QPN3 Presets/Kestrafin Media Technologies/") + name;
}

void EffectWindow::warn(const QString& text) {
    // The box is a child of the window: a close meanwhile waits until it is answered.
    const bool nested = dialogOpen_;
    dialogOpen_ = true;
    effectMessage(this, QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok);
    dialogOpen_ = nested;
    // Only the outermost call carries out a close that closeEvent put off; a nested one restores
    // the flag and leaves the close to the code that set it.
    if (!nested && closeRequested_) close();
}

QString EffectWindow::askFile(bool save) {
    if (gDialogHook) return gDialogHook(this, save);
    // The dialog's own overwrite question is off, as fileSave asks only after it has settled the
    // extension. A cancelled dialog gives an empty path.
    if (save)
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Preset"), workingFolder(),
                                            kFilter, nullptr, QFileDialog::DontConfirmOverwrite);
    return QFileDialog::getOpenFileName(this, QStringLiteral("Load Preset"), workingFolder(), kFilter);
}

void EffectWindow::fillPresets() {
    // Goes first because, for a reverb, it clears the list before filling it; the other order
    // would drop the working folder's rows. For a channel effect it does nothing and rows are only
    // added.
    presetFolder();
    fillPresetList(workingFolder(), false);
}

void EffectWindow::fillPresetList(const QString& folder, bool clear) {
    if (!presetSelector_ || !current_) return;
    if (clear) presetSelector_->clear();
    std::vector<Kestrafin::FUID> ids;
    current_->effect->appendClassIds(&ids);
    const QStringList names = QDir(folder).entryList(QStringList{QStringLiteral("*") + kExtension},
                                                     QDir::Files, QDir::NoSort);
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        for (const Kestrafin::FUID& id : ids) {
            // An effect may report several class ids, and the first match adds the row. This test
            // then ends the loop, as it does for a file listed earlier.
            if (rowOf(presetSelector_, path) >= 0) break;
            if (::mixer::checkPresetClassId(toPath(path), id) == 1)
                presetSelector_->addItem(QFileInfo(path).completeBaseName(), false, path);
        }
    }
}

void EffectWindow::presetFolder() {
    if (!current_ || !current_->sorvo) return;
    fillPresetList(standardPresetFolder(reverbType_), true);
}

// Returns true only when the current effect has taken the preset. The file is opened once just to
// report a system error, and closed again before its ids are checked; an empty path fails without
// a message.
bool EffectWindow::loadPresetFile(const QString& path) {
    if (path.isEmpty()) return false;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            warn(QStringLiteral("%1 : %2").arg(file.errorString(), path));
            return false;
        }
    }
    if (!current_) return false;
    std::vector<Kestrafin::FUID> ids;
    current_->effect->appendClassIds(&ids);
    const Kestrafin::FUID* selected = nullptr;
    bool mismatch = false;
    for (const Kestrafin::FUID& id : ids) {
        const int r = ::mixer::checkPresetClassId(toPath(path), id);
        if (r == 1) {
            selected = &id;
            break;
        }
        // Results 0 then 1 for two ids select the second id without a warning, while 0 and 0 end
        // in the mismatch message. With other results the load is still tried, with a default id.
        if (r == 0) mismatch = true;
    }
    if (!selected && mismatch) {
        warn(tr("This preset file doesn't match effect type."));
        return false;
    }
    const Kestrafin::FUID none;
    ::mixer::PresetFileAccess access(current_->effect->getComponent());
    if (access.load(toPath(path), selected ? *selected : none)) {
        channelPresets_[currentChannel_] = path;
        return true;
    }
    const int error = errno;
    warn(error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : tr("Failed to load preset file."));
    return false;
}

void EffectWindow::fileOpen() {
    dialogOpen_ = true;
    const QString path = askFile(false);
    dialogOpen_ = false;
    // closeEvent refuses a close while dialogOpen_ is set and only notes it, so it is carried out
    // here and the chosen path is dropped.
    if (closeRequested_) {
        close();
        return;
    }
    // Stored before the refill, since workingFolder reads it back. After a cancel the path is
    // empty, which both this call and loadPresetFile pass over.
    rememberWorkingFolder(path);
    if (loadPresetFile(path)) {
        fillPresetList(workingFolder(), false);
        selectOrAddPreset(path);
    }
}

void EffectWindow::fileSave() {
    if (!current_) return;
    QString path;
    // Repeats the dialog until the name is free or may be overwritten; a cancel or a pending close
    // leaves at once, and No asks for another name.
    for (;;) {
        dialogOpen_ = true;
        path = askFile(true);
        dialogOpen_ = false;
        if (closeRequested_) {
            close();
            return;
        }
        if (path.isEmpty()) return;
        // The extension is taken off in whatever case and put back in lower case: "Big.QPNPRESET"
        // loses 10 characters and becomes "Big.qpnpreset", while "Big" just gains it. The test for
        // an existing file then sees the final name.
        if (path.endsWith(kExtension, Qt::CaseInsensitive)) path.chop(kExtension.size());
        path += kExtension;
        if (!QFile::exists(path)) break;
        // The question is a child of the window: a close meanwhile waits for it as well.
        dialogOpen_ = true;
        const auto answer = effectMessage(
            this, QMessageBox::Question, path + tr(" already exists.\nDo you want to overwrite it?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        dialogOpen_ = false;
        if (closeRequested_) {
            close();
            return;
        }
        if (answer == QMessageBox::Yes) break;
    }
    activateWindow();
    rememberWorkingFolder(path);
    Kestrafin::Qpn::IComponent* component = current_->effect->getComponent();
    const Kestrafin::FUID* id = current_->effect->getClassId();
    // A module without a component or id has nothing to save.
    const bool saved = component && id && ::mixer::PresetFileAccess(component).save(toPath(path), *id);
    // Read at once, as later system calls may change errno.
    const int error = errno;
    // An empty file counts as a failure even when the save reported success.
    if (saved && QFileInfo(path).size() != 0) {
        selectOrAddPreset(path);
        channelPresets_[currentChannel_] = path;
        return;
    }
    warn(error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : tr("Failed to save preset file."));
}

void EffectWindow::selected_presetCombo(int row) {
    if (!presetSelector_) return;
    loadPresetFile(presetSelector_->itemData(row).toString());
}

void EffectWindow::selectOrAddPreset(const QString& path) {
    if (!presetSelector_) return;
    int row = rowOf(presetSelector_, path);
    if (row < 0) {
        presetSelector_->addItem(QFileInfo(path).completeBaseName(), false, path);
        row = presetSelector_->count() - 1;
    }
    presetSelector_->setCurrentIndex(row, false);
}

// Each folderIndex_ has its own folder, under a key such as WorkingFolder1 for reverb type 1. If
// that folder has been deleted since, the documents folder is used.
QString EffectWindow::workingFolder() {
    const QString folder = settings_.value(QStringLiteral("WorkingFolder%1").arg(folderIndex_)).toString();
    if (!folder.isEmpty() && QDir(folder).exists()) return folder;
    return documentsFolder();
}

void EffectWindow::rememberWorkingFolder(const QString& path) {
    if (path.isEmpty()) return;
    const QDir folder = QFileInfo(path).absoluteDir();
    if (folder.exists())
        settings_.setValue(QStringLiteral("WorkingFolder%1").arg(folderIndex_), folder.absolutePath());
}

QString EffectWindow::presetPathFromDrop(const QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    if (!data || data->urls().isEmpty()) return {};
    const QString path = data->urls().first().toLocalFile();
    // Only the first dropped item counts. One that is not a local file has an empty local path;
    // "Big.QPNPRESET" passes, as the path is lower-cased for the test.
    if (path.isEmpty() || !QFileInfo::exists(path) || !path.toLower().endsWith(kExtension)) return {};
    return path;
}

void EffectWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!presetPathFromDrop(event).isEmpty()) event->acceptProposedAction();
}

void EffectWindow::dropEvent(QDropEvent* event) {
    const QString path = presetPathFromDrop(event);
    // A refused drop arrives as an empty path and changes nothing. The working folder is left
    // alone, unlike in fileOpen.
    if (loadPresetFile(path)) selectOrAddPreset(path);
}

void EffectWindow::clicked_menuButton() {
    QMenu menu(this);
    CMenuStyle style;
    menu.setStyle(&style);
    menu.setFont(makeFont(this, QStringLiteral("Teskar EBM8 Regular"), 8));
    QAction* open = menu.addAction(tr("&Open"), this, &EffectWindow::fileOpen);
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* save = menu.addAction(tr("&Save"), this, &EffectWindow::fileSave);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    menu.exec(mapToGlobal(QPoint(66, 25)));
}

}  // namespace xh::mixer
