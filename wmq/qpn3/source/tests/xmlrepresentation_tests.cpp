// The XML representation writer: document text, state rule, closing, titles, escaping.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "qpn3host/memorystream.h"
#include "xmlrepresentationhelper.h"

using namespace Kestrafin;
using namespace Kestrafin::Qpn;

namespace {

// Holds what the constructor writes before the representation tag when make() runs with its
// default names. The representation line is left out because it depends on the info each test
// passes.
const char* const kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<!DOCTYPE qpnXML PUBLIC \"-//Kestrafin//DTD QPN Remote 1.1//EN\" "
    "\"http://www.teskar.example/dtd/qpnremote-1.1.dtd\">\r\n"
    "<qpnXML version=\"1.0\">\r\n"
    "<plugin classID=\"0102030405060708090A0B0C0D0E0F10\" name=\"Probe\" vendor=\"Teskar\"/>\r\n";
// The two lines the destructor writes whatever level is open. Only the representation tags are
// indented, by a single tab.
const char* const kTail = "\t</representation>\r\n</qpnXML>\r\n";

// Value initialisation zeroes the fields first. An empty host must lead to no host attribute at
// all, not to an empty one.
RepresentationInfo makeInfo(const char* host = "") {
    RepresentationInfo info{};
    std::strcpy(info.vendor, "Acme");
    std::strcpy(info.name, "Generic");
    std::strcpy(info.version, "1.0");
    std::strcpy(info.host, host);
    return info;
}

// The zeroed struct supplies the terminators, since the copies write only the characters. Title
// and short title must therefore stay shorter than their fields. With the defaults the parameter
// shows as a knob; steps = 1 makes it a switch, and the read-only flag makes it an LED.
ParameterInfo param(ParamID id, const char16_t* title, const char16_t* shortTitle = u"", int32 steps = 0,
                    int32 flags = ParameterInfo::kCanAutomate) {
    ParameterInfo p{};
    p.id = id;
    std::u16string t(title), s(shortTitle);
    std::copy(t.begin(), t.end(), p.title);
    std::copy(s.begin(), s.end(), p.shortTitle);
    p.stepCount = steps;
    p.flags = flags;
    return p;
}

// The fixture owns one stream reference and the helper adds its own, so text() can still be read
// after xml.reset(). A helper local to a test is destroyed at the end of the body, before TearDown
// gives up the fixture's reference.
class Xml : public ::testing::Test {
protected:
    void TearDown() override { stream->release(); }
    std::unique_ptr<XmlRepresentationHelper> make(const RepresentationInfo& info, const char* company = "Teskar",
                                                  const char* name = "Probe") {
        // The four words print in order as 32 hex digits, which is the classID in kHead.
        const FUID cid(0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10);
        return std::make_unique<XmlRepresentationHelper>(info, company, name, cid.toTUID(), stream);
    }
    std::string text() const { return std::string(stream->bytes().begin(), stream->bytes().end()); }
    qpn3host::MemoryStream* stream = new qpn3host::MemoryStream;
};

// Covers each parameter kind: a plain one becomes a knob, one with a single step a switch with the
// pushIncLooped style, and a read-only one an LED. "Mute" has exactly 4 characters, so it yields
// one name and no shorter form.
TEST_F(Xml, WholeDocument) {
    auto xml = make(makeInfo("Orvane"));
    ParameterInfo gain = param(3, u"Gain");
    ParameterInfo mute = param(4, u"Mute", u"", 1);
    ParameterInfo meter = param(5, u"Level", u"", 0, ParameterInfo::kIsReadOnly);
    EXPECT_TRUE(xml->StartPage("Main Page"));
    EXPECT_TRUE(xml->StartEndCellOneLayer(gain, "gain"));
    EXPECT_TRUE(xml->StartEndCellOneLayerWithParamName(mute));
    EXPECT_TRUE(xml->StartEndCell());
    EXPECT_TRUE(xml->EndPage());
    EXPECT_TRUE(xml->StartPage("Meters", 7));
    EXPECT_TRUE(xml->StartCell());
    EXPECT_TRUE(xml->StartEndLayer(meter));
    EXPECT_TRUE(xml->StartEndLayer(kLayerFader, 9, nullptr, "thin"));
    // The Meters page and its cell are still open here. Their closing tags in the expected text,
    // like the tail, come from the destructor, so the comparison has to wait for it.
    xml.reset();
    EXPECT_EQ(text(), std::string(kHead) +
                          "\t<representation name=\"Generic\" vendor=\"Acme\" version=\"1.0\" host=\"Orvane\">\r\n"
                          "<page name=\"Main Page\">\r\n"
                          "<cell>\r\n"
                          "<layer type=\"knob\" parameterID=\"3\" function=\"gain\"/>\r\n"
                          "</cell>\r\n"
                          "<cell>\r\n"
                          "<layer type=\"switch\" parameterID=\"4\" switchStyle=\"pushIncLooped\">\r\n"
                          "<titleDisplay>\r\n"
                          "<name>Mute</name>\r\n"
                          "</titleDisplay>\r\n"
                          "</layer>\r\n"
                          "</cell>\r\n"
                          "<cell/>\r\n"
                          "</page>\r\n"
                          "<page name=\"Meters\" unitID=\"7\">\r\n"
                          "<cell>\r\n"
                          "<layer type=\"LED\" parameterID=\"5\"/>\r\n"
                          "<layer type=\"fader\" parameterID=\"9\" style=\"thin\"/>\r\n"
                          "</cell>\r\n"
                          "</page>\r\n" +
                          kTail);
}

// Each refused call must leave both the byte count and the state as they were. From the
// representation level (0) a cell is two levels away and a layer three. StartEndCellOneLayer
// already fails at its StartCell and so never reaches the layer.
TEST_F(Xml, StepsThatSkipALevelWriteNothing) {
    auto xml = make(makeInfo());
    const size_t head = stream->bytes().size();
    EXPECT_FALSE(xml->EndPage());  // 0 to 0
    EXPECT_FALSE(xml->StartCell());  // 0 to 2
    EXPECT_FALSE(xml->StartLayer(kLayerKnob, 1));
    EXPECT_FALSE(xml->StartEndCellOneLayer(kLayerKnob, 1));
    EXPECT_EQ(stream->bytes().size(), head);
    EXPECT_EQ(xml->getState(), XmlRepresentationHelper::kInRepresentation);
    EXPECT_TRUE(xml->StartPage("P"));
    EXPECT_FALSE(xml->StartPage("Q"));  // 1 to 1
    EXPECT_EQ(xml->getState(), XmlRepresentationHelper::kInPage);
}

// Starts at level 3, so the destructor goes 3, 2, 1, 0 and writes one closing tag for each step
// before the tail.
TEST_F(Xml, DestructionClosesEveryLevelInOrder) {
    auto xml = make(makeInfo());
    xml->StartPage("P");
    xml->StartCell();
    xml->StartLayer(kLayerSwitch, 2, nullptr, "push");
    xml.reset();
    const std::string all = text();
    const std::string end = "<layer type=\"switch\" parameterID=\"2\" switchStyle=\"push\">\r\n</layer>\r\n</cell>\r\n"
                            "</page>\r\n" + std::string(kTail);
    // Without this check a text shorter than the expected end would make the unsigned subtraction
    // below wrap, and substr would throw instead of the test failing cleanly.
    ASSERT_GE(all.size(), end.size());
    EXPECT_EQ(all.substr(all.size() - end.size()), end);
}

TEST_F(Xml, TitleDisplayNames) {
    struct Case {
        const char16_t* title;
        const char16_t* shortTitle;
        std::vector<std::string> names;
    };
    // Lengths are counted in characters, not UTF-16 units or bytes. "Ü 12345 678" loses its blanks
    // to become 9 characters, is cut to "Ü1234567" and then to "Ü123". The five emoji are 10 units
    // but 5 characters, so the short form keeps four of them; cutting by units would keep two. The
    // names listed are the escaped output.
    const Case cases[] = {
        // Longer than 8: the short title without blanks, cut to 8, then its first 4.
        {u"Frequency", u"Freq 1", {"Frequency", "Freq1", "Freq"}},
        // No short title: the title's first 4.
        {u"Frequency", u"", {"Frequency", "Freq"}},
        // A short title of 4 or fewer is not cut again.
        {u"Frequency", u"Fr q", {"Frequency", "Frq"}},
        // 8 or fewer: the title and, when longer than 4, its first 4.
        {u"Release", u"Rel", {"Release", "Rele"}},
        {u"Gain", u"G", {"Gain"}},
        // Cut by characters: an "ß" or a surrogate pair is never split.
        {u"Gr\u00F6\u00DFenwahn", u"\u00DC 12345 678", {"Gr\xC3\xB6\xC3\x9F" "enwahn", "\xC3\x9C" "1234567", "\xC3\x9C" "123"}},
        {u"\U0001F3B8\U0001F3B8\U0001F3B8\U0001F3B8\U0001F3B8", u"",
         {"\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8",
          "\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8\xF0\x9F\x8E\xB8"}},
        // Texts are escaped.
        {u"A<B", u"", {"A&lt;B"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh stream. The helper of the previous round is already gone by now,
        // and TearDown releases the stream of the last round.
        stream->release();
        stream = new qpn3host::MemoryStream;
        auto xml = make(makeInfo());
        xml->StartPage("P");
        xml->StartCell();
        xml->StartLayer(kLayerKnob, 1);
        // Marks the end of the opening layer tag, so the comparison starts at the title block.
        const size_t from = stream->bytes().size();
        ParameterInfo info = param(1, c.title, c.shortTitle);
        EXPECT_TRUE(xml->WriteTitleDisplay(info));
        // The call passes through both title levels and has to come back to the layer, or a later
        // EndLayer would be refused.
        EXPECT_EQ(xml->getState(), XmlRepresentationHelper::kInLayer);
        std::string expected = "<titleDisplay>\r\n";
        for (const std::string& n : c.names) expected += "<name>" + n + "</name>\r\n";
        expected += "</titleDisplay>\r\n";
        EXPECT_EQ(text().substr(from, std::string::npos).substr(0, expected.size()), expected);
    }
}

// Two separate refusals: a titled parameter at the cell level, where the title display is two
// levels away (2 to 4), and an untitled one at the right level, which is turned down before the
// state moves or a byte is written.
TEST_F(Xml, EmptyTitleOrWrongLevelIsRefused) {
    auto xml = make(makeInfo());
    ParameterInfo untitled = param(1, u"");
    ParameterInfo titled = param(1, u"Gain");
    xml->StartPage("P");
    xml->StartCell();
    const size_t from = stream->bytes().size();
    EXPECT_FALSE(xml->WriteTitleDisplay(titled));  // inside a cell, not a layer
    xml->StartLayer(kLayerKnob, 1);
    const size_t layer = stream->bytes().size();
    EXPECT_FALSE(xml->WriteTitleDisplay(untitled));
    EXPECT_EQ(stream->bytes().size(), layer);
    EXPECT_GT(layer, from);
}

TEST_F(Xml, OutsideTextsAreEscapedAndCutWhole) {
    RepresentationInfo info = makeInfo();
    // A name whose field ends after the first byte of "é" (C3 A9): the half is dropped.
    std::memset(info.name, 'n', sizeof info.name);
    // The field text is 63 bytes long and ends in a lead byte that needs 2 bytes but has 1. It is
    // cut back to 62, hence the 62 letters expected below.
    info.name[62] = char(0xC3);
    info.name[63] = 0;  // the field ends after the lead byte
    std::strcpy(info.vendor, "A&B<C>\"'");
    auto xml = make(info, "A&B<C>", "P\"Q");
    const std::string all = text();
    // make() takes the company before the plug-in name, while the tag writes the name first.
    EXPECT_NE(all.find("name=\"P&quot;Q\" vendor=\"A&amp;B&lt;C&gt;\"/>"), std::string::npos);
    EXPECT_NE(all.find("<representation name=\"" + std::string(62, 'n') + "\" vendor=\"A&amp;B&lt;C&gt;&quot;&apos;\" "
                       "version=\"1.0\">\r\n"),
              std::string::npos);
}

// With no zero byte in the field, only its size stops the scan. All 64 characters must appear and
// nothing from the memory behind them.
TEST_F(Xml, FullFieldWithoutTerminator) {
    RepresentationInfo info = makeInfo();
    std::memset(info.host, 'h', sizeof info.host);
    auto xml = make(info);
    EXPECT_NE(text().find("host=\"" + std::string(64, 'h') + "\">"), std::string::npos);
}

}  // namespace
