/*
 * Runs one plug-in instance as an audio track. The constructor finds the class by its uid text,
 * starts both halves and reads the widths of the main buses; Start then sets up processing, and
 * Process feeds audio through in slices no longer than the agreed block. A non-null block_ marks
 * the running state, which Start, Stop and Process all go by. Parameter changes reach the
 * controller at once but wait in pending_ until the next slice carries them to the processor.
 */
#include "wshost/track.h"

#include <algorithm>

#include "hwlink/teskar.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"

namespace xh::wshost {

namespace {

// Looks only at bus 0 of the direction. No bus and a failed query both count as 0 channels, so a
// plug-in without audio inputs is still usable.
int32 MainChannels(Kestrafin::Qpn::IComponent* component, Kestrafin::Qpn::BusDirection direction) {
    Kestrafin::Qpn::BusInfo info{};
    if (component->getBusCount(Kestrafin::Qpn::kAudio, direction) < 1 ||
        component->getBusInfo(Kestrafin::Qpn::kAudio, direction, 0, &info) != Kestrafin::kResultOk)
        return 0;
    return info.channelCount;
}

}  // namespace

// Failure is reported through error_ and a null instance_, which valid() tests; the other methods
// check for it before they touch the plug-in.
Track::Track(Host& host, std::string_view processorUid) {
    Kestrafin::IPluginFactory* factory = host.FactoryOf(processorUid);
    Kestrafin::FUID cid;
    const std::string text(processorUid);
    if (!factory || !cid.fromString(text.c_str())) {
        error_ = "no loaded module has class " + text;
        return;
    }
    instance_ = std::make_unique<qpn3host::PluginInstance>(factory, cid, host.context());
    if (!instance_->isValid()) {
        error_ = "the plug-in's processor or controller did not start";
        instance_.reset();
        return;
    }
    // A controller that works with the host extension's device service is told that its
    // host is ready once both halves are connected.
    void* hvl = nullptr;
    // A successful query hands over a reference, which is released below once the call is made.
    if (instance_->getController()->queryInterface(Kestrafin::Link::IExternalEffectUsingHVL::iid, &hvl) ==
            Kestrafin::kResultOk &&
        hvl) {
        auto* external = static_cast<Kestrafin::Link::IExternalEffectUsingHVL*>(hvl);
        external->connectHostService();
        external->release();
    }
    inputs_ = MainChannels(instance_->getComponent(), Kestrafin::Qpn::kInput);
    outputs_ = MainChannels(instance_->getComponent(), Kestrafin::Qpn::kOutput);
}

// Processing has to end while instance_ still exists, so it is stopped before the members are
// destroyed.
Track::~Track() { Stop(); }

bool Track::valid() const { return instance_ != nullptr; }

bool Track::Start(double sampleRate, int32 maxBlock) {
    // Written as !(x > 0) so that NaN is refused too.
    if (!instance_ || maxBlock < 1 || !(sampleRate > 0)) return false;
    Stop();
    if (instance_->startProcessing(Kestrafin::Qpn::kSample32, maxBlock, sampleRate) != Kestrafin::kResultOk) {
        error_ = "the processor refused the set-up";
        // Stop() would do nothing here because block_ is still null, so the half-made set-up is
        // undone directly.
        instance_->stopProcessing();
        return false;
    }
    block_ = std::make_unique<qpn3host::ProcessBlock>(Kestrafin::Qpn::kSample32, inputs_, outputs_, maxBlock);
    return true;
}

void Track::Stop() {
    if (!block_) return;
    instance_->stopProcessing();
    block_.reset();
}

bool Track::SetParameter(uint32_t id, double normalized) {
    // The negated range test also refuses NaN, which would pass a test for "below 0 or above 1".
    if (!instance_ || !(normalized >= 0 && normalized <= 1)) return false;
    if (instance_->getController()->setParamNormalized(id, normalized) != Kestrafin::kResultOk) return false;
    pending_.emplace_back(id, normalized);
    return true;
}

double Track::ParameterValue(uint32_t id) const {
    return instance_ ? instance_->getController()->getParamNormalized(id) : 0.;
}

bool Track::Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out) {
    if (!block_ || in.size() != size_t(inputs_)) return false;
    const size_t length = in.empty() ? 0 : in[0].size();
    for (const auto& channel : in)
        if (channel.size() != length) return false;
    out.assign(size_t(outputs_), std::vector<float>(length, 0.f));
    for (size_t start = 0; start < length;) {
        // With 1000 samples and a block of 512, the slices are 512 and 488 long.
        const int32 n = int32(std::min<size_t>(length - start, size_t(block_->maxSamples())));
        for (int32 c = 0; c < inputs_; ++c)
            for (int32 s = 0; s < n; ++s) block_->setInput(c, s, in[c][start + s]);
        block_->clearOutputs();
        block_->inputChanges()->clearQueues();
        for (auto [id, value] : pending_) {
            int32 index = 0;
            if (auto* queue = block_->inputChanges()->addParameterData(id, &index)) queue->addPoint(0, value, &index);
        }
        // Changes sit at offset 0 of the first slice and are dropped here, so later slices do not
        // repeat them. They are gone even if process() then fails; a call with no samples leaves
        // them waiting.
        pending_.clear();
        if (instance_->process(block_->prepare(n)) != Kestrafin::kResultOk) return false;
        for (int32 c = 0; c < outputs_; ++c)
            for (int32 s = 0; s < n; ++s) out[c][start + s] = float(block_->output(c, s));
        start += size_t(n);
    }
    return true;
}

}  // namespace xh::wshost
