/*
 * Checks the 8-bit to 16-bit string table: address keys, sign extension, separate maps and
 * concurrent first lookups. The tests share one table per process, which keeps the entries of
 * earlier tests, so they compare counts with a count taken just before instead of with fixed
 * totals.
 */
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "extbase/conststringtable.h"

using Kestrafin::char16;
using Kestrafin::ConstStringTable;

namespace {

// Distinct objects with equal content: the table keys by address, never by content.
const char kFirst[] = "Hall";
const char kTwinA[] = "Room";
const char kTwinB[] = "Room";
const char kEmpty[] = "";
const char kHigh[] = {'A', char(0x80), char(0xFF), 0};

}  // namespace

TEST(ConstStringTable, OneTextObjectGivesOnePointerWithoutGrowing) {
    ConstStringTable* table = ConstStringTable::instance();
    ASSERT_EQ(table, ConstStringTable::instance());
    const char16* first = table->getString(kFirst);
    // Taken after the first lookup, so the second one must leave it unchanged.
    const int32_t entries = table->textCount();
    EXPECT_EQ(table->getString(kFirst), first);
    EXPECT_EQ(table->textCount(), entries);
    EXPECT_EQ(std::u16string(first), u"Hall");
}

TEST(ConstStringTable, EqualTextsAtTwoAddressesGiveTwoCopies) {
    ConstStringTable* table = ConstStringTable::instance();
    const int32_t before = table->textCount();
    const char16* a = table->getString(kTwinA);
    const char16* b = table->getString(kTwinB);
    EXPECT_NE(a, b);
    EXPECT_EQ(std::u16string(a), u"Room");
    EXPECT_EQ(std::u16string(b), u"Room");
    EXPECT_EQ(table->textCount(), before + 2);
}

TEST(ConstStringTable, EmptyTextIsTheLoneTerminator) {
    const char16* copy = ConstStringTable::instance()->getString(kEmpty);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[0], 0);
}

TEST(ConstStringTable, HighBytesSignExtendInTextsAndCharacters) {
    ConstStringTable* table = ConstStringTable::instance();
    const char16* copy = table->getString(kHigh);
    // 0x80 as a signed byte is -128 = 0xFF80 in 16 bits; 0xFF is -1 = 0xFFFF.
    EXPECT_EQ(copy[0], char16(0x0041));
    EXPECT_EQ(copy[1], char16(0xFF80));
    EXPECT_EQ(copy[2], char16(0xFFFF));
    EXPECT_EQ(copy[3], char16(0));

    const int32_t texts = table->textCount();
    EXPECT_EQ(table->getString(char(0x80)), char16(0xFF80));
    // 0x7F is the highest byte that widens without sign extension.
    EXPECT_EQ(table->getString(char(0x7F)), char16(0x007F));
    EXPECT_EQ(table->getString('.'), char16(u'.'));
    // 0x80 is already in the map here, so looking it up again must add nothing.
    const int32_t chars = table->charCount();
    EXPECT_EQ(table->getString(char(0x80)), char16(0xFF80));
    EXPECT_EQ(table->charCount(), chars);
    // The character map is apart from the text map.
    EXPECT_EQ(table->textCount(), texts);
}

TEST(ConstStringTable, ConcurrentFirstLookupsAgreeOnOneCopy) {
    // Static because the table keeps these addresses as keys after the test ends; a stack buffer's
    // address could come back later with another text.
    static char texts[64][8];
    for (int i = 0; i < 64; ++i) std::snprintf(texts[i], sizeof texts[i], "t%d", i);
    // One vector per thread, made before the threads start, so each thread writes only to its own
    // and needs no lock.
    std::vector<std::vector<const char16*>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &seen] {
            for (auto& text : texts) seen[size_t(t)].push_back(ConstStringTable::instance()->getString(text));
        });
    for (auto& th : threads) th.join();
    // Compares pointers, not characters: all four threads must have received the same 64 copies,
    // whichever thread made each one.
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[size_t(t)], seen[0]);
}
