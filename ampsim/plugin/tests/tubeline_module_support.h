// What the Tubeline module tests share: a parameter's text as the host shows it, a tone run
// that moves the four meters, and the host's bypass.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "module_fixture.h"
#include "qpn3host/pluginmodule.h"
#include "qpn3host/processing.h"

namespace tubelinetest {

using namespace qpn3host;

constexpr double kPi = 3.141592653589793;
constexpr ParamID kFirstMeter = 0x10000000;

// The text of the parameter's present value.
inline std::string Text(IEditController* c, ParamID id) {
    String128 value{};
    c->getParamStringByValue(id, c->getParamNormalized(id), value);
    return toUtf8(value, 128);
}

// 40 blocks of 256 frames of a 440 Hz tone at 48 kHz, the right channel at half level: the
// output is finite and not silent, and each of the four meters stands above zero on a step
// of 1/34.
inline void ExpectToneMovesFourMeters(PluginInstance& plugin) {
    ASSERT_EQ(plugin.startProcessing(kSample32, 256, 48000.), kResultOk);
    ProcessBlock block(kSample32, 2, 2, 256);
    double energy = 0;
    for (int b = 0; b < 40; ++b) {
        block.clearOutputs();
        ProcessData& data = block.prepare(256);
        for (int32 s = 0; s < 256; ++s) {
            const double x = 0.3 * std::sin(2 * kPi * 440 * (b * 256 + s) / 48000.);
            block.setInput(0, s, x);
            block.setInput(1, s, 0.5 * x);
        }
        ASSERT_EQ(plugin.process(data), kResultOk);
        for (int32 s = 0; s < 256; ++s) {
            ASSERT_TRUE(std::isfinite(block.output(0, s)));
            energy += block.output(0, s) * block.output(0, s);
        }
    }
    EXPECT_GT(energy, 1e-6);
    IEditController* c = plugin.getController();
    for (ParamID meter = kFirstMeter; meter < kFirstMeter + 4; ++meter) {
        const double v = c->getParamNormalized(meter);
        EXPECT_GT(v, 0.0) << meter;
        EXPECT_NEAR(v * 34, std::round(v * 34), 1e-4) << meter;  // steps of 1/34
    }
    plugin.stopProcessing();
}

// With the host's bypass parameter set, each channel passes as it is.
inline void ExpectHostBypassPassesEachChannel(PluginInstance& plugin, ParamID bypass) {
    ASSERT_EQ(plugin.startProcessing(kSample32, 64, 48000.), kResultOk);
    ProcessBlock block(kSample32, 2, 2, 64);
    qpn3host_test::automate(plugin, block, bypass, 1.0);
    ProcessData& data = block.prepare(64);
    for (int32 s = 0; s < 64; ++s) {
        block.setInput(0, s, 0.25 + s / 512.0);
        block.setInput(1, s, -0.125);
    }
    ASSERT_EQ(plugin.process(data), kResultOk);
    for (int32 s = 0; s < 64; ++s) {
        EXPECT_EQ(block.output(0, s), block.input(0, s)) << s;
        EXPECT_EQ(block.output(1, s), block.input(1, s)) << s;
    }
    plugin.stopProcessing();
}

}  // namespace tubelinetest
