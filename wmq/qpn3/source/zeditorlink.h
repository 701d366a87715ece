// What the processor adapter needs of an open framework editor, without linking the GUI:
// the editor's message and query handlers, and opening and closing it around a channel-layout
// change. The editor view implements it for the editor it hosts and enters that interface
// address in the live-object register (kind kZLiveEditorLink, never kZLiveEditor: those entries
// are framework editors, which are no links) while the editor is installed; the address travels
// to the processor in "ConnectEditorPointer", and "DisconnectEditorPointer" goes before the
// editor does.
//
// Every call comes on the host's UI thread: the processor never calls the editor from the
// thread running process.
#pragma once

#include <cstdint>

struct ZEditorPosition {
    int32_t x = 0;
    int32_t y = 0;
};

class ZEditorLink {
public:
    // An effect message (code, data); false when the editor does not handle it.
    virtual bool EditorMessage(int32_t code, void* data) = 0;
    // An effect query (code, out); false when the editor does not answer it.
    virtual bool EditorQuery(int32_t code, void* out) = 0;
    virtual bool IsEditorOpen() = 0;
    virtual ZEditorPosition GetEditorPosition() = 0;
    virtual void OpenEditor(const ZEditorPosition& position) = 0;
    virtual void CloseEditor() = 0;

protected:
    ~ZEditorLink() = default;
};
