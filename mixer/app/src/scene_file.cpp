#include "scene_file.h"

#include <QCoreApplication>
#include <QIODevice>

#include <algorithm>
#include <span>

#include "quorvel/chunks.h"

namespace xh::mixer {

namespace {

int intAttribute(const QXmlStreamAttributes& attributes, const char* name, int absent = 0) {
    const QString key = QString::fromLatin1(name);
    return attributes.hasAttribute(key) ? attributes.value(key).toInt() : absent;
}

// The window index of an "FX0" to "FX4" element of the view block; -1 for any other name.
int fxWindowIndex(QStringView name) {
    if (name.size() != 3 || !name.startsWith(QLatin1String("FX"))) return -1;
    const int index = name.at(2).unicode() - '0';
    return index >= 0 && index < int(ViewSettings{}.fxWindowPos.size()) ? index : -1;
}

// A "CurrentScene" number: the initial data or a user scene, else nothing (-1).
int selectableScene(QStringView text) {
    const int number = text.toInt();
    return number >= 0 && number <= 20 ? number : -1;
}

bool isXmlSpace(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool isBase64Letter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'+' || c == u'/';
}

// The character data from the token after the current one up to the first token that is
// neither text nor a comment; the reader stays at that token. False when an entity reference
// (which Base64 text never needs) is among it.
bool readCharacters(QXmlStreamReader& reader, QString& text) {
    bool clean = true;
    for (;;) {
        reader.readNext();
        if (reader.isCharacters())
            text += reader.text();
        else if (reader.isEntityReference())
            clean = false;
        else if (!reader.isComment() && !reader.isProcessingInstruction())
            return clean;
    }
}

// The Base64 text of a table element, up to its end tag; `damaged` is set for damaged text.
QByteArray readTable(QXmlStreamReader& reader, bool& damaged) {
    QString text;
    const bool clean = readCharacters(reader, text);
    if (!reader.isEndElement()) {
        if (!reader.hasError()) reader.raiseError(QStringLiteral("Expected character data."));
        return {};
    }
    QByteArray bytes;
    if (!clean || !decodeBase64(text, bytes)) damaged = true;
    return bytes;
}

// `count` bytes of `bytes` from `offset`, zeros where it is shorter.
QByteArray bytesAt(const QByteArray& bytes, qint64 offset, int count) {
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        if (offset + i < bytes.size()) out[i] = bytes[qsizetype(offset + i)];
    return out;
}

// A per-channel array of a scene: exactly `fixed` bytes; another count keeps what fits and
// fills the rest with 1.
QByteArray fitted(int count, const QByteArray& bytes, int fixed) {
    if (count == fixed) return bytesAt(bytes, 0, fixed);
    QByteArray out(fixed, '\1');
    const QByteArray head = bytesAt(bytes, 0, std::min(fixed, count));
    out.replace(0, head.size(), head);
    return out;
}

// A "Scene" or "CurrentData" element; `damaged` is set when any of its Base64 texts is.
SceneRecord readScene(QXmlStreamReader& reader, bool numbered, bool& damaged) {
    SceneRecord r;
    const QXmlStreamAttributes attributes = reader.attributes();
    if (numbered) {
        r.number = intAttribute(attributes, "No");
        r.name = attributes.value(QStringLiteral("name")).toString();
    }
    const int size = intAttribute(attributes, "sz");
    r.io = intAttribute(attributes, "IO", -1);
    r.chStripPatch = intAttribute(attributes, "ChStripPatch", -1);
    r.extFx = intAttribute(attributes, "ExtFX", -1);

    // The chunk: the text right after the start tag, kept at "sz" bytes (a longer text is cut,
    // a shorter one filled with zeros). A size past any real chunk leaves the position without
    // data rather than allocating it.
    QString text;
    QByteArray chunk;
    if (!readCharacters(reader, text) || !decodeBase64(text, chunk)) damaged = true;
    if (size > 0 && size <= kMaxSceneBytes) r.data = bytesAt(chunk, 0, size);
    if (reader.isEndElement()) return r;
    bool atStart = reader.isStartElement();
    auto nextChild = [&] {
        if (atStart) {
            atStart = false;
            return true;
        }
        return reader.readNextStartElement();
    };

    // Mute table, then insert points, each in its place; then the effect codes anywhere.
    if (!nextChild()) return r;
    if (reader.name() == QLatin1String("MuteStatus")) {
        const qint64 channels = intAttribute(reader.attributes(), "ChSz");
        const qint64 outputs = intAttribute(reader.attributes(), "OutChSz");
        const QByteArray bytes = readTable(reader, damaged);
        if (channels > 0 && outputs > 0 && !bytes.isEmpty()) {
            if (channels * outputs == kMuteColumns) {
                r.muteStatus = bytesAt(bytes, 0, kMuteColumns);
            } else {
                r.muteStatus = QByteArray(kMuteColumns * kMuteMixes, '\1');
                for (qint64 row = 0; row < std::min<qint64>(outputs, kMuteMixes); ++row) {
                    const int n = int(std::min<qint64>(kMuteColumns, channels));
                    r.muteStatus.replace(qsizetype(row * kMuteColumns), n,
                                         bytesAt(bytes, row * channels, n));
                }
            }
            r.muteChannels = kMuteColumns;
            r.muteOutputs = kMuteMixes;
        }
    } else {
        reader.skipCurrentElement();
    }
    auto readEffectArray = [&](QByteArray& out, int& count) {
        const int channels = intAttribute(reader.attributes(), "ChSz");
        const QByteArray bytes = readTable(reader, damaged);
        if (channels <= 0 || bytes.isEmpty()) return;
        out = fitted(channels, bytes, kEffectChannels);
        count = kEffectChannels;
    };
    if (!nextChild()) return r;
    if (reader.name() == QLatin1String("FxInsPosStatus"))
        readEffectArray(r.fxInsertPoints, r.fxInsertCount);
    else
        reader.skipCurrentElement();
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("ChFxTypeStatus"))
            readEffectArray(r.fxTypes, r.fxTypeCount);
        else
            reader.skipCurrentElement();
    }
    return r;
}

// The scenes of "SceneData"; a damaged one is left out and sets `damaged`.
void readSceneData(QXmlStreamReader& reader, SceneList& target, bool& damaged) {
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Scene")) {
            reader.skipCurrentElement();
            continue;
        }
        bool broken = false;
        SceneRecord r = readScene(reader, true, broken);
        damaged = damaged || broken;
        // A number without a position is dropped.
        if (!broken && r.number >= 0 && r.number < target.size()) target[r.number] = r;
    }
}

// A "CurrentData" element into position 21; false (and the position as it was) when damaged.
bool readCurrentData(QXmlStreamReader& reader, SceneList& target) {
    bool broken = false;
    SceneRecord r = readScene(reader, false, broken);
    if (broken) return false;
    r.number = kCurrentScenePosition;
    r.name = QStringLiteral("Current Scene");
    target[kCurrentScenePosition] = r;
    return true;
}

void readFileBody(QXmlStreamReader& reader, SceneList& target, bool importMode, int& current,
                  bool& currentSeen, bool& damaged) {
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        if (name == QLatin1String("SceneData")) {
            readSceneData(reader, target, damaged);
        } else if (!importMode && name == QLatin1String("CurrentScene")) {
            if (const int number = selectableScene(reader.readElementText()); number >= 0) {
                current = number;
                currentSeen = true;
            }
        } else if (!importMode && name == QLatin1String("CurrentData")) {
            if (!readCurrentData(reader, target)) damaged = true;
        } else {
            reader.skipCurrentElement();
        }
    }
}

}  // namespace

bool decodeBase64(QStringView text, QByteArray& bytes) {
    bytes.clear();
    while (!text.isEmpty() && isXmlSpace(text.front())) text = text.mid(1);
    while (!text.isEmpty() && isXmlSpace(text.back())) text.chop(1);
    if (text.size() % 4 != 0) return false;
    qsizetype letters = text.size();
    for (int padding = 0; padding < 2 && letters > 0 && text[letters - 1] == u'='; ++padding) --letters;
    for (qsizetype i = 0; i < letters; ++i)
        if (!isBase64Letter(text[i])) return false;
    bytes = QByteArray::fromBase64(text.toLatin1());
    return true;
}

bool isLoadableScene(const QByteArray& data) {
    if (data.isEmpty()) return false;
    quorvel::MemoryModel scratch;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                         size_t(data.size()));
    return quorvel::LoadMemoryChunk(scratch, bytes, quorvel::kCurrentSceneChunk) ==
           quorvel::ChunkStatus::Ok;
}

bool readSceneDocument(QIODevice* device, SceneList& target, bool importMode, int& current,
                       bool& currentSeen) {
    if (target.size() != kScenePositions) return false;
    QXmlStreamReader reader(device);
    const QByteArray initial = target[0].data;
    bool rootSeen = false;
    bool damaged = false;
    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (reader.name() != QLatin1String("XH-LN4File")) {
            reader.raiseError(QCoreApplication::translate("xh::mixer::SceneMemory",
                                                          "The file is not XH-LN4 file."));
            break;
        }
        rootSeen = true;
        readFileBody(reader, target, importMode, current, currentSeen, damaged);
    }
    if (reader.hasError() || !rootSeen || damaged) return false;
    // A scene or current state the device memory would refuse: the document is refused
    // before anything of it is applied or kept. The initial data counts when the file replaced it.
    const auto refused = [](const SceneRecord& r) { return !r.empty() && !isLoadableScene(r.data); };
    if (target[0].data != initial && refused(target[0])) return false;
    return std::none_of(target.begin() + 1, target.end(), refused);
}

bool findSettingsDevice(QXmlStreamReader& reader) {
    bool inRoot = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (reader.name() == QLatin1String("XH-LN4SettingFile"))
            inRoot = true;
        else if (inRoot && reader.name() == QLatin1String("Dev"))
            return true;
    }
    return false;
}

bool readSettingsScenes(QXmlStreamReader& reader, SceneList& scenes, int& currentScene,
                        ViewSettings& view, bool& currentSeen) {
    if (scenes.size() != kScenePositions) return false;
    bool damaged = false;
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        const QXmlStreamAttributes a = reader.attributes();
        if (name == QLatin1String("SceneData")) {
            readSceneData(reader, scenes, damaged);
            continue;
        }
        if (name == QLatin1String("CurrentScene")) {
            if (const int number = selectableScene(reader.readElementText()); number >= 0)
                currentScene = number;
            continue;
        }
        if (name == QLatin1String("CurrentData")) {
            // A damaged current state is not recalled: the device keeps the state it has.
            if (readCurrentData(reader, scenes)) currentSeen = true;
            else damaged = true;
            continue;
        }
        if (name == QLatin1String("View")) {
            view.mode = intAttribute(a, "mode");
            view.outCh = intAttribute(a, "outCh");
        } else if (name == QLatin1String("Sorvo")) {
            view.sorvoX = intAttribute(a, "x");
            view.sorvoY = intAttribute(a, "y");
        } else if (name == QLatin1String("MouseControl")) {
            view.knob = intAttribute(a, "Knob");
            view.slider = intAttribute(a, "Slider");
        } else if (name == QLatin1String("Layout")) {
            view.digitalMode = intAttribute(a, "DigitalMode");
            view.fs = intAttribute(a, "fs");
        } else if (const int index = fxWindowIndex(name); index >= 0) {
            view.setFxWindowPos(index, QPoint(intAttribute(a, "x", -1), intAttribute(a, "y", -1)));
        }
        reader.skipCurrentElement();
    }
    return !damaged && !reader.hasError();
}

}  // namespace xh::mixer
