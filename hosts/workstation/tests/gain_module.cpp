// A QPN3 plug-in for track tests: a stereo gain. Parameter 0 "Gain" (normalized, the factor
// itself, default 0.5); parameter 1 "Peak" is sent back after each block as the largest
// output magnitude of the block.
#include <algorithm>
#include <cmath>

#include "base/source/moduleentry.h"
#include "base/source/pluginfactory.h"
#include "qpn/audioeffect.h"
#include "qpn/editcontroller.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

const FUID kProcessorClass(0x5E7A0101, 0x11112222, 0x33334444, 0x55556666);
// Given to the host by the processor and registered with the factory below; both uses must name
// the same id for the two halves to be paired.
const FUID kControllerClass(0x5E7A0102, 0x11112222, 0x33334444, 0x55556666);

class GainProcessor : public AudioEffect {
public:
    GainProcessor() { setControllerClass(kControllerClass); }

    tresult XH_COMCALL initialize(FUnknown* context) override {
        // The base class goes first, and the buses are added only once it has succeeded.
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk) return result;
        addAudioInput(u"Stereo In", SpeakerArr::kStereo);
        addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
        return kResultOk;
    }

    // Only the last point of a queue counts and it applies to the whole block: with points at
    // samples 0 and 100, the second value is used from sample 0 on. Without a change, gain keeps
    // its value from the block before.
    tresult XH_COMCALL process(ProcessData* data) override {
        if (IParameterChanges* changes = data->inputParameterChanges) {
            for (int32 i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* queue = changes->getParameterData(i);
                int32 offset = 0;
                ParamValue value = 0;
                if (queue && queue->getParameterId() == 0 && queue->getPointCount() > 0 &&
                    queue->getPoint(queue->getPointCount() - 1, &offset, &value) == kResultOk)
                    gain = value;
            }
        }
        // Tested after the parameters are read, so a call without audio buses still takes over a
        // new gain.
        if (data->numInputs < 1 || data->numOutputs < 1) return kResultOk;
        double peak = 0;
        // The narrower side decides, so neither buffer list is read past its end.
        const int32 channels = std::min(data->inputs[0].numChannels, data->outputs[0].numChannels);
        for (int32 c = 0; c < channels; ++c) {
            for (int32 s = 0; s < data->numSamples; ++s) {
                const float v = float(data->inputs[0].channelBuffers32[c][s] * gain);
                data->outputs[0].channelBuffers32[c][s] = v;
                peak = std::max(peak, double(std::fabs(v)));
            }
        }
        if (IParameterChanges* out = data->outputParameterChanges) {
            int32 index = 0;
            // Parameter values are normalized, so the peak is held to 1: an output of -1.5 has
            // magnitude 1.5 and is sent as 1. A block of silence sends 0.
            if (IParamValueQueue* queue = out->addParameterData(1, &index)) queue->addPoint(0, std::min(peak, 1.), &index);
        }
        return kResultOk;
    }

    // The cast chooses the base through which the object is turned into an FUnknown.
    static FUnknown* create(void*) { return static_cast<IAudioProcessor*>(new GainProcessor); }

private:
    // Equal to the controller's default for "Gain", so both halves agree before any change is
    // sent.
    double gain = 0.5;
};

class GainController : public EditController {
public:
    tresult XH_COMCALL initialize(FUnknown* context) override {
        const tresult result = EditController::initialize(context);
        if (result != kResultOk) return result;
        // The last argument is the parameter id; 0 and 1 here must stay the ids that process()
        // reads and writes.
        parameters.addParameter(u"Gain", nullptr, 0, 0.5, ParameterInfo::kCanAutomate, 0);
        parameters.addParameter(u"Peak", nullptr, 0, 0., ParameterInfo::kIsReadOnly, 1);
        return kResultOk;
    }
    static FUnknown* create(void*) { return static_cast<IEditController*>(new GainController); }
};

}  // namespace

// Every call gives the caller one reference. The first call passes on the one the new factory
// starts with, and later calls find the same factory and add one.
extern "C" XH_EXPORT IPluginFactory* XH_COMCALL GetPluginFactory() {
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    auto* factory = new CPluginFactory(PFactoryInfo("Teskar", "", "", PFactoryInfo::kUnicode));
    const PClassInfo2 processor(kProcessorClass.toTUID(), PClassInfo::kManyInstances, "Audio Module Class",
                                "Track Gain", 0, "Fx", "Teskar", "1.0.0", kQpnVersionString);
    const PClassInfo2 controller(kControllerClass.toTUID(), PClassInfo::kManyInstances,
                                 "Component Controller Class", "Track Gain Controller", 0, "", "Teskar", "1.0.0",
                                 kQpnVersionString);
    // The create functions are tied to their class ids here, so each must stay next to the info of
    // its own class.
    factory->registerClass(&processor, &GainProcessor::create);
    factory->registerClass(&controller, &GainController::create);
    gPluginFactory = factory;
    return factory;
}
