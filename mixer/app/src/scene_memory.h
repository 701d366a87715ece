// The mixer's scenes: the device's state at start, twenty user scenes and the current state
// read from a file, with the scene-file format that carries them and the view block of the
// settings file. GUI thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <optional>

#include "quorvel/client.h"
#include "scene_file.h"

class QWidget;

namespace xh::mixer {

class SetupData;

// The remembered mute states that scenes carry (six bytes, 255 = nothing remembered).
struct MuteMemory {
    virtual ~MuteMemory() = default;
    virtual QByteArray memoryBytes() const = 0;
    virtual void loadMemory(const QByteArray& bytes) = 0;
    virtual void setMemoryLoaded(bool loaded) = 0;
};

class SceneMemory : public QObject {
    Q_OBJECT
public:
    // Without a model service on the setup data's memory object the lists stay empty.
    SceneMemory(SetupData* setupData, MuteMemory* muteMemory = nullptr);
    ~SceneMemory() override;

    // A copy of the device's current scene chunk.
    HRESULT currentSceneChunk(QByteArray& data) const;
    // Names keep only characters XML holds (white space it cannot becomes a space).
    bool storeScene(int position, const QString& name);
    bool recallScene(int position);
    void initializeScenes();
    QString sceneName(int position) const;
    void setSceneName(int position, const QString& name);
    // True for a position without data in the scenes (or in the import list).
    bool isSceneEmpty(int position, bool fromImport = false) const;
    // False for the initial data and the current state; else whether the position holds data.
    bool isSceneEditable(int position) const;
    // The lowest user position without data; -1 when all twenty hold some.
    int firstEmptyScene() const;
    bool hasEmptyScene() const { return firstEmptyScene() != -1; }
    static QString defaultSceneName(int position);
    bool isModified() const;
    const SceneRecord* record(int position) const;

    int currentScene() const { return currentScene_; }
    void setCurrentScene(int position) { currentScene_ = position; }
    const QString& fileName() const { return fileName_; }
    ViewSettings& viewSettings() { return view_; }

    // Importing: scenes read from a file are assigned to user positions and only then applied.
    QString importSceneName(int position) const;
    // A copy of import scene `source` for position `target`, replacing one assigned before.
    // Always false.
    bool assignImport(int source, int target);
    // An assignment would replace the current scene while the device holds unsaved changes.
    bool importOverwritesModified() const;
    // Moves every assigned copy into the scenes and empties the import list; true when the
    // current scene was replaced and recalled.
    bool applyImport();
    // Drops the assignments and empties the import list.
    void clearImport();

    // The save dialog, then the file written whole or not at all (the old file stays).
    // `name` is the proposed file name; empty for the last file's name.
    bool writeSceneFile(QWidget* parent, const QString& name);
    // The open dialog, then readSceneFile.
    bool openSceneFile(QWidget* parent, bool importMode);
    // The folder the scene-file dialogs start in: the one last used, else the documents.
    QString workingFolder() const;
    // Remembers the folder that holds `path`, when it exists.
    void setWorkingFolder(const QString& path);
    // True when the file's first element is the scene-file root.
    static bool isSceneFile(const QString& path);
    // Reads a scene file into the scenes (or the import list); a file that is no scene file,
    // breaks off, or carries a scene or current state the device memory refuses gives
    // "Invalid file." and leaves every list, the current scene and the modified state as they
    // were.
    bool readSceneFile(QWidget* parent, const QString& path, bool importMode);
    // The scene elements and the view block, inside the settings file's "Dev".
    void writeViewSettings(QXmlStreamWriter& writer);
    // The same elements, up to the end of the element the reader is in; false when something
    // was left out (damaged text, a cut document).
    bool readSceneElements(QXmlStreamReader& reader);
    // The whole scene file into a device; false when the writer failed.
    bool writeSceneDocument(QIODevice* device);

signals:
    void sceneRecall();

private:
    void markModifiedIfChanged(int position, const SceneRecord& record);
    // Recalls the pending position; false when there is none or its chunk is refused.
    bool applyRecall();
    static void resetRange(SceneList& list, int first, int last);
    void writeScene(QXmlStreamWriter& writer, const SceneRecord& record) const;
    void writeCurrentScene(QXmlStreamWriter& writer) const;

    SetupData* setupData_;
    MuteMemory* muteMemory_;
    client::IModelService* modelService_ = nullptr;
    int currentScene_ = 1;
    SceneList scenes_;
    SceneList importScenes_;
    // Per target position, the copy of an import scene assigned there.
    QVector<std::optional<SceneRecord>> importAssignments_;
    ViewSettings view_;
    QString fileName_;
    bool modified_ = false;
    int pendingRecall_ = -1;
};

}  // namespace xh::mixer
