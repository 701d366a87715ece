/*
 * Converts parameter values to display texts and typed texts back to values. Elements with named
 * or scaled values have a table of texts, built at first use, in which the position stands for the
 * value. ValueText looks a text up there and ParseValueText searches the same table, so both
 * directions agree. The reverb time has no fixed table: its texts depend on the reverb type and
 * room size in the device memory image and are computed at each call. Elements with neither are
 * written and read as plain integers.
 */
#include "quorvel/value_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "xhplat/text.h"

namespace xh::quorvel {
namespace {

using Texts = std::vector<std::string>;

// --- Tables without a closed rule -----------------------------------------------------------

constexpr const char* kAttackTexts[] = {
    "0.092", "0.095", "0.097", "0.100", "0.103", "0.107", "0.110", "0.113", "0.117", "0.120",
    "0.124", "0.128", "0.131", "0.135", "0.140", "0.144", "0.148", "0.153", "0.157", "0.162",
    "0.167", "0.172", "0.177", "0.183", "0.188", "0.194", "0.200", "0.206", "0.212", "0.219",
    "0.225", "0.232", "0.239", "0.247", "0.254", "0.262", "0.270", "0.278", "0.287", "0.295",
    "0.304", "0.313", "0.323", "0.333", "0.343", "0.353", "0.364", "0.375", "0.387", "0.398",
    "0.410", "0.423", "0.436", "0.449", "0.463", "0.477", "0.491", "0.506", "0.522", "0.537",
    "0.554", "0.571", "0.588", "0.606", "0.624", "0.643", "0.663", "0.683", "0.704", "0.725",
    "0.747", "0.770", "0.793", "0.818", "0.842", "0.868", "0.894", "0.922", "0.950", "0.979",
    "1.008", "1.039", "1.071", "1.103", "1.137", "1.171", "1.207", "1.244", "1.281", "1.320",
    "1.360", "1.402", "1.444", "1.488", "1.534", "1.580", "1.628", "1.678", "1.729", "1.781",
    "1.836", "1.891", "1.949", "2.008", "2.069", "2.132", "2.197", "2.264", "2.333", "2.404",
    "2.477", "2.552", "2.630", "2.710", "2.792", "2.877", "2.965", "3.055", "3.148", "3.243",
    "3.342", "3.444", "3.548", "3.656", "3.767", "3.882", "4.000", "4.122", "4.247", "4.376",
    "4.509", "4.646", "4.788", "4.933", "5.083", "5.238", "5.397", "5.561", "5.730", "5.905",
    "6.084", "6.269", "6.460", "6.656", "6.859", "7.067", "7.282", "7.504", "7.732", "7.967",
    "8.209", "8.459", "8.716", "8.981", "9.254", "9.536", "9.826", "10.12", "10.43", "10.75",
    "11.08", "11.41", "11.76", "12.12", "12.49", "12.87", "13.26", "13.66", "14.08", "14.50",
    "14.95", "15.40", "15.87", "16.35", "16.85", "17.36", "17.89", "18.43", "18.99", "19.57",
    "20.17", "20.78", "21.41", "22.06", "22.73", "23.42", "24.14", "24.87", "25.63", "26.41",
    "27.21", "28.04", "28.89", "29.77", "30.67", "31.61", "32.57", "33.56", "34.58", "35.63",
    "36.71", "37.83", "38.98", "40.17", "41.39", "42.65", "43.94", "45.28", "46.66", "48.07",
    "49.54", "51.04", "52.60", "54.19", "55.84", "57.54", "59.29", "61.09", "62.95", "64.87",
    "66.84", "68.87", "70.97", "73.12", "75.35", "77.64", "80.00",
};
// The first entry belongs to value 24, because Tables puts 24 blanks in front; adding or dropping
// an entry shifts all later values.
constexpr const char* kReleaseTexts[] = {
    "9.3", "9.5", "9.7", "9.8", "10.0", "10.2", "10.3", "10.5", "10.7", "10.9", "11.1", "11.2",
    "11.4", "11.6", "11.8", "12.0", "12.2", "12.5", "12.7", "12.9", "13.1", "13.3", "13.6",
    "13.8", "14.0", "14.3", "14.5", "14.8", "15.0", "15.3", "15.5", "15.8", "16.1", "16.3",
    "16.6", "16.9", "17.2", "17.5", "17.8", "18.1", "18.4", "18.7", "19.0", "19.4", "19.7",
    "20.0", "20.4", "20.7", "21.1", "21.4", "21.8", "22.2", "22.6", "22.9", "23.3", "23.7",
    "24.1", "24.5", "25.0", "25.4", "25.8", "26.3", "26.7", "27.2", "27.6", "28.1", "28.6",
    "29.1", "29.6", "30.1", "30.6", "31.1", "31.7", "32.2", "32.7", "33.3", "33.9", "34.4",
    "35.0", "35.6", "36.2", "36.9", "37.5", "38.1", "38.8", "39.4", "40.1", "40.8", "41.5",
    "42.2", "42.9", "43.7", "44.4", "45.2", "45.9", "46.7", "47.5", "48.3", "49.2", "50.0",
    "50.9", "51.7", "52.6", "53.5", "54.4", "55.3", "56.3", "57.3", "58.2", "59.2", "60.2",
    "61.3", "62.3", "63.4", "64.5", "65.6", "66.7", "67.8", "69.0", "70.1", "71.3", "72.6",
    "73.8", "75.1", "76.3", "77.6", "79.0", "80.3", "81.7", "83.1", "84.5", "85.9", "87.4",
    "88.9", "90.4", "92.0", "93.5", "95.1", "96.7", "98.4", "100.1", "101.8", "103.5", "105.3",
    "107.1", "108.9", "110.8", "112.7", "114.6", "116.5", "118.5", "120.6", "122.6", "124.7",
    "126.8", "129.0", "131.2", "133.4", "135.7", "138.0", "140.4", "142.8", "145.2", "147.7",
    "150.2", "152.8", "155.4", "158.0", "160.7", "163.5", "166.3", "169.1", "172.0", "174.9",
    "177.9", "180.9", "184.0", "187.2", "190.4", "193.6", "196.9", "200.3", "203.7", "207.2",
    "210.7", "214.3", "218.0", "221.7", "225.5", "229.3", "233.2", "237.2", "241.2", "245.4",
    "249.5", "253.8", "258.1", "262.5", "267.0", "271.6", "276.2", "280.9", "285.7", "290.6",
    "295.5", "300.6", "305.7", "310.9", "316.2", "321.6", "327.1", "332.7", "338.4", "344.1",
    "350.0", "356.0", "362.1", "368.2", "374.5", "380.9", "387.4", "394.0", "400.7", "407.6",
    "414.5", "421.6", "428.8", "436.1", "443.5", "451.1", "458.8", "466.6", "474.6", "482.7",
    "490.9", "499.3", "507.8", "516.5", "525.3", "534.2", "543.4", "552.6", "562.1", "571.6",
    "581.4", "591.3", "601.4", "611.7", "622.1", "632.7", "643.5", "654.5", "665.6", "677.0",
    "688.5", "700.3", "712.2", "724.4", "736.7", "749.3", "762.1", "775.1", "788.3", "801.8",
    "815.4", "829.3", "843.5", "857.9", "872.5", "887.4", "902.5", "917.9", "933.6", "949.5",
    "965.7", "982.2", "999.0",
};
constexpr const char* kBalanceTexts[] = {
    "0.0", "1.0", "1.5", "2.0", "3.0", "4.0", "5.0", "5.5", "6.0", "7.0", "8.0", "8.5", "9.0",
    "10.0", "11.0", "12.0", "12.5", "13.0", "14.0", "15.0", "16.0", "16.5", "17.0", "18.0",
    "19.0", "20.0", "20.5", "21.0", "22.0", "23.0", "24.0", "24.5", "25.0", "26.0", "27.0",
    "28.0", "29.0", "29.5", "30.0", "31.0", "31.5", "32.0", "33.0", "34.0", "35.0", "35.5",
    "36.0", "37.0", "38.0", "39.0", "39.5", "40.0", "41.0", "42.0", "43.0", "43.5", "44.0",
    "45.0", "46.0", "47.0", "47.5", "48.0", "49.0", "50.0", "51.0", "51.5", "52.0", "53.0",
    "54.0", "55.0", "55.5", "56.0", "57.0", "58.0", "58.5", "59.0", "60.0", "61.0", "62.0",
    "62.5", "63.0", "64.0", "65.0", "66.0", "66.5", "67.0", "68.0", "69.0", "70.0", "70.5",
    "71.0", "72.0", "73.0", "74.0", "74.5", "75.0", "76.0", "77.0", "78.0", "78.5", "79.0",
    "80.0", "81.0", "81.5", "82.0", "83.0", "84.0", "85.0", "85.5", "86.0", "87.0", "88.0",
    "89.0", "89.5", "90.0", "91.0", "92.0", "93.0", "93.5", "94.0", "95.0", "96.0", "97.0",
    "97.5", "98.0", "99.0", "100.0",
};
// 61 texts for values 0 to 60. A second table is made from this list with its first text blanked
// and its last removed.
constexpr const char* kFilterTexts[] = {
    "20", "22", "25", "28", "32", "36", "40", "45", "50", "56", "63", "70", "80", "90", "100",
    "110", "125", "140", "160", "180", "200", "225", "250", "280", "315", "355", "400", "450",
    "500", "560", "630", "700", "800", "900", "1.0k", "1.1k", "1.2k", "1.4k", "1.6k", "1.8k",
    "2.0k", "2.2k", "2.5k", "2.8k", "3.2k", "3.6k", "4.0k", "4.5k", "5.0k", "5.6k", "6.3k",
    "7.0k", "8.0k", "9.0k", "10k", "11k", "12k", "14k", "16k", "18k", "20k",
};

// --- Formatting -----------------------------------------------------------------------------

// An exact decimal text of units * 10^-decimals.
std::string Decimal(int64_t units, int decimals) {
    // The sign is taken off first, since the integer division would lose it: -20 with two decimals
    // gives 0 and 20, and must read "-0.20".
    const bool negative = units < 0;
    uint64_t magnitude = negative ? uint64_t(-units) : uint64_t(units);
    uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    std::string text = negative ? "-" : "";
    text += xhplat::FormatUInt(magnitude / scale);
    if (decimals > 0) {
        std::string fraction = xhplat::FormatUInt(magnitude % scale);
        // Zeros in front keep the place value: 105 with two decimals gives 1 and 5, which becomes
        // "1.05".
        text += "." + std::string(decimals - fraction.size(), '0') + fraction;
    }
    return text;
}

// The arguments are in units of the last decimal: first 410, step 10 and two decimals give "4.10",
// "4.20", "4.30".
Texts Series(int count, int64_t first, int64_t step, int decimals) {
    Texts t;
    for (int i = 0; i < count; ++i) t.push_back(Decimal(first + i * step, decimals));
    return t;
}

Texts WithBlanks(int blanks, Texts rest) {
    // Empty texts fill the positions below the first real one, so that an index into the table is
    // still the value itself.
    Texts t(blanks);
    t.insert(t.end(), rest.begin(), rest.end());
    return t;
}

template <std::size_t N>
Texts FromList(const char* const (&list)[N]) {
    return Texts(list, list + N);
}

Texts LevelTexts() {
    Texts t = {"-INF"};
    // The dereference relies on v staying within 1 to 127, where a level is defined: 1 gives
    // "-74.00", 64 gives "-9.75", 127 gives "6.00".
    for (int v = 1; v <= 127; ++v) t.push_back(Decimal(*LevelHundredthsDb(v), 2));
    return t;
}

Texts RatioTexts() {
    // A text's position is its value, so the part lengths matter: 61 + 10 + 10 + 5 + 11 + 10 + 6 =
    // 113 numbers, then 8 more texts, put "INF" at value 120.
    Texts t = Series(61, 100, 5, 2);                     // 1.00 - 4.00
    for (const Texts& part : {Series(10, 410, 10, 2),     // 4.10 - 5.00
                              Series(10, 520, 20, 2),     // 5.20 - 7.00
                              Series(5, 750, 50, 2),      // 7.50 - 9.50
                              Series(11, 100, 10, 1),     // 10.0 - 20.0
                              Series(10, 220, 20, 1),     // 22.0 - 40.0
                              Series(6, 450, 50, 1)})     // 45.0 - 70.0
        t.insert(t.end(), part.begin(), part.end());
    for (const char* s : {"80.0", "90.0", "100", "150", "200", "300", "500", "INF"}) t.push_back(s);
    return t;
}

// The R40 preferred numbers from 16 Hz to 20 kHz.
Texts FrequencyTexts() {
    static constexpr int kR40[40] = {100, 106, 112, 118, 125, 132, 140, 150, 160, 170,
                                     180, 190, 200, 212, 224, 236, 250, 265, 280, 300,
                                     315, 335, 355, 375, 400, 425, 450, 475, 500, 530,
                                     560, 600, 630, 670, 710, 750, 800, 850, 900, 950};
    Texts t;
    // One decade of numbers is repeated at four scales, in tenths of a hertz. The limits keep 32
    // of the first decade, 40 of each middle one and 13 of the last, 125 texts in all.
    for (int64_t scale = 1; scale <= 1000; scale *= 10) {
        for (int r : kR40) {
            const int64_t tenthsHz = r * scale;
            if (tenthsHz < 160 || tenthsHz > 200000) continue;
            // 160 tenths read "16.0", 10600 read "1.06k" and 200000 read "20.0k". The divisions
            // lose nothing, because the numbers that reach them are multiples of the divisor.
            if (tenthsHz < 10000) t.push_back(Decimal(tenthsHz, 1));
            else if (tenthsHz < 100000) t.push_back(Decimal(tenthsHz / 100, 2) + "k");
            else t.push_back(Decimal(tenthsHz / 1000, 1) + "k");
        }
    }
    return t;
}

Texts QualityTexts() {
    Texts t;
    // The figure doubles every 12 steps: 0 gives "0.50", 12 gives "1.00" and 60 gives "16.00".
    for (int v = 0; v <= 60; ++v) t.push_back(xhplat::FormatFixed(0.5 * std::pow(2.0, v / 12.0), 2));
    return t;
}

Texts InitialDelayTexts() {
    Texts t;
    // A straight line from 0.1 at 0 to 200.0 at 127.
    for (int v = 0; v <= 127; ++v) t.push_back(xhplat::FormatFixed(0.1 + v * 199.9 / 127, 1));
    return t;
}

Texts AmpOutputTexts() {
    Texts t = {"-INF"};
    // 127 is the 0.0 reference and 64 gives "-11.9". The formula would print "-8.0" for 80, where
    // the table has "-8" instead.
    for (int v = 1; v <= 127; ++v)
        t.push_back(v == 80 ? "-8" : xhplat::FormatFixed(40.0 * std::log10(v / 127.0), 1));
    return t;
}

Texts PanTexts() {
    Texts t;
    // 33 texts with "C" at index 16; the index is counted from the element's minimum, so a minimum
    // of -16 makes value 0 the centre.
    for (int i = 16; i >= 1; --i) t.push_back("L" + xhplat::FormatInt(i));
    t.push_back("C");
    for (int i = 1; i <= 16; ++i) t.push_back("R" + xhplat::FormatInt(i));
    return t;
}

struct TextTable {
    Texts texts;
    bool panIndexed = false;  // indexed by value - minimum
    std::string unit;         // appended when a text is made, never part of the table
};

struct Tables {
    // A null entry means that the element has no table; apart from the reverb time, ValueText then
    // writes the value as an integer. Elements named in one Assign call share one table.
    std::array<std::shared_ptr<const TextTable>, kElementCount> byElement;

    void Assign(std::initializer_list<uint16_t> elements, Texts texts, bool pan = false,
                std::string unit = {}) {
        auto table = std::make_shared<const TextTable>(TextTable{std::move(texts), pan, std::move(unit)});
        for (uint16_t e : elements) byElement[e] = table;
    }

    Tables() {
        // The position of each word is its value. ParseValueText compares input with the same
        // words, so respelling one changes both the display and what is accepted.
        Assign({0, 1, 3, 7, 8, 9, 13, 14, 17, 20, 24, 25, 27, 28, 40, 49, 62, 86, 87},
               {"Off", "On"});
        Assign({2}, {"Norma", "Reverse"});
        Assign({4}, {"40", "60", "80", "100", "120"});
        Assign({5, 6}, {"no fix", "CHSTRIP 1", "CHSTRIP 2", "CHSTRIP 3", "CHSTRIP 4"});
        Assign({12, 16, 19, 22}, PanTexts(), true);
        Assign({23}, {"44.1k", "48k", "88.2k", "96k", "176.4k", "192k"});
        Assign({26}, {"+4dBu", "-10dBV"});
        Assign({33, 69}, {"Soft", "Middle", "Hard"});
        Assign({50}, {"Hall", "Room", "Plate"});
        Assign({57, 58}, WithBlanks(1, Series(14, 1, 1, 1)));
        Assign({83}, {"DAW 1/2"});
        Assign({84, 85}, {"MIXBUS 1"});
        Assign({88}, {"Clean", "Crunch", "Lead", "Drive"});
        Assign({99, 117, 135, 153}, {"Off", "BS 4x12", "AC 2x12", "AC 1x12", "AC 4x10",
                                     "BC 2x12", "AM 4x12", "YC 4x12", "JC 2x12", "OC 2x12",
                                     "OC 1x8"});
        Assign({101, 119, 137, 155}, {"Center", "Edge"});
        Assign({102}, {"Cho", "Off", "Vib"});
        Assign({107}, {"Normal", "Bright"});
        Assign({125}, {"High", "Low"});
        Assign({143}, {"Raw1", "Raw2", "Vintage1", "Vintage2", "Modern1", "Modern2"});
        Assign({161, 162}, {"no fx", "GUITER FX"});

        Assign({10, 11, 15, 18, 21, 63}, LevelTexts());
        Assign({29}, Series(201, 0, 5, 2));
        Assign({30, 66}, WithBlanks(57, FromList(kAttackTexts)));
        Assign({31, 67}, WithBlanks(24, FromList(kReleaseTexts)));
        Assign({32, 68}, RatioTexts());
        // From "-20.00" to "20.00" in steps of 0.20; index 100 is "0.00".
        Assign({34, 70}, Series(201, -2000, 20, 2));
        Assign({35, 71}, Series(201, 0, 5, 3));
        Assign({36, 41, 43, 46, 72, 75, 77, 80}, FrequencyTexts());
        // 361 texts from "-18.0" to "18.0", with "0.0" at index 180.
        Assign({37, 42, 44, 47, 48, 73, 76, 78, 81, 82}, Series(361, -180, 1, 1));
        Assign({38, 45, 74, 79}, QualityTexts());
        Assign({53}, InitialDelayTexts());
        Assign({54, 55}, FromList(kFilterTexts));
        Assign({60}, WithBlanks(1, FromList(kBalanceTexts)));
        Texts lowFrequency = FromList(kFilterTexts);
        lowFrequency.front().clear();  // "20" gives way to the blank of value 0
        lowFrequency.pop_back();       // the series ends at "18k"
        Assign({61}, lowFrequency);
        Assign({89, 90, 92, 93, 94, 95, 103, 104, 108, 110, 111, 112, 113, 126, 128, 129, 130,
                131, 132, 144, 146, 147, 148, 149, 150},
               Series(101, 0, 1, 1));
        Texts drive = Series(101, 0, 1, 1);
        drive.front() = "Off";
        Assign({91}, drive);
        // The unit is kept apart so that input is accepted with or without it: "-8dB" and "-8"
        // both find the entry "-8".
        Assign({97, 115, 133, 151}, AmpOutputTexts(), false, "dB");
    }
};

const Tables& AllTables() {
    // Built at the first call and kept for the rest of the program; C++ makes this initialisation
    // happen once even with several threads.
    static const Tables tables;
    return tables;
}

// --- Reverb time ----------------------------------------------------------------------------

constexpr int kReverbTimeCount = 70;

float BaseReverbTime(int v) {
    // The step widens with v: 47 gives 5.0, 48 gives 5.5, 58 gives 11 and 68 gives 25. Anything
    // above 68 gives 30; ReverbTimeTexts stops at 69.
    if (v <= 47) return float(3 + v) / 10.0f;          // 0.3 - 5.0
    if (v <= 57) return float(55 + (v - 48) * 5) / 10.0f;  // 5.5 - 10.0
    if (v <= 67) return float(11 + (v - 58));             // 11 - 20
    return v == 68 ? 25.0f : 30.0f;
}

// The type and room size are single values: they are read on channel 0 whichever channel
// the caller names.
std::string ReverbTimeText(const DeviceMemoryImage& image, int v) {
    const int32_t type = *ReadValue(image, FxRevType, 0);
    const int32_t room = *ReadValue(image, FxSorvoRoomSize, 0);
    // The distance of the room size from the type's reference (19, 15 or 30) scales the base time.
    // For type 2 and room 10, b is 5 and the factor 0.965^5, about 0.837, so a base of 1.0 reads
    // "0.837"; for room 20, b is -5, the factor is 1.035^5, about 1.188, and the text is "1.19".
    const int32_t b = (type == 1 ? 19 : type == 2 ? 15 : 30) - room;
    const float f = float(b > 0 ? std::pow(0.965, b) : std::pow(1.035, -b));
    // Rounded to three decimals before the number of digits is chosen: 0.9996 becomes 1.0 and
    // reads "1.00", not "1.000".
    const float time = float(std::trunc(double(f) * BaseReverbTime(v) * 1000.0 + 0.5) * 0.001);
    if (time < 1.0f) return xhplat::FormatFixed(time, 3);
    if (time < 10.0f) return xhplat::FormatFixed(time, 2);
    return xhplat::FormatFixed(time, 1);
}

Texts ReverbTimeTexts(const DeviceMemoryImage& image) {
    Texts t;
    // Made anew for each parse, because the texts change with the reverb type and room size in the
    // image.
    for (int v = 0; v < kReverbTimeCount; ++v) t.push_back(ReverbTimeText(image, v));
    return t;
}

// --- Conversion helpers ---------------------------------------------------------------------

std::u16string Widen(const std::string& text) {
    if (text == "INF") return u"\u221E";
    if (text == "-INF") return u"-\u221E";
    return xhplat::Cp1252ToUtf16(text);
}

std::u16string Upper(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    return out;
}

// A decimal number optionally followed by a lower-case "k" (x1000), and nothing else.
template <typename Char>
std::optional<double> ReadNumber(std::basic_string_view<Char> text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string ascii;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        // A plus sign is accepted but not copied, because std::from_chars rejects one.
        if (text[i] == '-') ascii += '-';
        ++i;
    }
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        const Char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
        ascii += char(c);
    }
    if (!digits) return std::nullopt;
    double scale = 1.0;
    if (i < text.size() && text[i] == 'k') {
        scale = 1000.0;
        ++i;
    }
    // Anything left over, even a trailing space, means this is not a number: "1.2k" gives 1200,
    // "4x12" gives nothing.
    if (i != text.size()) return std::nullopt;
    double x = 0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), x);
    if (r.ec != std::errc()) return std::nullopt;
    return x * scale;
}

// Leading decimal integer, base 10; no digits read as 0.
int32_t LeadingInteger(std::u16string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    // Capped at 2^31 after each digit, so a long run of digits cannot overflow; the clamp below
    // then yields the int32_t limit.
    int64_t v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - u'0'), int64_t(1) << 31);
    v = negative ? -v : v;
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// The text without a trailing unit (any letter case): "-8dB" reads as "-8".
std::u16string_view WithoutUnit(std::u16string_view text, std::string_view unit) {
    if (unit.empty() || text.size() < unit.size()) return text;
    // Both sides are compared in upper case, and the text loses the unit only on a full match at
    // its end.
    const std::u16string tail = Upper(text.substr(text.size() - unit.size()));
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const char c = unit[i] >= 'a' && unit[i] <= 'z' ? char(unit[i] - 'a' + 'A') : unit[i];
        if (tail[i] != char16_t(c)) return text;
    }
    return text.substr(0, text.size() - unit.size());
}

// For these elements a typed number is the value itself, rounded and limited to the range, unless
// the input equals one of the texts.
bool NumericRuleElement(uint16_t element) {
    switch (element) {
    case ChSendMixBus1Pan: case DawSendMixBus1SoloOnf: case DawSendMixBus1Bal:
    case DawSendFxBusOnf: case MasterMixBus1Bal: case SysFsCode:
        return true;
    default:
        return false;
    }
}

}  // namespace

std::optional<std::u16string> ValueText(const DeviceMemoryImage& image, uint16_t element,
                                        int32_t value) {
    const ElementDescriptor* d = FindElement(element);
    if (!d || !d->inRange(value)) return std::nullopt;
    if (element == FxRevTime) return Widen(ReverbTimeText(image, value));
    const TextTable* table = AllTables().byElement[element].get();
    if (!table) return Widen(xhplat::FormatInt(value));
    const int64_t index = table->panIndexed ? int64_t(value) - d->minimum : value;
    // A value within the range but past the table is shown as a plain number.
    if (index < 0 || index >= int64_t(table->texts.size())) return Widen(xhplat::FormatInt(value));
    return Widen(table->texts[std::size_t(index)] + table->unit);
}

ParsedValue ParseValueText(const DeviceMemoryImage& image, uint16_t element,
                           std::u16string_view text) {
    const ElementDescriptor* d = FindElement(element);
    if (!d) return {};
    Texts reverbTimes;
    const Texts* entries = nullptr;
    if (element == FxRevTime) {
        reverbTimes = ReverbTimeTexts(image);
        entries = &reverbTimes;
    } else if (const TextTable* table = AllTables().byElement[element].get()) {
        entries = &table->texts;
        text = WithoutUnit(text, table->unit);
    }
    // Without a table the text is read as an integer: input without digits gives 0, and the result
    // is reported as found and not limited to the range.
    if (!entries) return {LeadingInteger(text), true};

    const std::u16string upper = Upper(text);
    const std::optional<double> x = ReadNumber(text);
    // The search runs on table indexes. With a signed range of -16 to 16, lowest is 0 and highest
    // 32, and result turns index 16 back into value 0.
    const bool shifted = d->isSigned() && d->minimum < 0;
    const int32_t lowest = shifted ? 0 : d->minimum;
    const int32_t highest = shifted ? d->maximum - d->minimum : d->maximum;
    // Indexes beyond the table give a blank, so the descriptor's range may be longer than the
    // table.
    auto entry = [&](int32_t i) -> const std::string& {
        static const std::string blank;
        return i >= 0 && std::size_t(i) < entries->size() ? (*entries)[std::size_t(i)] : blank;
    };
    auto number = [&](int32_t i) { return ReadNumber(std::string_view(entry(i))); };
    auto numberAt = [&](int32_t i, double& out) {
        const std::optional<double> n = number(i);
        out = n.value_or(0.0);
        return n.has_value();
    };
    auto result = [&](int32_t index, bool ok) {
        return ParsedValue{shifted ? index + d->minimum : index, ok};
    };

    if (NumericRuleElement(element)) {
        // The element's own texts ("48k" is 48 kHz) come before the nearest-integer rule.
        for (int32_t i = lowest; i <= highest; ++i)
            if (Upper(Widen(entry(i))) == upper) return result(i, true);
        if (x) {
            const double lo = std::floor(*x);
            // Nearest integer, with a tie going down: 2.5 gives 2 and -2.5 gives -3. Limiting
            // comes before the cast, so a huge number cannot overflow it.
            const double v = (*x - lo <= lo + 1 - *x) ? lo : lo + 1;
            return {int32_t(std::clamp<double>(v, d->minimum, d->maximum)), true};
        }
    }

    // The entries are tried in turn. An equal number or text ends the search; otherwise best holds
    // the nearest candidate so far. The strict comparison keeps the lower index on a tie: "21"
    // between "20" and "22" selects "20".
    int32_t best = -1;
    double bestDistance = std::numeric_limits<double>::infinity();
    int32_t i = lowest;
    for (; i <= highest; ++i) {
        if (const std::optional<double> e = number(i)) {
            if (x) {
                // Compared as numbers, not as text, so "1000" finds "1.00k".
                if (*e == *x) return result(i, true);
                if (std::fabs(*e - *x) < bestDistance) {
                    best = i;
                    bestDistance = std::fabs(*e - *x);
                }
            }
            continue;
        }
        const std::u16string wide = Upper(Widen(entry(i)));
        if (wide == upper) return result(i, true);
        if (wide == u"\u221E" && (upper == u"INFINITY" || upper == u"INF")) return result(i, true);
        if (wide == u"-\u221E" && (upper == u"-INFINITY" || upper == u"-INF"))
            return result(i, true);
        if (!x) continue;
        // Take "-80" against the level texts: at index 0 the next entry, -74, is 6 away, so "-INF"
        // becomes best, and index 1, also 6 away, no longer replaces it.
        double next = 0, previous = 0;
        const bool hasNext = i < highest && numberAt(i + 1, next);
        const bool hasPrevious = i > lowest && numberAt(i - 1, previous);
        if (hasNext && next > *x && std::fabs(next - *x) < bestDistance) {
            best = i;  // a number below the first numeric entry selects a leading "-INF"
            bestDistance = std::fabs(next - *x);
        } else if (i == highest && hasPrevious && previous < *x) {
            // With "INF" last and "500" before it, "1000" ends here although "500" was the nearest
            // number.
            return result(i, true);  // a number above the last one selects a trailing "INF"
        } else if (i > lowest && !hasPrevious) {
            // With no number in the previous entry either, the search stops and keeps what best
            // holds.
            break;
        }
    }
    if (best >= 0) return result(best, true);
    // Nothing fitted: the index where the search stopped, at most highest, is returned with ok set
    // to false.
    return result(std::min(i, highest), false);
}

std::optional<int32_t> LevelHundredthsDb(int32_t v) {
    if (v < 1 || v > 127) return std::nullopt;
    // The steps get finer towards the top: 2 dB up to -50.00 at 13, 1 dB up to -20.00 at 43, 0.5
    // dB up to -10.00 at 63, then 0.25 dB up to 6.00 at 127. Each later part starts one of its own
    // steps above the end of the one before.
    if (v <= 13) return -7400 + (v - 1) * 200;
    if (v <= 43) return -4900 + (v - 14) * 100;
    if (v <= 63) return -1950 + (v - 44) * 50;
    return -975 + (v - 64) * 25;
}

}  // namespace xh::quorvel
