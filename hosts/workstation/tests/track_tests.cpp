#include <gtest/gtest.h>

#include "wshost/host.h"
#include "wshost/track.h"
#include "xhplat/process.h"

using namespace xh::wshost;

namespace {

constexpr char kGainUid[] = "5E7A0101111122223333444455556666";

std::u16string Beside(const char16_t* file) {
    return xhplat::FolderOf(xhplat::ModuleFilePath()) + xhplat::kPathSeparator + file;
}

}  // namespace

TEST(WorkstationTrack, RunsAQpn3PluginInBlocksWithUserChanges) {
    Host host;
    std::string error;
    ASSERT_TRUE(host.LoadModule(Beside(XH_GAIN_FILE), &error)) << error;
    Track track(host, kGainUid);
    ASSERT_TRUE(track.valid()) << track.error();
    EXPECT_EQ(track.inputChannels(), 2);
    EXPECT_EQ(track.outputChannels(), 2);

    std::vector<std::vector<float>> in(2, std::vector<float>(100)), out;
    EXPECT_FALSE(track.Process(in, out));  // not started
    ASSERT_TRUE(track.Start(48000, 64));
    for (size_t s = 0; s < 100; ++s) {
        in[0][s] = float(s) / 100.f;  // 0 .. 0.99
        in[1][s] = -0.5f;
    }
    // 100 samples go as blocks of 64 and 36; the default gain is 0.5.
    ASSERT_TRUE(track.Process(in, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[0][63], 0.315f);  // 0.63 x 0.5
    EXPECT_FLOAT_EQ(out[0][64], 0.32f);   // 0.64 x 0.5, first sample of the second block
    EXPECT_FLOAT_EQ(out[0][99], 0.495f);  // 0.99 x 0.5
    EXPECT_FLOAT_EQ(out[1][80], -0.25f);  // -0.5 x 0.5
    for (size_t s = 0; s < 100; ++s) ASSERT_FLOAT_EQ(out[1][s], -0.25f) << s;
    // The last block's peak, 0.495, reached the controller.
    EXPECT_NEAR(track.ParameterValue(1), 0.495, 1e-6);

    // A user change goes to the controller at once and to the processor with the next block.
    ASSERT_TRUE(track.SetParameter(0, 0.25));
    EXPECT_DOUBLE_EQ(track.ParameterValue(0), 0.25);
    ASSERT_TRUE(track.Process(in, out));
    EXPECT_FLOAT_EQ(out[0][10], 0.025f);  // 0.1 x 0.25
    EXPECT_FLOAT_EQ(out[1][99], -0.125f);  // -0.5 x 0.25
    EXPECT_FALSE(track.SetParameter(0, 1.5));

    // Ragged or missing channels are refused.
    in[1].pop_back();
    EXPECT_FALSE(track.Process(in, out));
    in.pop_back();
    EXPECT_FALSE(track.Process(in, out));
    track.Stop();
}

TEST(WorkstationTrack, UnknownClassGivesNoTrack) {
    Host host;
    Track track(host, kGainUid);  // no module loaded
    EXPECT_FALSE(track.valid());
    EXPECT_FALSE(track.Start(48000, 64));
    Track garbled(host, "not hex");
    EXPECT_FALSE(garbled.valid());
    EXPECT_FALSE(garbled.error().empty());
}
