// A small plug-in module for the test host: one audio effect and its controller with
// parameters, units and a program list with pitch names. Both halves answer text commands:
//   "fill:N"             sends back a text of N letters 'a'
//   "setup?"             (processor) sends back "mode block rate size" of its setup
//   "pitch:P:NAME"       (controller) names pitch P of program 0 of list 100
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/source/moduleentry.h"
#include "base/source/pluginfactory.h"
#include "qpn/audioeffect.h"
#include "qpn/units.h"
#include "xh/qpn3_iids.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

// Builds a plug-in factory that offers an effect and its controller as two separately created
// classes. The host gets the factory from GetPluginFactory, creates each object through its static
// create function and calls initialize, which sets up the buses on one side and the units,
// parameters and program list on the other. After that, receiveText takes the commands on either
// object; those that ask for something are answered through sendTextMessage.
const FUID kProcessorClass(xh::ids::qpn3::kClsidTestProcessor);
const FUID kControllerClass(xh::ids::qpn3::kClsidTestController);
// Ties three places together: the Kits unit refers to this list, the list is registered under it,
// and the pitch command looks it up by it.
constexpr ProgramListID kKitList = 100;

// A "fill:N" reply; empty when the text is no such command.
bool fillReply(const char8* text, std::string& reply) {
    if (std::strncmp(text, "fill:", 5) != 0) return false;
    // Text without digits after the colon parses as 0, so "fill:" gives an empty reply that is
    // still sent.
    reply.assign(size_t(std::strtoul(text + 5, nullptr, 10)), 'a');
    return true;
}

class TestProcessor : public AudioEffect {
public:
    // Names the same class ID that GetPluginFactory registers for the controller, so the two must
    // change together.
    TestProcessor() { setControllerClass(kControllerClass); }

    tresult XH_COMCALL initialize(FUnknown* context) override {
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk) return result;
        addAudioInput(u"Stereo In", SpeakerArr::kStereo);
        addAudioOutput(u"Stereo Out", SpeakerArr::kStereo);
        addAudioInput(u"Side Chain", SpeakerArr::kMono, kAux, 0);
        addEventInput(u"MIDI In", 16);
        return kResultOk;
    }

    tresult receiveText(const char8* text) override {
        std::string reply;
        if (fillReply(text, reply)) return sendTextMessage(reply.c_str());
        if (std::strcmp(text, "setup?") == 0) {
            char buffer[96];
            // The casts drop fractions, so a rate of 44100.5 reads 44100. Four ints of up to 11
            // characters, three spaces and the terminator take 48 bytes at most, within the
            // buffer.
            std::snprintf(buffer, sizeof buffer, "%d %d %d %d", int(processSetup.processMode),
                          int(processSetup.maxSamplesPerBlock), int(processSetup.sampleRate),
                          int(processSetup.symbolicSampleSize));
            return sendTextMessage(buffer);
        }
        return kResultOk;
    }

    static FUnknown* create(void*) { return static_cast<IAudioProcessor*>(new TestProcessor); }
};

class TestController : public EditControllerEx1 {
public:
    tresult XH_COMCALL initialize(FUnknown* context) override {
        const tresult result = EditControllerEx1::initialize(context);
        if (result != kResultOk) return result;
        addUnit(new Unit(u"Root", kRootUnitId, kNoParentUnitId));
        addUnit(new Unit(u"Kits", 1, kRootUnitId, kKitList));

        parameters.addParameter(new RangeParameter(u"Frequency", 0, u"Hz", 20., 20000., 1000.));
        // Ten steps over 0 to 10 are 1 apart, giving eleven values with the default 5 in the
        // middle.
        parameters.addParameter(new RangeParameter(u"Steps", 1, nullptr, 0., 10., 5., 10));
        auto* mode = new StringListParameter(u"Mode", 2);
        mode->appendString(u"A");
        mode->appendString(u"B");
        mode->appendString(u"C");
        parameters.addParameter(mode);

        auto* kits = new ProgramListWithPitchNames(u"Kits", kKitList, 1);
        kits->addProgram(u"Kit 1");
        kits->addProgram(u"Kit 2");
        addProgramList(kits);
        // The list supplies its own program-choice parameter, which has to be added here beside
        // the others.
        parameters.addParameter(kits->getParameter());
        return kResultOk;
    }

    tresult receiveText(const char8* text) override {
        std::string reply;
        if (fillReply(text, reply)) return sendTextMessage(reply.c_str());
        if (std::strncmp(text, "pitch:", 6) == 0) {
            char* end = nullptr;
            // For "pitch:36:Kick" parsing stops at the second colon, with pitch 36 and end + 1 at
            // "Kick". Without that colon the command is ignored, yet still returns kResultOk.
            const long pitch = std::strtol(text + 6, &end, 10);
            if (end && *end == ':') {
                // The downcast relies on initialize having registered a ProgramListWithPitchNames
                // under this ID.
                auto* list = static_cast<ProgramListWithPitchNames*>(getProgramList(kKitList));
                // Widens each char to one UTF-16 unit, which suits ASCII names.
                const std::u16string name(end + 1, end + std::strlen(end));
                list->setPitchName(0, int16(pitch), name.c_str());
            }
        }
        return kResultOk;
    }

    static FUnknown* create(void*) { return static_cast<IEditController*>(new TestController); }
};

}  // namespace

extern "C" XH_EXPORT IPluginFactory* XH_COMCALL GetPluginFactory() {
    // Later calls share the one factory, each taking a reference of its own for the caller to
    // release.
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    auto* factory = new CPluginFactory(
        PFactoryInfo("Teskar", "https://teskar.example", "support@teskar.example", PFactoryInfo::kUnicode));
    const PClassInfo2 processor(kProcessorClass.toTUID(), PClassInfo::kManyInstances, "Audio Module Class",
                                "Test Effect", 0, "Fx", "Teskar", "1.0.0", kQpnVersionString);
    const PClassInfo2 controller(kControllerClass.toTUID(), PClassInfo::kManyInstances,
                                 "Component Controller Class", "Test Effect Controller", 0, "", "Teskar", "1.0.0",
                                 kQpnVersionString);
    factory->registerClass(&processor, &TestProcessor::create);
    factory->registerClass(&controller, &TestController::create);
    // Stored only once both classes are registered.
    gPluginFactory = factory;
    return factory;
}
