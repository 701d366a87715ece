// A small XML reader for the host's own resources (translation tables, view descriptions):
// elements, attributes, text, comments, the declaration and the five predefined entities plus
// numeric references. Anything else, and every malformed document, is refused whole.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace xh::wshost {

struct XmlNode {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<XmlNode> children;
    std::string text;  // the element's own text (UTF-8), pieces joined

    const std::string* Attribute(std::string_view key) const;
    const XmlNode* Child(std::string_view childName) const;
};

inline constexpr int kXmlMaxDepth = 64;

// The root element; nullopt with a reason in *error for a malformed document.
std::optional<XmlNode> ParseXml(std::string_view text, std::string* error = nullptr);

}  // namespace xh::wshost
