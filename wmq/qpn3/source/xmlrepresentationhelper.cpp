/*
 * Builds the document line by line and hands each line to the stream at once, so nothing is held
 * back between calls. The constructor writes the head and the destructor the tail, which means the
 * text is complete only once the object is gone. In between, the methods that write tags first ask
 * moveTo for the new nesting level and write only if it agrees. The one-layer and parameter
 * variants are combinations of the basic steps, with layerOf choosing how a parameter shows. Text
 * from fixed-size fields is bounded first and escaped when it is put into a line.
 */
#include "xmlrepresentationhelper.h"

#include <cstdlib>
#include <cstring>

#include "base/source/fstring.h"
#include "xhplat/text.h"

namespace Kestrafin::Qpn {

namespace {

// Appended by writeLine alone; callers pass their lines without it.
constexpr const char8* kLineEnd = "\r\n";
// Indexed by LayerType, so the order must follow the enum. A new enum value without a text here
// would leave a null pointer, which layerTypeText would hand on to a std::string.
constexpr const char8* kLayerTypes[kLayerTypeCount] = {"knob", "pressedKnob", "switchKnob", "switch",
                                                       "LED",  "link",        "display",    "fader"};
constexpr int32 kShortTitle = 8;
constexpr int32 kShortestTitle = 4;

// A fixed 8-bit field: up to its terminator or its size, without a UTF-8 sequence that the
// field's end cut short.
std::string fieldText(const char8* field, size_t size) {
    size_t n = 0;
    while (n < size && field[n]) ++n;
    // Steps back over continuation bytes (10xxxxxx), so that start - 1 is the lead byte of the
    // last sequence, or a plain ASCII byte.
    size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(field[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
        const auto lead = static_cast<unsigned char>(field[start - 1]);
        // The lead byte tells the length of its sequence. For a three-byte character cut after
        // two, need is 3 and n - (start - 1) is 2, so both bytes are dropped. A complete sequence
        // leaves n alone.
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (need > 1 && n - (start - 1) < need) n = start - 1;
    }
    return std::string(field, n);
}

// The size bound matters for a field filled to its end, which has no terminator.
std::u16string fixedText16(const TChar* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n]) ++n;
    return std::u16string(text, n);
}

// Cuts to count characters; a surrogate pair counts as one and is never split.
std::u16string cutCharacters(const std::u16string& text, int32 count) {
    size_t at = 0;
    for (int32 i = 0; i < count && at < text.size(); ++i) {
        const char16 c = text[at];
        // A high surrogate takes the following unit with it. Five surrogate pairs cut to 4 end at
        // unit 8 of 10. The bound keeps a high surrogate in last place from stepping past the end.
        at += (c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size()) ? 2 : 1;
    }
    return text.substr(0, at);
}

// Skips a low surrogate only when a high one stands before it, so a pair counts once and a lone
// surrogate still counts as one.
int32 characterCount(const std::u16string& text) {
    int32 count = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] >= 0xDC00 && text[i] <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF))
            ++count;
    return count;
}

// The leading blank lets callers append attributes straight after the tag name or one another.
// Only the value is escaped; name must already be valid XML.
std::string attribute(const char8* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + XmlRepresentationHelper::escape(value) + "\"";
}

}  // namespace

const char8* XmlRepresentationHelper::layerTypeText(int32 type) {
    return type >= 0 && type < kLayerTypeCount ? kLayerTypes[type] : "";
}

// Working byte by byte is fine for UTF-8, because the bytes of a multi-byte character are all 0x80
// or above and cannot match these five. The single pass also keeps the & of an inserted entity
// from being escaped again.
std::string XmlRepresentationHelper::escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

XmlRepresentationHelper::XmlRepresentationHelper(const RepresentationInfo& info, const char8* companyName,
                                                 const char8* pluginName, const TUID pluginUID, IBStream* stream)
    : stream(stream) {
    // The destructor still writes, so the stream must outlive the caller's own reference. With a
    // null stream the levels still move but no text is written.
    if (stream) stream->addRef();

    writeLine("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    writeLine(std::string("<!DOCTYPE qpnXML PUBLIC \"-//Kestrafin//DTD QPN Remote 1.1//EN\" \"") +
              kXmlRepresentationSystemId + "\">");
    writeLine("<qpnXML version=\"1.0\">");
    // 32 hex digits and the terminator.
    char8 classId[33] = {};
    FUID::fromTUID(pluginUID).toString(classId);
    // Null names become empty attributes, since a std::string must not be built from a null
    // pointer.
    writeLine(std::string("<plugin") + attribute("classID", classId) + attribute("name", pluginName ? pluginName : "") +
              attribute("vendor", companyName ? companyName : "") + "/>");

    std::string line = "\t<representation";
    line += attribute("name", fieldText(info.name, sizeof info.name));
    line += attribute("vendor", fieldText(info.vendor, sizeof info.vendor));
    line += attribute("version", fieldText(info.version, sizeof info.version));
    const std::string host = fieldText(info.host, sizeof info.host);
    if (!host.empty()) line += attribute("host", host);
    writeLine(line + ">");
    state = kInRepresentation;
}

// Each End call lowers the state by one, so the next condition then holds: a layer left open runs
// through all three. The title levels need no case, because WriteTitleDisplay enters and leaves
// them within one call.
XmlRepresentationHelper::~XmlRepresentationHelper() {
    if (state == kInLayer) EndLayer();
    if (state == kInCell) EndCell();
    if (state == kInPage) EndPage();
    writeLine("\t</representation>");
    writeLine("</qpnXML>");
    // Comes last, as the lines above still use the stream.
    if (stream) stream->release();
}

// Changes the state only when it agrees. From a cell (2) a layer (3) or the page (1) is accepted,
// while the title display (4) or the cell itself is refused. Callers must ask before writing, so
// that a refusal leaves the document untouched.
bool XmlRepresentationHelper::moveTo(int32 target) {
    if (std::abs(target - state) != 1) return false;
    state = target;
    return true;
}

void XmlRepresentationHelper::writeLine(const std::string& text) {
    if (!stream) return;
    const std::string line = text + kLineEnd;
    // The stream's result is not looked at, so a failed write does not show in what the Start and
    // End methods return.
    stream->write(const_cast<char*>(line.data()), int32(line.size()), nullptr);
}

bool XmlRepresentationHelper::StartPage(const char8* name, int32 unitID) {
    if (!moveTo(kInPage)) return false;
    std::string line = "<page" + attribute("name", name ? name : "");
    if (unitID != -1) line += " unitID=\"" + xhplat::FormatInt(unitID) + "\"";
    writeLine(line + ">");
    return true;
}

bool XmlRepresentationHelper::EndPage() {
    if (!moveTo(kInRepresentation)) return false;
    writeLine("</page>");
    return true;
}

bool XmlRepresentationHelper::StartCell() {
    if (!moveTo(kInCell)) return false;
    writeLine("<cell>");
    return true;
}

bool XmlRepresentationHelper::EndCell() {
    if (!moveTo(kInPage)) return false;
    writeLine("</cell>");
    return true;
}

bool XmlRepresentationHelper::StartEndCell() {
    if (!moveTo(kInCell)) return false;
    writeLine("<cell/>");
    // The empty tag is already closed, so the level goes straight back to the page; otherwise the
    // next StartCell would be refused as 2 to 2.
    moveTo(kInPage);
    return true;
}

bool XmlRepresentationHelper::StartLayer(int32 type, int32 id, const char8* function, const char8* style,
                                         bool ended) {
    if (!moveTo(kInLayer)) return false;
    std::string line = std::string("<layer") + attribute("type", layerTypeText(type)) + " parameterID=\"" +
                       xhplat::FormatInt(id) + "\"";
    if (function) line += attribute("function", function);
    if (style) {
        // The attribute that carries the style is named after the layer type, with "style" for all
        // but the switch and the LED.
        const char8* styleName = type == kLayerSwitch ? "switchStyle" : type == kLayerLED ? "ledStyle" : "style";
        line += attribute(styleName, style);
    }
    if (ended) {
        writeLine(line + "/>");
        // A self-closed layer returns to the cell, so another layer can follow without an
        // EndLayer.
        moveTo(kInCell);
    } else {
        writeLine(line + ">");
    }
    return true;
}

bool XmlRepresentationHelper::EndLayer() {
    if (!moveTo(kInCell)) return false;
    writeLine("</layer>");
    return true;
}

bool XmlRepresentationHelper::WriteTitleDisplay(ParameterInfo& info) {
    const std::u16string title = fixedText16(info.title, kString128Size);
    // Checked before any move, so an untitled parameter leaves the state and the text as they
    // were.
    if (title.empty()) return false;
    if (!moveTo(kInTitleDisplay)) return false;
    writeLine("<titleDisplay>");
    if (!moveTo(kInName)) {
        writeLine("</titleDisplay>");
        return false;
    }
    auto writeName = [this](const std::u16string& text) {
        writeLine("<name>" + escape(xhplat::Utf16ToUtf8(text)) + "</name>");
    };
    writeName(title);

    // Tracks the last name written, from which the 4-character form is cut. "Frequency" with short
    // title "Freq 1" gives "Freq1" and then "Freq"; without a short title the cut is made from
    // "Frequency" itself.
    std::u16string previous = title;
    if (characterCount(title) > kShortTitle) {
        String shortTitle(fixedText16(info.shortTitle, kString128Size).c_str());
        if (!shortTitle.isEmpty()) {
            // Blanks go before the cut, so they do not use up any of the 8 characters.
            shortTitle.removeChars(String::kSpace);
            previous = cutCharacters(shortTitle.text16(), kShortTitle);
            writeName(previous);
        }
    }
    if (characterCount(previous) > kShortestTitle) writeName(cutCharacters(previous, kShortestTitle));

    // The levels are left one at a time, name to title display to layer, since moveTo refuses a
    // jump of two.
    if (!moveTo(kInTitleDisplay)) return false;
    writeLine("</titleDisplay>");
    return moveTo(kInLayer);
}

// Read-only is tested first, so a read-only parameter with one step is still an LED. Style stays
// null except for the switch.
void XmlRepresentationHelper::layerOf(const ParameterInfo& info, int32& type, const char8*& style) {
    style = nullptr;
    if (info.flags & ParameterInfo::kIsReadOnly) {
        type = kLayerLED;
    } else if (info.stepCount == 1) {
        type = kLayerSwitch;
        style = "pushIncLooped";
    } else {
        type = kLayerKnob;
    }
}

bool XmlRepresentationHelper::StartEndCellOneLayer(int32 type, int32 id, const char8* function,
                                                   const char8* style) {
    // The only step that needs checking: once the cell is open, the layer and the way back are
    // single-level moves and cannot be refused.
    if (!StartCell()) return false;
    StartLayer(type, id, function, style, true);
    EndCell();
    return true;
}

bool XmlRepresentationHelper::StartEndCellOneLayer(ParameterInfo& info, const char8* function) {
    int32 type = kLayerKnob;
    const char8* style = nullptr;
    layerOf(info, type, style);
    return StartEndCellOneLayer(type, int32(info.id), function, style);
}

bool XmlRepresentationHelper::StartEndCellOneLayerWithParamName(ParameterInfo& info, const char8* function) {
    if (!StartCell()) return false;
    int32 type = kLayerKnob;
    const char8* style = nullptr;
    layerOf(info, type, style);
    StartLayer(type, int32(info.id), function, style, false);
    // The result is ignored on purpose of the flow: a parameter without a title still gets its
    // layer, just with no title block, and the method returns true.
    WriteTitleDisplay(info);
    EndLayer();
    EndCell();
    return true;
}

bool XmlRepresentationHelper::StartEndLayer(int32 type, int32 id, const char8* function, const char8* style) {
    return StartLayer(type, id, function, style, true);
}

bool XmlRepresentationHelper::StartEndLayer(ParameterInfo& info, const char8* function) {
    return StartLayer(info, function, true);
}

// The parameter form only picks type and style; the level check and the writing happen in the
// overload it calls.
bool XmlRepresentationHelper::StartLayer(ParameterInfo& info, const char8* function, bool ended) {
    int32 type = kLayerKnob;
    const char8* style = nullptr;
    layerOf(info, type, style);
    return StartLayer(type, int32(info.id), function, style, ended);
}

}  // namespace Kestrafin::Qpn
