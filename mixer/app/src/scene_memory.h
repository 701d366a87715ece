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

class QWidget;

namespace xh::mixer {

class SetupData;

inline constexpr int kScenePositions = 22;     // 0 initial data, 1..20 user scenes, 21 current
inline constexpr int kCurrentScenePosition = 21;
inline constexpr int kMuteColumns = 6;         // remembered mute states: columns x mixes
inline constexpr int kMuteMixes = 1;
// Longest scene chunk taken from a file; the device's chunk is a few KiB.
inline constexpr int kMaxSceneBytes = 1 << 20;

// The remembered mute states that scenes carry (six bytes, 255 = nothing remembered).
struct MuteMemory {
    virtual ~MuteMemory() = default;
    virtual QByteArray memoryBytes() const = 0;
    virtual void loadMemory(const QByteArray& bytes) = 0;
    virtual void setMemoryLoaded(bool loaded) = 0;
};

struct SceneRecord {
    int number = 0;
    QString name = QStringLiteral("---");
    QByteArray data;  // the service's scene chunk; empty = an empty position
    int io = -1, chStripPatch = -1, extFx = -1;
    int muteChannels = 0, muteOutputs = 0;
    QByteArray muteStatus;
    int fxInsertCount = 0;
    QByteArray fxInsertPoints;
    int fxTypeCount = 0;
    QByteArray fxTypes;

    bool empty() const { return data.isEmpty(); }
    // Emptied in place; the number stays.
    void reset();
};

// Values the settings file carries for other parts of the mixer.
struct ViewSettings {
    int mode = 3;
    int outCh = 0;
    int knob = 0;
    int slider = 0;
    int digitalMode = 0;
    int fs = 0;
    std::array<QPoint, 5> fxWindowPos{QPoint(-1, -1), QPoint(-1, -1), QPoint(-1, -1),
                                      QPoint(-1, -1), QPoint(-1, -1)};
    int sorvoX = -1;
    int sorvoY = -1;
    void setFxWindowPos(int index, const QPoint& point) {
        if (index >= 0 && index < int(fxWindowPos.size())) fxWindowPos[size_t(index)] = point;
    }
};

class SceneMemory : public QObject {
    Q_OBJECT
public:
    // Without a model service on the setup data's memory object the lists stay empty.
    SceneMemory(SetupData* setupData, MuteMemory* muteMemory = nullptr);
    ~SceneMemory() override;

    // A copy of the device's current scene chunk.
    HRESULT currentSceneChunk(QByteArray& data) const;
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
    // Whether the device memory takes the chunk, tried whole on a scratch memory model.
    static bool isLoadableScene(const QByteArray& data);

    // True when the file's first element is the scene-file root.
    static bool isSceneFile(const QString& path);
    // Reads a scene file into the scenes (or the import list); a file that is no scene file,
    // breaks off, or carries a scene or current state the device memory refuses gives
    // "Invalid file." and leaves every list, the current scene and the modified state as they
    // were.
    bool readSceneFile(QWidget* parent, const QString& path, bool importMode);
    // The scene elements and the view block, inside the settings file's "Dev".
    void writeViewSettings(QXmlStreamWriter& writer);
    // The same elements, up to the end of the element the reader is in.
    void readSceneElements(QXmlStreamReader& reader);
    // The whole scene file into a device; false when the writer failed.
    bool writeSceneDocument(QIODevice* device);

signals:
    void sceneRecall();

private:
    using SceneList = QVector<SceneRecord>;

    void markModifiedIfChanged(int position, const SceneRecord& record);
    // Recalls the pending position; false when there is none or its chunk is refused.
    bool applyRecall();
    static void resetRange(SceneList& list, int first, int last);
    void writeScene(QXmlStreamWriter& writer, const SceneRecord& record) const;
    void writeCurrentScene(QXmlStreamWriter& writer) const;
    void readFileBody(QXmlStreamReader& reader, SceneList& target, bool importMode,
                      int& current, bool& currentSeen);
    static void readSceneData(QXmlStreamReader& reader, SceneList& target);
    static SceneRecord readScene(QXmlStreamReader& reader, bool numbered);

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
