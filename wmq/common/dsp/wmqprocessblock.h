// One audio block for a core or an effect outside the adapter (tests, benchmarks, render
// tools): the channel arrays in and out and the frame count; the sample size follows from the
// arrays' type (float or double), every other field is zero.
#pragma once

#include <cstdint>
#include <type_traits>

#include "dsp/wmqprocessdata.h"

template <typename Sample>
WMQ_ProcessData WMQ_MakeProcessData(Sample** inputs, int32_t numInputs, Sample** outputs, int32_t numOutputs,
                                    int32_t numSamples) {
    static_assert(std::is_same_v<Sample, float> || std::is_same_v<Sample, double>);
    WMQ_ProcessData data{};
    if constexpr (std::is_same_v<Sample, double>) {
        data.symbolicSampleSize = kWMQ_Sample64;
        data.inputs64 = inputs;
        data.outputs64 = outputs;
    } else {
        data.symbolicSampleSize = kWMQ_Sample32;
        data.inputs = inputs;
        data.outputs = outputs;
    }
    data.numInputs = numInputs;
    data.numOutputs = numOutputs;
    data.numSamples = numSamples;
    return data;
}
