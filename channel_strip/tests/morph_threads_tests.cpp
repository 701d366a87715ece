// The morph table shared by the audio thread (reader) and the UI thread (writer): a reader
// always gets one whole table, never rows of two.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "chstrip_morph.h"

using namespace chstrip;

TEST(MorphTableThreads, ReadersNeverSeeHalfATable) {
    MorphTable table;
    MorphRows ones, twos;
    for (auto& row : ones) row.fill(1);
    for (auto& row : twos) row.fill(2);
    table.Store(ones);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            table.Store(i % 2 ? ones : twos);
            if (i % 3 == 0) table.StorePositions({});  // rows 0 to 8 become 0, row 9 stays
        }
        done = true;
    });
    int torn = 0;
    int reads = 0;
    while (!done.load() || reads == 0) {
        const MorphRows rows = table.Load();
        ++reads;
        const int16_t last = rows[9][0];
        const int16_t first = rows[0][0];
        for (int32_t r = 0; r < kMorphRows; ++r)
            for (int16_t v : rows[size_t(r)])
                if (v != (r == 9 ? last : first)) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
}
