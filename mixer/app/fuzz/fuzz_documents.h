// Scene and settings documents as the mixer writes them, for the fuzz targets' seeds, and the
// shape every record read from outside input keeps.
#pragma once

#include <QByteArray>
#include <QString>

#include <span>

#include "quorvel/chunks.h"
#include "scene_file.h"
#include "xh_fuzz.h"

namespace fuzzdoc {

inline FuzzBytes bytes(const QByteArray& text) { return FuzzBytes(text.begin(), text.end()); }

// The device's scene chunk at start-up.
inline QByteArray sceneChunk() {
    xh::quorvel::MemoryModel model;
    const std::vector<uint8_t> chunk = xh::quorvel::WriteMemoryChunk(
        xh::quorvel::SceneList(), model.image(), xh::quorvel::kCurrentSceneChunk);
    return QByteArray(reinterpret_cast<const char*>(chunk.data()), qsizetype(chunk.size()));
}

// One scene element's attributes and children; `numbered` adds the number and name.
inline QByteArray scene(const char* tag, int number, bool shortText) {
    const QByteArray chunk = sceneChunk();
    QByteArray text = chunk.toBase64();
    if (shortText) text.chop(8);
    QByteArray out = QByteArray("<") + tag;
    if (number > 0) out += " No=\"" + QByteArray::number(number) + "\" name=\"S\"";
    out += " sz=\"" + QByteArray::number(chunk.size()) + "\" cvtSz=\"" +
           QByteArray::number(text.size()) + "\" IO=\"0\">" + text +
           "<MuteStatus ChSz=\"6\" OutChSz=\"1\">" + QByteArray(6, '\xff').toBase64() +
           "</MuteStatus><FxInsPosStatus ChSz=\"4\">" + QByteArray(4, '\0').toBase64() +
           "</FxInsPosStatus><ChFxTypeStatus ChSz=\"4\">" + QByteArray(4, '\1').toBase64() +
           "</ChFxTypeStatus></" + tag + ">";
    return out;
}

inline FuzzBytes sceneFile(bool shortScene) {
    return bytes("<?xml version=\"1.0\"?><!DOCTYPE XH-LN4><XH-LN4File><Header>XH-LN4 File</Header>"
                 "<Version>1.0.0</Version><SceneData>" + scene("Scene", 1, false) +
                 scene("Scene", 7, shortScene) + "</SceneData><CurrentScene>7</CurrentScene>" +
                 scene("CurrentData", 0, false) + "</XH-LN4File>");
}

inline FuzzBytes settingsFile() {
    return bytes("<?xml version=\"1.0\"?><XH-LN4SettingFile><Dev><SceneData>" + scene("Scene", 2, false) +
                 "</SceneData><CurrentScene>2</CurrentScene>" + scene("CurrentData", 0, true) +
                 "<View mode=\"3\" outCh=\"0\"/><Sorvo x=\"-1\" y=\"-1\"/><MouseControl Knob=\"0\" "
                 "Slider=\"1\"/><Layout DigitalMode=\"0\" fs=\"48000\"/><FX0 x=\"10\" y=\"20\"/>"
                 "</Dev></XH-LN4SettingFile>");
}

// A record read from outside input: its chunk within the largest taken (and one the device
// memory takes, when `checked`), its mute table and effect arrays empty or at their sizes.
inline bool wellFormed(const xh::mixer::SceneRecord& r, bool checked) {
    if (r.data.size() > xh::mixer::kMaxSceneBytes) return false;
    if (checked && !r.empty() && !xh::mixer::isLoadableScene(r.data)) return false;
    const auto sized = [](const QByteArray& b, qsizetype n) { return b.isEmpty() || b.size() == n; };
    return sized(r.muteStatus, xh::mixer::kMuteColumns * xh::mixer::kMuteMixes) &&
           sized(r.fxInsertPoints, xh::mixer::kEffectChannels) &&
           sized(r.fxTypes, xh::mixer::kEffectChannels);
}

}  // namespace fuzzdoc
