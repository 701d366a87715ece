// The gesture book on its own: the host sees one beginEdit and one endEdit per held
// parameter, and each kind of gesture times out on elapsed time, across the 32-bit wrap too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "zqpn3gesturebook.h"

namespace {

struct RecordingHost : ZQpn3GestureBook::Host {
    std::vector<std::string> calls;
    void BeginHostEdit(int32_t id) override { calls.push_back("begin " + std::to_string(id)); }
    void EndHostEdit(int32_t id) override { calls.push_back("end " + std::to_string(id)); }
};

// Milliseconds before the 32-bit tick count wraps to 0.
constexpr uint32_t BeforeWrap(uint32_t ms) {
    return uint32_t(0) - ms;
}

TEST(GestureBook, EachHeldParameterIsOneHostGesture) {
    RecordingHost host;
    ZQpn3GestureBook book(host);
    book.BeginAuto(5, 10);
    book.BeginGui(5, 20);  // takes the automatic gesture over
    book.BeginGui(5, 30);
    book.BeginAuto(5, 40);  // the editor holds it: stays the editor's
    EXPECT_TRUE(book.AutoEdits().empty());
    book.Single(5, [&] { host.calls.push_back("change 5"); });
    book.Single(6, [&] { host.calls.push_back("change 6"); });
    book.EndAuto(5);  // not an automatic edit any more: nothing
    book.EndGui(5);
    book.EndGui(5);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 5", "change 5", "begin 6", "change 6", "end 6", "end 5"}));
    EXPECT_FALSE(book.HostGestureOpen(5));
}

// A gesture ends at the first check more than the time-out after the last change of its
// kind, whenever that check comes and whether or not the tick count wrapped in between.
// Times are offsets from the first change.
TEST(GestureBook, AGestureEndsOnElapsedTimeAcrossTheWrap) {
    struct Case {
        const char* name;
        uint32_t first;                    // tick of the first change
        std::vector<uint32_t> changes;     // later changes of the same kind
        std::vector<uint32_t> openChecks;  // checks that leave it open
        uint32_t endingCheck;              // the check that ends it
    };
    const uint32_t t = 2000;  // the time-out, in ms
    const Case cases[] = {
        {"begun 4 s before the wrap, checked after it", BeforeWrap(4000), {}, {t - 1, t}, 4005},
        {"begun 4 s before the wrap, moved until 2010 ms before it", BeforeWrap(4000), {1000, 1990},
         {1990 + t - 20, 1990 + t}, 1990 + t + 20},
        {"begun 1 s before the wrap", BeforeWrap(1000), {}, {20, 1000, t}, t + 1},
        {"begun on the wrap", 0, {}, {0, t}, t + 20},
        {"begun 1 ms after the wrap", 1, {}, {t}, t + 1},
        {"begun far from the wrap", 100000, {500}, {500 + t}, 500 + t + 1},
    };
    for (const bool gui : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (gui ? ", editor" : ", effect"));
            RecordingHost host;
            ZQpn3GestureBook book(host);
            const auto change = [&](uint32_t at) { gui ? book.BeginGui(3, c.first + at) : book.BeginAuto(3, c.first + at); };
            change(0);
            for (uint32_t at : c.changes) {
                book.EndOverdue(c.first + at);
                change(at);
            }
            for (uint32_t at : c.openChecks) {
                book.EndOverdue(c.first + at);
                EXPECT_TRUE(book.HostGestureOpen(3)) << "check at +" << at;
            }
            book.EndOverdue(c.first + c.endingCheck);
            EXPECT_FALSE(book.HostGestureOpen(3));
            EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 3", "end 3"}));
        }
    }
}

// The two kinds time out apart: an automatic edit later than the editor's keeps its own.
TEST(GestureBook, EachKindTimesOutOnItsOwnLastChange) {
    RecordingHost host;
    ZQpn3GestureBook book(host);
    book.BeginGui(1, BeforeWrap(500));
    book.BeginAuto(2, 1000);
    book.EndOverdue(BeforeWrap(500) + 2001);
    EXPECT_EQ(book.GuiEdits(), std::vector<int32_t>{});
    EXPECT_EQ(book.AutoEdits(), std::vector<int32_t>{2});
    book.EndOverdue(1000 + 2001);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"begin 1", "begin 2", "end 1", "end 2"}));
}

}  // namespace
