// A track of the workstation host that runs a QPN3 plug-in of a loaded module as QPN3 hosts
// do: processor and controller made by class id and initialised with the host's context,
// connected, set up for processing, and fed the track's audio in blocks with the parameter
// changes that the user made since the last block.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "wshost/host.h"

namespace qpn3host {
class PluginInstance;
class ProcessBlock;
}  // namespace qpn3host

namespace xh::wshost {

class Track {
public:
    // The processor class is named by 32 hex digits; see valid() and error(). The track
    // must go before the host that loaded its module.
    Track(Host& host, std::string_view processorUid);
    ~Track();
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    bool valid() const;
    const std::string& error() const { return error_; }
    int32 inputChannels() const { return inputs_; }
    int32 outputChannels() const { return outputs_; }

    // Sets the plug-in up for 32-bit blocks of at most maxBlock samples and starts it.
    bool Start(double sampleRate, int32 maxBlock);
    void Stop();
    // A user change: the controller takes it now, the processor with the next block.
    bool SetParameter(uint32_t id, double normalized);
    double ParameterValue(uint32_t id) const;
    // Runs `in` (one vector per input channel, equal lengths) through the plug-in; `out`
    // gets one vector per output channel of the same length. False when not started or the
    // plug-in refuses a block.
    bool Process(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out);

private:
    std::unique_ptr<qpn3host::PluginInstance> instance_;
    std::unique_ptr<qpn3host::ProcessBlock> block_;
    std::vector<std::pair<uint32_t, double>> pending_;
    std::string error_;
    int32 inputs_ = 0;
    int32 outputs_ = 0;
};

}  // namespace xh::wshost
