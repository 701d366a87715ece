/*
 * Builds one connected processor and controller pair for the adapter tests, and logs what reaches
 * the editor as text lines. The constructor initialises both halves with one shared host object
 * and connects them in both directions; the destructor takes this apart again. Between the two,
 * tests send messages through sendTo or sendAddress and fill audio blocks with the free functions.
 */
#include "adapter_fixture.h"

#include "zqpn3messages.h"

namespace adaptertest {

bool RecordingEditor::EditorMessage(int32_t code, void* data) {
    std::string line = "message " + std::to_string(code);
    // Only the bypass code has its data read, as a bool; for other codes the pointer is ignored.
    if (code == kZEffectBypass && data) line += *static_cast<bool*>(data) ? " ON" : " OFF";
    log.push_back(line);
    return true;
}

bool RecordingEditor::EditorQuery(int32_t code, void*) {
    log.push_back("query " + std::to_string(code));
    return answersQueries;
}

void RecordingEditor::OpenEditor(const ZEditorPosition& at) {
    log.push_back("open " + std::to_string(at.x) + " " + std::to_string(at.y));
    open = true;
}

void RecordingEditor::CloseEditor() {
    log.push_back("close");
    open = false;
}

Instance::Instance(int32_t channelSetting, bool withHandler) {
    // This is a global, so a later Instance changes the setting for the whole process.
    qgain::gChannelSetting = channelSetting;
    host = new HostApplication(false);
    processor = new ZQpn3EffectWrapper;
    controller = new ZQpn3ControllerWrapper;
    processor->initialize(host);
    controller->initialize(host);
    processorPoint()->connect(controllerPoint());
    controllerPoint()->connect(processorPoint());
    // Without a handler the member stays null, and calls() must not be used.
    if (withHandler) {
        handler = new RecordingComponentHandler;
        controller->setComponentHandler(handler);
    }
}

Instance::~Instance() {
    // Disconnect comes first, while both halves are still initialised; the host they were given is
    // released last.
    processorPoint()->disconnect(controllerPoint());
    controllerPoint()->disconnect(processorPoint());
    controller->terminate();
    processor->terminate();
    controller->release();
    processor->release();
    if (handler) handler->release();
    host->release();
}

tresult Instance::sendTo(IConnectionPoint* target, const char* id, const void* bytes, uint32 size) {
    IMessage* message = processor->allocateMessage();
    if (!message) return kResultFalse;
    message->setMessageID(id);
    // Null bytes send a message without the attribute, which is not the same as an empty one.
    if (bytes) message->getAttributes()->setBinary(wmq::qpn3::kPointerAttribute, bytes, size);
    const tresult result = target->notify(message);
    message->release();
    return result;
}

tresult Instance::sendAddress(IConnectionPoint* target, const char* id, const void* object) {
    uint8_t bytes[wmq::qpn3::kPointerSize];
    wmq::qpn3::EncodeAddress(object, bytes);
    return sendTo(target, id, bytes, sizeof bytes);
}

ProcessData& prepareBlock(ProcessBlock& block, int32 frames, double input, int32 mode) {
    block.clearOutputs();
    ProcessData& data = block.prepare(frames, mode);
    // With no input bus, inputs[0] is not touched and the fill loop does nothing.
    const int32 channels = data.numInputs > 0 ? data.inputs[0].numChannels : 0;
    for (int32 s = 0; s < frames; ++s)
        for (int32 c = 0; c < channels; ++c) block.setInput(c, s, input);
    return data;
}

void addPoint(ProcessBlock& block, ParamID id, int32 offset, double value) {
    int32 index = 0;
    // The index first receives the queue's position, then the point's; neither is needed
    // afterwards.
    block.inputChanges()->addParameterData(id, &index)->addPoint(offset, value, &index);
}

}  // namespace adaptertest
