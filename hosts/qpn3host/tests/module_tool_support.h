// What the plug-in modules' tests share when they run the test host's tool: the tool run beside
// the test program, and the pictures it writes read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module_fixture.h"
#include "qpn3host/hostobjects.h"
#include "qpn3host/wavfile.h"
#include "xh/art/png_image.h"
#include "xhplat/process.h"

namespace qpn3host_test {

inline std::string besideTestsUtf8(const std::string& name) {
    return qpn3host::toUtf8(besideTests(name).c_str());
}

// Runs the tool with args in the test program's folder: its exit code, -1 when it did not end
// within two minutes, -2 when it did not start.
inline int runTool(const std::string& tool, const std::vector<std::string>& args) {
    std::vector<std::u16string> wide;
    for (const std::string& a : args) wide.push_back(qpn3host::toUtf16(a));
    xhplat::Process process;
    if (!process.Start(qpn3host::toUtf16(tool), wide, testFolder())) return -2;
    uint32_t code = 0;
    if (process.Wait(120000, &code) != 0) return -1;
    return int(code);
}

// The picture of the PNG file at path; an empty one, with a failed expectation, when it cannot
// be read.
inline xh::art::PngImage readPng(const std::string& path) {
    std::vector<Kestrafin::uint8> bytes;
    std::string error;
    xh::art::PngImage image;
    EXPECT_TRUE(qpn3host::readFile(path, bytes, error)) << error;
    EXPECT_TRUE(xh::art::decodePng(bytes, image, &error)) << error;
    return image;
}

}  // namespace qpn3host_test
