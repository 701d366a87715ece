// The scene file and the scene part of the settings file as data: reading them from outside
// input into scene records and view settings, and the check that every scene chunk is one the
// device memory takes. Qt Core only, no device, no widgets.
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringView>
#include <QVector>
#include <QXmlStreamReader>

#include <array>

class QIODevice;

namespace xh::mixer {

inline constexpr int kScenePositions = 22;     // 0 initial data, 1..20 user scenes, 21 current
inline constexpr int kCurrentScenePosition = 21;
inline constexpr int kMuteColumns = 6;         // remembered mute states: columns x mixes
inline constexpr int kMuteMixes = 1;
// Longest scene chunk taken from a file; the device's chunk is a few KiB.
inline constexpr int kMaxSceneBytes = 1 << 20;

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

inline constexpr int kEffectChannels = 4;     // per-channel effect arrays of a scene
using SceneList = QVector<SceneRecord>;

// Whether the device memory takes the chunk, tried whole on a scratch memory model.
bool isLoadableScene(const QByteArray& data);

// Base64 text as the scene formats store it: the standard alphabet, whole groups of four
// characters, "=" only as the last one or two. XML white space around the text is not part of
// it. False, with `bytes` empty, for damaged text: a character outside the alphabet, white
// space inside, a stray "=" or a cut group would shift every byte after it.
bool decodeBase64(QStringView text, QByteArray& bytes);

// Reads a scene document into `target` (kScenePositions records, filled in place; the import
// mode reads the scenes only). `current` and `currentSeen` get the document's current scene.
// False for a document whose first element is not the scene-file root, that breaks off, that
// holds damaged Base64 text in what it reads, or that carries a scene chunk the device memory
// refuses; `target` may then be partly filled.
bool readSceneDocument(QIODevice* device, SceneList& target, bool importMode, int& current,
                       bool& currentSeen);

// The settings file: moves the reader to the "Dev" element inside the settings-file root;
// false when the document has none.
bool findSettingsDevice(QXmlStreamReader& reader);
// The scene elements and the view block of "Dev", up to the end of the element the reader is
// in. Chunks are kept as stored (a recall tries them); a scene or current state with damaged
// Base64 text is left out, its position as it was. `currentSeen` tells whether a current state
// came in. False when something was left out.
bool readSettingsScenes(QXmlStreamReader& reader, SceneList& scenes, int& currentScene,
                        ViewSettings& view, bool& currentSeen);

}  // namespace xh::mixer
