/*
 * Keeps scenes as records in a list indexed by position and moves them between the device memory,
 * scene files and the settings file. Storing copies the device's current chunk, mute states and
 * effect bytes into a record; recalling tries the chunk first, then pushes the same parts back to
 * the device. Imports go through a second list and a row of assigned copies, and reach the scenes
 * only in applyImport. The lists are filled only when the constructor gets the model service, so
 * the range checks on them also cover a missing service. Whatever changes a record must compare it
 * with the old one first, or the modified flag misses the change.
 */
#include "scene_memory.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

#include "overlays.h"
#include "settings.h"
#include "setup_data.h"

namespace xh::mixer {

namespace {

constexpr uint32_t kCmdStoreScene = 1;
constexpr char kExtension[] = ".XH-LN4";
constexpr char kFilter[] = "Scene Files (*.XH-LN4)";
constexpr char kWorkingFolderKey[] = "WorkingFolder";

// The path with the scene-file extension in capitals, whatever case it was typed in.
QString withSceneExtension(QString path) {
    // The ending is cut without regard to case and put back in capitals: "a.xh-ln4" becomes
    // "a.XH-LN4", while "a.txt" becomes "a.txt.XH-LN4".
    const QString extension = QString::fromLatin1(kExtension);
    if (path.endsWith(extension, Qt::CaseInsensitive)) path.chop(extension.size());
    return path + extension;
}

// A name as XML can hold it: white space it cannot (vertical tab, form feed, which the line
// editor takes as white space) becomes a space, any other such character is dropped.
QString xmlName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const char16_t u = c.unicode();
        // A surrogate pair is one character and is kept whole. A lone half falls through to the
        // branches below, matches none of them and is dropped.
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out.append(c).append(name.at(++i));
        } else if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u < 0xD800) || (u >= 0xE000 && u <= 0xFFFD)) {
            out.append(c);
        } else if (c.isSpace()) {
            out.append(QLatin1Char(' '));
        }
    }
    return out;
}







// The count is written as the caller gives it and is not derived from the length of the bytes. A
// negative `outputs` leaves the OutChSz attribute out.
void writeBytes(QXmlStreamWriter& writer, const char* name, int count, const QByteArray& bytes,
                int outputs = -1) {
    writer.writeStartElement(QString::fromLatin1(name));
    writer.writeAttribute(QStringLiteral("ChSz"), QString::number(count));
    if (outputs >= 0) writer.writeAttribute(QStringLiteral("OutChSz"), QString::number(outputs));
    writer.writeCharacters(QString::fromLatin1(bytes.toBase64()));
    writer.writeEndElement();
}

// Adds to the element the caller has just opened, so it must run before any child element or text
// is written; the stream writer takes attributes only directly after a start tag. "sz" is the raw
// size and "cvtSz" the length of the Base64 text: 10 bytes give sz 10 and cvtSz 16. A value of -1
// means not set and writes no attribute.
void writeChunk(QXmlStreamWriter& writer, const QByteArray& data, int io, int chStripPatch,
                int extFx) {
    const QByteArray text = data.toBase64();
    writer.writeAttribute(QStringLiteral("sz"), QString::number(data.size()));
    writer.writeAttribute(QStringLiteral("cvtSz"), QString::number(text.size()));
    if (io != -1) writer.writeAttribute(QStringLiteral("IO"), QString::number(io));
    if (chStripPatch != -1)
        writer.writeAttribute(QStringLiteral("ChStripPatch"), QString::number(chStripPatch));
    if (extFx != -1) writer.writeAttribute(QStringLiteral("ExtFX"), QString::number(extFx));
    writer.writeCharacters(QString::fromLatin1(text));
}

void writePoint(QXmlStreamWriter& writer, const QString& name, int x, int y) {
    writer.writeEmptyElement(name);
    writer.writeAttribute(QStringLiteral("x"), QString::number(x));
    writer.writeAttribute(QStringLiteral("y"), QString::number(y));
}

}  // namespace

// The values must stay equal to the member defaults of the record, because initializeScenes takes
// the name "---" without data as the sign of an untouched position.
void SceneRecord::reset() {
    name = QStringLiteral("---");
    data.clear();
    io = chStripPatch = extFx = -1;
    muteChannels = muteOutputs = fxInsertCount = fxTypeCount = 0;
    muteStatus.clear();
    fxInsertPoints.clear();
    fxTypes.clear();
}

// Leaves the lists either empty or at exactly kScenePositions records, and readSceneFile and
// readSceneElements rely on that to tell whether they can work.
SceneMemory::SceneMemory(SetupData* setupData, MuteMemory* muteMemory)
    : setupData_(setupData), muteMemory_(muteMemory) {
    auto* memory = setupData_ ? setupData_->memoryApi() : nullptr;
    void* service = nullptr;
    // With the lists empty, storeScene fails its range check and so does not reach its use of the
    // null modelService_.
    if (!memory || memory->QueryInterface(client::kIID_IModelService, &service) != S_OK) return;
    modelService_ = static_cast<client::IModelService*>(service);
    for (int position = 0; position < kScenePositions; ++position) {
        SceneRecord empty;
        // The number equals the index from the start. reset() keeps it, and code that copies a
        // record to another position has to set it again.
        empty.number = position;
        scenes_.append(empty);
        importScenes_.append(empty);
        importAssignments_.append(std::nullopt);
    }
    QByteArray chunk;
    // When the device gives no chunk, position 0 stays empty and a recall of it is refused.
    if (currentSceneChunk(chunk) == S_OK) {
        SceneRecord& initial = scenes_[0];
        initial.name = QStringLiteral("Initial Data");
        initial.data = chunk;
        initial.io = initial.chStripPatch = initial.extFx = 0;
    }
}

SceneMemory::~SceneMemory() {
    // Gives back the reference that QueryInterface handed out in the constructor.
    if (modelService_) modelService_->Release();
}

HRESULT SceneMemory::currentSceneChunk(QByteArray& data) const {
    auto* memory = setupData_ ? setupData_->memoryApi() : nullptr;
    if (!memory) return E_FAIL;
    void* buffer = nullptr;
    uint32_t size = 0;
    const HRESULT hr = memory->GetCurrentScene(&buffer, &size, false);
    // On failure `data` is left as the caller passed it.
    if (FAILED(hr)) return hr;
    // The byte array makes its own copy of the buffer, so the buffer can be freed right after.
    data = QByteArray(static_cast<const char*>(buffer), qsizetype(size));
    xhplat::TaskMemFree(buffer);
    return S_OK;
}

const SceneRecord* SceneMemory::record(int position) const {
    return position >= 0 && position < scenes_.size() ? &scenes_[position] : nullptr;
}

bool SceneMemory::storeScene(int position, const QString& name) {
    if (position < 0 || position >= scenes_.size()) return false;
    QByteArray chunk;
    // The chunk is fetched before the list is touched, so a failed read leaves the old record and
    // the current position as they were.
    if (currentSceneChunk(chunk) != S_OK) return false;
    // io, chStripPatch and extFx keep their default of -1 here, so writeChunk leaves their
    // attributes out for a scene stored this way.
    SceneRecord r;
    r.number = position;
    r.name = xmlName(name);
    r.data = chunk;
    // Without a mute memory, six bytes of 255 stand for nothing remembered. They are not empty, so
    // a recall passes them on as loaded states.
    r.muteStatus = muteMemory_ ? muteMemory_->memoryBytes() : QByteArray(kMuteColumns, '\xff');
    r.muteChannels = kMuteColumns;
    r.muteOutputs = kMuteMixes;
    r.fxInsertPoints = setupData_->fxInsertPointBytes();
    r.fxTypes = setupData_->channelFxTypeBytes();
    r.fxInsertCount = r.fxTypeCount = SetupData::effectChannelCount();
    // Must come before the assignment below; afterwards the record would be compared with itself
    // and no change would be found.
    markModifiedIfChanged(position, r);
    scenes_[position] = r;
    currentScene_ = position;
    modelService_->SendRequest(kCmdStoreScene, nullptr, 0);
    return true;
}

// Only ever sets the flag. Clearing it is left to a finished save or a finished read of a scene
// file.
void SceneMemory::markModifiedIfChanged(int position, const SceneRecord& r) {
    const SceneRecord& old = scenes_[position];
    if (r.name != old.name || r.data != old.data || r.io != old.io ||
        r.chStripPatch != old.chStripPatch || r.extFx != old.extFx)
        modified_ = true;
}

// Does not change currentScene_. That lets readSceneFile recall position 21 for its data while the
// current number stays the one read from the document.
bool SceneMemory::recallScene(int position) {
    if (position < 0 || position >= scenes_.size() || scenes_[position].empty()) return false;
    pendingRecall_ = position;
    return applyRecall();
}


bool SceneMemory::applyRecall() {
    const int position = pendingRecall_;
    if (position < 0 || position >= scenes_.size()) return false;
    // Cleared before the chunk is tried, so a refused recall does not stay pending.
    pendingRecall_ = -1;
    // A copy, not a reference: slots run by sceneRecall may change the list, and the effect bytes
    // are still needed after that signal.
    const SceneRecord r = scenes_[position];
    // Tried whole before anything changes: a chunk the device memory refuses would otherwise
    // cost every input its insert effects and bring nothing in their place.
    if (!isLoadableScene(r.data)) return false;
    if (muteMemory_) {
        // A record without mute bytes leaves the remembered states alone and only reports that
        // none were loaded.
        if (!r.muteStatus.isEmpty()) muteMemory_->loadMemory(r.muteStatus);
        muteMemory_->setMemoryLoaded(!r.muteStatus.isEmpty());
    }
    if (auto* memory = setupData_->memoryApi()) {
        // Every input's effects are released before the scene comes in.
        for (uint32_t channel = 0; channel < uint32_t(SetupData::effectChannelCount()); ++channel)
            for (uint32_t kind = 0; kind < 2; ++kind) memory->RemoveEffect(kind, channel);
        memory->SetCurrentScene(r.data.constData(), uint32_t(r.data.size()), 1);
    }
    // Sent once the chunk has been handed to the device but before the insert points and effect
    // types are set, so directly connected slots run ahead of those two steps.
    emit sceneRecall();
    // The constructor gives the initial record no effect bytes, so the setters get a null pointer
    // and true in place of stored arrays.
    if (position == 0) {
        setupData_->setFxInsertPoints(nullptr, true);
        setupData_->setChannelFxTypes(nullptr, true);
        return true;
    }
    // The setters get a bare pointer without a length, so the size has to be checked here. An
    // array of 3 bytes is skipped, one of 4 or more is passed on.
    if (r.fxInsertPoints.size() >= kEffectChannels)
        setupData_->setFxInsertPoints(r.fxInsertPoints.constData(), false);
    if (r.fxTypes.size() >= kEffectChannels)
        setupData_->setChannelFxTypes(r.fxTypes.constData(), false);
    return true;
}

// Both ends are included. A range that reaches past the list is not shortened: nothing is reset at
// all, which also makes the call harmless on an empty list.
void SceneMemory::resetRange(SceneList& list, int first, int last) {
    if (first < 0 || first >= list.size() || last >= list.size()) return;
    for (int position = first; position <= last; ++position) list[position].reset();
}

void SceneMemory::initializeScenes() {
    // Looks for a change before the reset wipes the evidence. Clearing twenty positions that are
    // already blank leaves the modified flag alone.
    for (int position = 1; position <= 20 && position < scenes_.size(); ++position)
        if (scenes_[position].name != QLatin1String("---") || !scenes_[position].empty())
            modified_ = true;
    resetRange(scenes_, 1, 20);
}

QString SceneMemory::sceneName(int position) const {
    return position >= 0 && position < scenes_.size() ? scenes_[position].name : QString();
}

void SceneMemory::setSceneName(int position, const QString& name) {
    if (position >= 0 && position < scenes_.size()) scenes_[position].name = xmlName(name);
}

bool SceneMemory::isSceneEmpty(int position, bool fromImport) const {
    const SceneList& list = fromImport ? importScenes_ : scenes_;
    // A position outside the list counts as empty, so callers need no range check of their own.
    return position < 0 || position >= list.size() || list[position].empty();
}

bool SceneMemory::isSceneEditable(int position) const {
    if (position == 0 || position == kCurrentScenePosition) return false;
    return !isSceneEmpty(position);
}

int SceneMemory::firstEmptyScene() const {
    // With data in 1, 2 and 4, the result is 3. When the lists are empty the loop does not run and
    // the result is -1.
    for (int position = 1; position <= 20 && position < scenes_.size(); ++position)
        if (scenes_[position].empty()) return position;
    return -1;
}

QString SceneMemory::defaultSceneName(int position) {
    // Position 7 gives "Scene 7"; 22 and above give an empty string.
    if (position >= kScenePositions) return {};
    return QStringLiteral("Scene %1").arg(position);
}

bool SceneMemory::isModified() const {
    // Two sources count: the flag for changes to the scene list, and the device's own answer for
    // changes to its live state.
    if (modified_) return true;
    auto* memory = setupData_ ? setupData_->memoryApi() : nullptr;
    return memory && memory->IsModified() == S_OK;
}

// ---- import ----

QString SceneMemory::importSceneName(int position) const {
    return position >= 0 && position < importScenes_.size() ? importScenes_[position].name
                                                              : QString();
}

bool SceneMemory::assignImport(int source, int target) {
    if (source < 0 || source >= importScenes_.size() || target < 0 ||
        target >= importAssignments_.size())
        return false;
    SceneRecord copy = importScenes_[source];
    // The copy takes the number of its new place, because writeScene stores that number in the
    // file. Import scene 3 assigned to 7 must be saved as 7.
    copy.number = target;
    importAssignments_[target] = copy;
    return false;
}

bool SceneMemory::importOverwritesModified() const {
    if (currentScene_ < 0 || currentScene_ >= importAssignments_.size() ||
        !importAssignments_[currentScene_])
        return false;
    auto* memory = setupData_ ? setupData_->memoryApi() : nullptr;
    return memory && memory->IsModified() == S_OK;
}

bool SceneMemory::applyImport() {
    bool recalled = false;
    for (int target = 1; target <= 20 && target < importAssignments_.size(); ++target) {
        std::optional<SceneRecord>& copy = importAssignments_[target];
        if (!copy) continue;
        // Compared while the old record is still in place. Once the flag is set, further
        // comparisons could add nothing.
        if (!modified_) markModifiedIfChanged(target, *copy);
        scenes_[target] = *copy;
        copy.reset();
        // Only the scene in use has to reach the device now. An empty copy still replaces the
        // record but is not recalled.
        if (target == currentScene_ && !scenes_[target].empty()) {
            pendingRecall_ = target;
            // applyRecall stands first so that it runs whatever `recalled` already holds.
            recalled = applyRecall() || recalled;
        }
    }
    resetRange(importScenes_, 0, kCurrentScenePosition);
    return recalled;
}

void SceneMemory::clearImport() {
    for (auto& copy : importAssignments_) copy.reset();
    resetRange(importScenes_, 0, kCurrentScenePosition);
}

// ---- files ----

QString SceneMemory::workingFolder() const {
    const QString folder = MySettings().value(QString::fromLatin1(kWorkingFolderKey)).toString();
    // The stored folder is used only if it is absolute and still exists as a folder; a removed one
    // falls back to the documents.
    if (folder.isEmpty() || QDir::isRelativePath(folder) || !QFileInfo(folder).isDir())
        return documentsFolder();
    return folder;
}

void SceneMemory::setWorkingFolder(const QString& path) {
    if (path.isEmpty()) return;
    // `path` names a file, so its parent is taken: "/a/b/x.XH-LN4" gives "/a/b".
    const QDir folder = QFileInfo(path).absoluteDir();
    if (folder.exists())
        MySettings().setValue(QString::fromLatin1(kWorkingFolderKey), folder.absolutePath());
}

bool SceneMemory::writeSceneFile(QWidget* parent, const QString& name) {
    const QString proposed = QDir(workingFolder()).filePath(name.isEmpty() ? fileName_ : name);
    QString path;
    for (;;) {
        // The dialog's own overwrite question is turned off because the extension is fixed up
        // afterwards. It would ask about the name as typed, not the file that is really written.
        // The check below asks instead, and No brings the dialog back.
        path = QFileDialog::getSaveFileName(parent, QStringLiteral("Save Scene File"), proposed,
                                            QString::fromLatin1(kFilter), nullptr,
                                            QFileDialog::DontConfirmOverwrite);
        if (path.isEmpty()) return false;
        path = withSceneExtension(path);
        if (!QFileInfo::exists(path)) break;
        if (MyMessageBox::question(parent,
                                   path + tr(" already exists.\nDo you want to overwrite it?"),
                                   QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::Yes) == QMessageBox::Yes)
            break;
    }
    if (parent) parent->activateWindow();
    // A save file: until the commit the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        MyMessageBox::warning(parent, file.errorString(), QMessageBox::Ok);
        return false;
    }
    setWorkingFolder(path);
    const bool written = writeSceneDocument(&file);
    if (!written) file.cancelWriting();
    // The order matters: after a failed write the commit is not tried, and the size is looked up
    // only once the new file is in place.
    if (!written || !file.commit() || QFileInfo(path).size() == 0) {
        MyMessageBox::warning(parent, tr("Failed to write file (%1).").arg(path), QMessageBox::Ok);
        return false;
    }
    fileName_ = QFileInfo(path).fileName();
    // Both modified states are cleared only after the commit, so a failed save still counts as
    // unsaved.
    if (auto* memory = setupData_ ? setupData_->memoryApi() : nullptr) memory->ClearModified();
    modified_ = false;
    return true;
}

bool SceneMemory::openSceneFile(QWidget* parent, bool importMode) {
    const QString path = QFileDialog::getOpenFileName(parent, QStringLiteral("Open Scene File"),
                                                      workingFolder(), QString::fromLatin1(kFilter));
    if (path.isEmpty()) return false;
    setWorkingFolder(path);
    return readSceneFile(parent, path, importMode);
}

bool SceneMemory::isSceneFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QXmlStreamReader reader(&file);
    // Stops at the first start element, whatever it is. A document that breaks before any element
    // ends the loop and gives false.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement)
            return reader.name() == QLatin1String("XH-LN4File");
    }
    return false;
}




bool SceneMemory::readSceneFile(QWidget* parent, const QString& path, bool importMode) {
    // Without the device memory service there are no lists to fill.
    if (scenes_.size() != kScenePositions) return false;
    if (!isSceneFile(path)) {
        MyMessageBox::warning(parent, tr("Invalid file."), QMessageBox::Ok);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    // Read into a copy: only a whole file replaces what the lists hold.
    SceneList target = importMode ? importScenes_ : scenes_;
    // The positions are blanked in the copy first, so a scene the file does not hold ends up empty
    // instead of keeping its old content. Position 0 is left out and stays the device's initial
    // state.
    resetRange(target, 1, 20);
    resetRange(target, kCurrentScenePosition, kCurrentScenePosition);
    int current = currentScene_;
    bool currentSeen = false;
    if (!readSceneDocument(&file, target, importMode, current, currentSeen)) {
        MyMessageBox::warning(parent, tr("Invalid file."), QMessageBox::Ok);
        return false;
    }
    if (importMode) {
        importScenes_ = target;
        return true;
    }
    scenes_ = target;
    // A document without a current scene leaves the number as it was.
    if (currentSeen) currentScene_ = current;
    recallScene(kCurrentScenePosition);
    // Comes after the recall: the list now matches the file, whatever was changed before.
    modified_ = false;
    fileName_ = QFileInfo(path).fileName();
    return true;
}

void SceneMemory::writeScene(QXmlStreamWriter& writer, const SceneRecord& r) const {
    // Empty positions are left out of the file altogether, name included.
    if (r.empty()) return;
    writer.writeStartElement(QStringLiteral("Scene"));
    writer.writeAttribute(QStringLiteral("No"), QString::number(r.number));
    writer.writeAttribute(QStringLiteral("name"), r.name);
    // Has to come before the three child elements, since it still adds attributes to the Scene
    // tag.
    writeChunk(writer, r.data, r.io, r.chStripPatch, r.extFx);
    writeBytes(writer, "MuteStatus", r.muteChannels, r.muteStatus, r.muteOutputs);
    writeBytes(writer, "FxInsPosStatus", r.fxInsertCount, r.fxInsertPoints);
    writeBytes(writer, "ChFxTypeStatus", r.fxTypeCount, r.fxTypes);
    writer.writeEndElement();
}

void SceneMemory::writeCurrentScene(QXmlStreamWriter& writer) const {
    QByteArray chunk;
    // The current state is read live from the device, not from position 21. If that fails, both
    // the number and the data are left out.
    if (currentSceneChunk(chunk) != S_OK) return;
    writer.writeTextElement(QStringLiteral("CurrentScene"), QString::number(currentScene_));
    writer.writeStartElement(QStringLiteral("CurrentData"));
    writeChunk(writer, chunk, 0, 0, 0);
    writeBytes(writer, "MuteStatus", kMuteColumns,
               muteMemory_ ? muteMemory_->memoryBytes() : QByteArray(kMuteColumns, '\xff'),
               kMuteMixes);
    writeBytes(writer, "FxInsPosStatus", SetupData::effectChannelCount(),
               setupData_->fxInsertPointBytes());
    writeBytes(writer, "ChFxTypeStatus", SetupData::effectChannelCount(),
               setupData_->channelFxTypeBytes());
    writer.writeEndElement();
}

bool SceneMemory::writeSceneDocument(QIODevice* device) {
    QXmlStreamWriter writer(device);
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeDTD(QStringLiteral("<!DOCTYPE XH-LN4>"));
    writer.writeStartElement(QStringLiteral("XH-LN4File"));
    writer.writeTextElement(QStringLiteral("Header"), QStringLiteral("XH-LN4 File"));
    writer.writeTextElement(QStringLiteral("Version"), QStringLiteral("1.0.0"));
    writer.writeStartElement(QStringLiteral("SceneData"));
    // Position 0 is not saved, and the current state goes into its own element instead of a Scene.
    for (int position = 1; position <= 20 && position < scenes_.size(); ++position)
        writeScene(writer, scenes_[position]);
    writer.writeEndElement();
    writeCurrentScene(writer);
    writer.writeEndElement();
    writer.writeEndDocument();
    return !writer.hasError();
}

// Writes into the element the caller has open, with no document start or end of its own.
void SceneMemory::writeViewSettings(QXmlStreamWriter& writer) {
    writer.writeStartElement(QStringLiteral("SceneData"));
    for (int position = 1; position <= 20 && position < scenes_.size(); ++position)
        writeScene(writer, scenes_[position]);
    writer.writeEndElement();
    writeCurrentScene(writer);
    // Attributes written after an empty element belong to it until the next element begins, so
    // each element's attributes must follow it directly. Sorvo, MouseControl, Layout and the FX
    // points become siblings of View, not children.
    writer.writeEmptyElement(QStringLiteral("View"));
    writer.writeAttribute(QStringLiteral("mode"), QString::number(view_.mode));
    writer.writeAttribute(QStringLiteral("outCh"), QString::number(view_.outCh));
    writePoint(writer, QStringLiteral("Sorvo"), view_.sorvoX, view_.sorvoY);
    writer.writeEmptyElement(QStringLiteral("MouseControl"));
    writer.writeAttribute(QStringLiteral("Knob"), QString::number(view_.knob));
    writer.writeAttribute(QStringLiteral("Slider"), QString::number(view_.slider));
    writer.writeEmptyElement(QStringLiteral("Layout"));
    writer.writeAttribute(QStringLiteral("DigitalMode"), QString::number(view_.digitalMode));
    writer.writeAttribute(QStringLiteral("fs"), QString::number(view_.fs));
    // The index forms the element name, FX0 to FX4 for the five stored points.
    for (size_t i = 0; i < view_.fxWindowPos.size(); ++i)
        writePoint(writer, QStringLiteral("FX%1").arg(i), view_.fxWindowPos[i].x(),
                   view_.fxWindowPos[i].y());
}


bool SceneMemory::readSceneElements(QXmlStreamReader& reader) {
    if (reader.atEnd() || scenes_.size() != kScenePositions) return false;
    bool currentSeen = false;
    // Reads straight into the live lists, unlike readSceneFile. What was read stays even when the
    // result is false, and a current state that came in is still recalled.
    const bool whole = readSettingsScenes(reader, scenes_, currentScene_, view_, currentSeen);
    if (currentSeen) recallScene(kCurrentScenePosition);
    return whole;
}

}  // namespace xh::mixer
