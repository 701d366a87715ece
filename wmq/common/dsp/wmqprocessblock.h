// One audio block for a core or an effect outside the adapter (tests, benchmarks, render
// tools): the channel arrays in and out and the frame count; the sample size follows from the
// arrays' type, every other field is zero.
#pragma once

#include <cstdint>

#include "dsp/wmqprocessdata.h"

inline WMQ_ProcessData WMQ_MakeProcessData(float** inputs, int32_t numInputs, float** outputs,
                                           int32_t numOutputs, int32_t numSamples) {
    WMQ_ProcessData data{};
    data.symbolicSampleSize = kWMQ_Sample32;
    data.inputs = inputs;
    data.outputs = outputs;
    data.numInputs = numInputs;
    data.numOutputs = numOutputs;
    data.numSamples = numSamples;
    return data;
}

inline WMQ_ProcessData WMQ_MakeProcessData(double** inputs, int32_t numInputs, double** outputs,
                                           int32_t numOutputs, int32_t numSamples) {
    WMQ_ProcessData data{};
    data.symbolicSampleSize = kWMQ_Sample64;
    data.inputs64 = inputs;
    data.outputs64 = outputs;
    data.numInputs = numInputs;
    data.numOutputs = numOutputs;
    data.numSamples = numSamples;
    return data;
}
