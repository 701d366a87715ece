// Reads a recording component handler's calls ("beginEdit 5", "endEdit 5", ...) as a host
// keeps gestures: per parameter, a beginEdit opens it, an endEdit closes it, and neither may
// come twice in a row.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace edit_gestures {

// "" when every beginEdit has exactly one endEdit of its parameter and nothing is left open;
// otherwise the first fault.
inline std::string Unbalanced(const std::vector<std::string>& calls) {
    std::map<std::string, bool> open;
    for (size_t i = 0; i < calls.size(); ++i) {
        const std::string& call = calls[i];
        const bool begin = call.rfind("beginEdit ", 0) == 0;
        const bool end = call.rfind("endEdit ", 0) == 0;
        if (!begin && !end) continue;
        const std::string id = call.substr(call.find(' ') + 1);
        if (begin && open[id]) return "second beginEdit " + id + " at call " + std::to_string(i);
        if (end && !open[id]) return "endEdit " + id + " without beginEdit at call " + std::to_string(i);
        open[id] = begin;
    }
    for (const auto& [id, isOpen] : open)
        if (isOpen) return "beginEdit " + id + " never ended";
    return "";
}

inline int Count(const std::vector<std::string>& calls, const std::string& call) {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
}

}  // namespace edit_gestures
