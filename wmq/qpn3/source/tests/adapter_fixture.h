// One plug-in instance of the gain product on the adapters, set up as a host does (both
// halves initialised with the test host's application and manual run loop, connected, the
// recording component handler given), and a recording editor that the processor can reach.
#pragma once

#include <string>
#include <vector>

#include "dsp/zliveobjects.h"
#include "gainproduct.h"
#include "old/zparameterstoragebase.h"
#include "qpn3host/processing.h"
#include "qpn3host/runloop.h"
#include "zeditorlink.h"
#include "zqpn3controllerwrapper.h"
#include "zqpn3effectwrapper.h"

namespace adaptertest {

using namespace qpn3host;

class RecordingEditor : public ZEditorLink {
public:
    RecordingEditor() : mEntry(kZLiveEditorLink, static_cast<ZEditorLink*>(this)) {}

    bool EditorMessage(int32_t code, void* data) override;
    bool EditorQuery(int32_t code, void* out) override;
    bool IsEditorOpen() override { return open; }
    ZEditorPosition GetEditorPosition() override { return position; }
    void OpenEditor(const ZEditorPosition& at) override;
    void CloseEditor() override;

    bool open = false;
    bool answersQueries = false;
    ZEditorPosition position{};
    // "message CODE", "query CODE", "open X Y", "close"; bypass messages as "message 9 ON".
    std::vector<std::string> log;

private:
    ZLiveObjects::Entry mEntry;
};

class Instance {
public:
    explicit Instance(int32_t channelSetting, bool withHandler = true);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    qgain::GainEffect* effect() const { return static_cast<qgain::GainEffect*>(processor->GetEffect()); }
    qgain::GainCore* core() const { return effect()->Core(); }
    ZParameterStorageBase* storage() const { return processor->GetStorage(); }
    std::vector<std::string>& calls() { return handler->calls; }
    HostRunLoop& runLoop() { return host->runLoop(); }

    // Sends a message with "Ptr4" holding bytes to the controller or the processor.
    tresult sendTo(IConnectionPoint* target, const char* id, const void* bytes, uint32 size);
    tresult sendAddress(IConnectionPoint* target, const char* id, const void* object);
    IConnectionPoint* controllerPoint() { return static_cast<IConnectionPoint*>(controller); }
    IConnectionPoint* processorPoint() { return static_cast<IConnectionPoint*>(processor); }

    HostApplication* host;
    RecordingComponentHandler* handler = nullptr;
    ZQpn3EffectWrapper* processor;
    ZQpn3ControllerWrapper* controller;
};

// One block of frames with a fixed input value on every channel; the lists are attached.
ProcessData& prepareBlock(ProcessBlock& block, int32 frames, double input, int32 mode = kRealtime);
void addPoint(ProcessBlock& block, ParamID id, int32 offset, double value);

}  // namespace adaptertest
