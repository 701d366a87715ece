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

namespace edit_gestures {

// Drives an editor session (the test host's, or anything with its mouse, wheel, key and idle
// calls) with a fixed-seed run of mixed actions over a width x height editor: hovering,
// clicks, drags, wheel turns, typed digits with Return or Escape, and pauses around the 2 s
// gesture timeout. The same seed gives the same run.
template <class Session>
void MixedActions(Session& session, int width, int height, unsigned seed, int count) {
    unsigned state = seed ? seed : 1;
    auto next = [&](unsigned range) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return int(state % range);
    };
    static const char kTyped[] = "0123456789.-\r\x1b";
    double x = 0, y = 0;
    for (int i = 0; i < count; ++i) {
        const int action = next(10);
        if (action != 3 && action != 9) {
            x = next(unsigned(width));
            y = next(unsigned(height));
        }
        switch (action) {
            case 0: session.mouseMove(x, y, 0); break;
            case 1: session.mouseDown(x, y, 0x2); session.mouseUp(x, y, 0x2); break;
            case 2: {  // a drag, sometimes with shift for fine steps
                const unsigned buttons = next(4) == 0 ? 0x12 : 0x2;
                session.mouseDown(x, y, buttons);
                const int steps = 1 + next(6);
                for (int s = 0; s < steps; ++s) session.mouseMove(x + next(41) - 20, y + next(41) - 20, buttons);
                if (next(5) != 0) session.mouseUp(x, y, buttons);
                break;
            }
            case 3: session.wheel(x, y, float(next(11)) - 5.f); break;
            case 4: session.mouseMove(x, y, 0); session.wheel(x, y, next(2) ? 1.f : -1.f); break;
            case 5: {  // a value typed into whatever has the input
                session.mouseDown(x, y, 0x2);
                session.mouseUp(x, y, 0x2);
                const int keys = 1 + next(5);
                for (int k = 0; k < keys; ++k) {
                    const char c = kTyped[next(sizeof kTyped - 1)];
                    session.keyDown(char16_t(c), 0, 0);
                    session.keyUp(char16_t(c), 0, 0);
                }
                break;
            }
            case 6: session.idle(unsigned(next(40)) + 1); break;
            case 7: session.idle(1900 + unsigned(next(250))); break;
            case 8: session.mouseDown(x, y, 0x8); session.mouseUp(x, y, 0x8); break;
            default: session.idle(30); break;
        }
    }
    session.mouseUp(x, y, 0x2);
}

}  // namespace edit_gestures
