/*
 * Compares the extension's text tables and single strings with literal expectations, so a changed,
 * reordered or re-spaced text fails here.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "texts.h"

using namespace Kestrafin::Xhln4;

namespace {

// Entries up to the null terminator, which must be within `size`.
template <size_t N>
std::vector<std::u16string> Entries(const Kestrafin::char16* (&list)[N]) {
    std::vector<std::u16string> out;
    // N is tested before the entry is read, so a list without a terminator ends the loop at the
    // array's end; the expectation below then reports it.
    for (size_t i = 0; i < N && list[i]; ++i) out.emplace_back(list[i]);
    EXPECT_EQ(list[N - 1], nullptr);
    return out;
}

}  // namespace

TEST(ExtensionTexts, ChoiceListsHoldTheirEntriesInOrderWithTheirBlanks) {
    using V = std::vector<std::u16string>;
    EXPECT_EQ(Entries(kReverbTypeTexts), (V{u"Hall", u"Room", u"Plate"}));
    // The leading blanks are part of the compared text, so trimmed entries fail.
    EXPECT_EQ(Entries(kHpfTexts), (V{u" 40Hz", u" 60Hz", u" 80Hz", u" 100Hz", u" 120Hz"}));
    EXPECT_EQ(Entries(kInputLevelTexts), (V{u" +4dBu", u"-10dBV"}));
    EXPECT_EQ(Entries(kMixTexts), (V{u" Mix 1 L/R"}));
    EXPECT_EQ(Entries(kEffectTypeTexts), (V{u"ChStrp", u"Clean", u"Crnch", u"Lead", u"Drive"}));
    // A stereo pair can only hold the channel strip.
    EXPECT_EQ(Entries(kStereoEffectTypeTexts), (V{u"ChStrp"}));
}

TEST(ExtensionTexts, PortNamesAndSingleTexts) {
    // Ties the loop's bound of 4 to the array's real size at compile time.
    static_assert(sizeof kInputPortNames / sizeof kInputPortNames[0] == 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::u16string(kInputPortNames[i]), u"XH-LN4 Input " + std::u16string(1, char16_t(u'1' + i)));
    EXPECT_EQ(std::u16string(kDriverName), u"Teskar Kestrafin USB PLYX");
    EXPECT_EQ(std::u16string(kSkinFileName), u"xhln4.qrb");
    EXPECT_EQ(std::u16string(kPellamHostName), u"Pellam");
    // Ends the test on null, because the next line reads through the pointer.
    ASSERT_NE(kEmptyString, nullptr);
    EXPECT_EQ(kEmptyString[0], 0);
}
