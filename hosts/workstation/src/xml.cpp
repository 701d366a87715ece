/*
 * Parses XML text into a tree of XmlNode by recursive descent, reading a subset of the language:
 * elements, attributes, text, CDATA and the predefined and numeric entities. ParseXml makes one
 * Parser per call, whose single position at_ only moves forward as the methods consume markup.
 * Comments and processing instructions are skipped, and a document type declaration is refused
 * because '!' cannot start a name. The first failure is kept with its byte offset and unwinds
 * through every level, so a caller gets a whole tree or none.
 */
#include "wshost/xml.h"

#include <charconv>

namespace xh::wshost {

// Null means absent, which differs from a pointer to an empty value. The pointer leads into this
// node and does not survive a change to its attributes.
const std::string* XmlNode::Attribute(std::string_view key) const {
    for (const auto& [k, v] : attributes)
        if (k == key) return &v;
    return nullptr;
}

// Looks at direct children only and gives the first of several with the same name.
const XmlNode* XmlNode::Child(std::string_view childName) const {
    for (const XmlNode& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

namespace {

// Bytes from 0x80 up are let through so that UTF-8 names work without decoding; the cast is needed
// because char may be signed. The same set applies to the first character, so a name may start
// with a digit.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// The lead byte tells the length and each following byte carries 6 bits. For U+00E9, 0xE9 >> 6 is
// 3, giving C3, and the low six bits 0x29 give A9. The caller has already refused surrogates and
// values above 0x10FFFF.
void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

class Parser {
public:
    explicit Parser(std::string_view s) : s_(s) {}

    std::optional<XmlNode> Document(std::string* error) {
        // A UTF-8 byte order mark is stepped over but still counts in the reported offsets.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
        std::optional<XmlNode> root;
        // The steps run left to right and stop at the first failure; the last test refuses
        // anything after the root but space, comments and processing instructions. When no step
        // recorded an error, as with empty input, the message becomes "unexpected text at 0".
        if (Misc() && At("<") && (root = Element(0)) && Misc() && at_ == s_.size()) return root;
        if (error) *error = error_.empty() ? "unexpected text at " + std::to_string(at_) : error_;
        return std::nullopt;
    }

private:
    // substr throws if at_ lies past the end, so every step must keep at_ at most s_.size(). At
    // the very end the piece is empty and no marker matches.
    bool At(std::string_view t) const { return s_.substr(at_, t.size()) == t; }
    bool Fail(std::string why) {
        // Only the first failure is kept, since it lies closest to the cause.
        if (error_.empty()) error_ = why + " at " + std::to_string(at_);
        return false;
    }
    void Space() {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n'))
            ++at_;
    }
    // Skips text up to and past `end`.
    bool Skip(std::string_view end) {
        const size_t found = s_.find(end, at_);
        if (found == std::string_view::npos) return Fail("unterminated markup");
        at_ = found + end.size();
        return true;
    }
    // Space, comments and processing instructions between elements.
    bool Misc() {
        for (;;) {
            Space();
            if (At("<!--")) {
                if (!Skip("-->")) return false;
            } else if (At("<?")) {
                if (!Skip("?>")) return false;
            } else {
                return true;
            }
        }
    }
    bool Name(std::string& out) {
        const size_t start = at_;
        while (at_ < s_.size() && IsNameChar(s_[at_])) ++at_;
        if (at_ == start) return Fail("name expected");
        out.assign(s_.substr(start, at_ - start));
        return true;
    }
    // Starts on the '&' and leaves at_ after the ';'. The ';' must come within 12 bytes, which is
    // room enough for "&#x10FFFF;". For "&#x41;" the digits are "41", read in base 16 as 65, so
    // 'A' is appended.
    bool Entity(std::string& out) {
        const size_t end = s_.find(';', at_);
        if (end == std::string_view::npos || end - at_ > 12) return Fail("bad entity");
        const std::string_view e = s_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        if (e == "lt") out += '<';
        else if (e == "gt") out += '>';
        else if (e == "amp") out += '&';
        else if (e == "quot") out += '"';
        else if (e == "apos") out += '\'';
        else if (e.size() > 1 && e[0] == '#') {
            const bool hex = e[1] == 'x';
            const std::string_view digits = e.substr(hex ? 2 : 1);
            uint32_t cp = 0;
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // from_chars stops at the first character it cannot use, so the end pointer is
            // compared to refuse "12z"; a number too big for 32 bits shows up in r.ec.
            if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() ||
                cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                return Fail("bad character reference");
            AppendUtf8(out, cp);
        } else {
            return Fail("unknown entity");
        }
        return true;
    }
    std::optional<XmlNode> Element(int depth) {
        // Each nested element is one more recursive call, so this limit bounds the stack that a
        // document can use. The root has depth 0.
        if (depth >= kXmlMaxDepth) {
            Fail("nesting too deep");
            return std::nullopt;
        }
        XmlNode node;
        ++at_;  // '<'
        if (!Name(node.name)) return std::nullopt;
        for (;;) {
            // Comparing positions shows whether any space was read. The tag's end is tested first,
            // so "<a/>" needs none, while a second attribute that directly follows a closing quote
            // is refused.
            const size_t before = at_;
            Space();
            if (At("/>")) {
                at_ += 2;
                return node;
            }
            if (At(">")) {
                ++at_;
                break;
            }
            if (at_ == before) {
                Fail("space expected");
                return std::nullopt;
            }
            std::string key, value;
            if (!Name(key)) return std::nullopt;
            Space();
            if (!At("=")) {
                Fail("'=' expected");
                return std::nullopt;
            }
            ++at_;
            Space();
            if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) {
                Fail("quote expected");
                return std::nullopt;
            }
            // The value ends at the same kind of quote, so the other kind may stand inside it.
            const char quote = s_[at_++];
            while (at_ < s_.size() && s_[at_] != quote) {
                if (s_[at_] == '<') {
                    Fail("'<' in attribute");
                    return std::nullopt;
                }
                if (s_[at_] == '&') {
                    if (!Entity(value)) return std::nullopt;
                } else {
                    value += s_[at_++];
                }
            }
            if (at_ >= s_.size()) {
                Fail("unterminated attribute");
                return std::nullopt;
            }
            ++at_;
            if (node.Attribute(key)) {
                Fail("repeated attribute");
                return std::nullopt;
            }
            node.attributes.emplace_back(std::move(key), std::move(value));
        }
        // Content.
        for (;;) {
            if (at_ >= s_.size()) {
                Fail("unterminated element " + node.name);
                return std::nullopt;
            }
            if (At("</")) {
                at_ += 2;
                std::string end;
                if (!Name(end)) return std::nullopt;
                Space();
                // Space is allowed after the name, as in "</a >", but the name must match the
                // start tag byte for byte.
                if (end != node.name || !At(">")) {
                    Fail("mismatched end tag " + end);
                    return std::nullopt;
                }
                ++at_;
                return node;
            }
            // The longer markers are tested before the plain "<", which would match all of them
            // and try to read an element.
            if (At("<!--")) {
                if (!Skip("-->")) return std::nullopt;
            } else if (At("<![CDATA[")) {
                at_ += 9;
                const size_t end = s_.find("]]>", at_);
                if (end == std::string_view::npos) {
                    Fail("unterminated CDATA");
                    return std::nullopt;
                }
                // CDATA is taken as it stands: '&' and '<' have no meaning in it.
                node.text.append(s_.substr(at_, end - at_));
                at_ = end + 3;
            } else if (At("<?")) {
                if (!Skip("?>")) return std::nullopt;
            } else if (At("<")) {
                auto child = Element(depth + 1);
                if (!child) return std::nullopt;
                node.children.push_back(std::move(*child));
            } else if (s_[at_] == '&') {
                if (!Entity(node.text)) return std::nullopt;
            } else {
                // Space is kept, and the text around children is joined: "<a>x<b/>y</a>" gives
                // "xy" for a, without a trace of where b stood.
                node.text += s_[at_++];
            }
        }
    }

    std::string_view s_;
    size_t at_ = 0;
    std::string error_;
};

}  // namespace

std::optional<XmlNode> ParseXml(std::string_view text, std::string* error) {
    return Parser(text).Document(error);
}

}  // namespace xh::wshost
