/*
 * Carries the option values of a device between its message stream and the page controls.
 * TakeOptionQueries yields the questions to send, AppendPortBytes rebuilds replies from the
 * incoming bytes and stores their values, and ShowOptionValues moves those into the page.
 * UpdateDependentControls then enables controls by their parent, and BuildSetMessages turns the
 * page's state back into messages. All of them share an OptionState and take no lock themselves,
 * so callers must keep the receiving thread and the page code apart.
 */
#include "panel/option_messages.h"

#include <stdexcept>

namespace xhcp::panel {

// Looks up without inserting: an unknown id yields one shared default state, so reading never adds
// a control to the page.
const ControlState& PageModel::at(int32_t id) const {
    static const ControlState kNone{};
    auto it = controls_.find(id);
    return it == controls_.end() ? kNone : it->second;
}

namespace {

constexpr MessageImage Image(std::initializer_list<uint8_t> bytes) {
    MessageImage m{};
    size_t i = 0;
    for (uint8_t b : bytes) m[i++] = b;
    return m;
}

constexpr MessageImage Query(char c1, char c2) {
    return Image({0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 'B', 'I', 'N', ' ', uint8_t(c1), uint8_t(c2), 'S', 0xF7});
}
// The wildcards at offsets 2 and 5 accept whatever byte the device puts there; the option's value
// is the byte at offset 12.
constexpr MessageImage Reply(char c1, char c2) {
    return Image({0xF0, 0x7E, kAnyByte, 0x07, 0x02, kAnyByte, 'B', 'I', 'N', ' ', uint8_t(c1), uint8_t(c2), kValueByte,
                  0xF7});
}
constexpr MessageImage Set(char c1, char c2) {
    return Image({0xF0, 0x7E, 0x00, 0x07, 0x03, 0x00, 'B', 'I', 'N', ' ', uint8_t(c1), uint8_t(c2), kValueByte, 0xF7});
}

// A row's position is also its index in OptionState's values and counters, so both must follow
// this order. LM names control 1101, the AL checkbox, as its parent.
const std::array<DeviceOptionRow, kOptionRows> kTable = {{
    {"PM", 1100, -1, -1, {"", "", ""}, Query('P', 'M'), Reply('P', 'M'), Set('P', 'M')},
    {"AL", 1101, -1, -1, {"", "", ""}, Query('A', 'L'), Reply('A', 'L'), Set('A', 'L')},
    {"LM", 1200, 1201, 1101, {"Mono", "Stereo", ""}, Query('L', 'M'), Reply('L', 'M'), Set('L', 'M')},
}};

// Matches a received message of `n` bytes against a reply template. The template is never read
// past the message: a template that wants more bytes than arrived does not match.
bool Match(const MessageImage& tmpl, const uint8_t* msg, size_t n, uint8_t& value) {
    bool haveValue = false;
    for (size_t k = 0; k < kMessageImageBytes; ++k) {
        const uint8_t t = tmpl[k];
        if (t == 0xF7) return haveValue;
        if (k >= n) return false;
        if (t == kValueByte || t == kAnyByte) {
            // A wildcard must not swallow the terminator, or a message cut short before its value
            // would report 0xF7 as the value.
            if (msg[k] == 0xF7) return false;  // the message's own end
            if (t == kValueByte) {
                value = msg[k];
                haveValue = true;
            }
        } else if (t != msg[k]) {
            return false;
        }
    }
    return haveValue;
}

}  // namespace

const std::array<DeviceOptionRow, kOptionRows>& DeviceOptionTable() { return kTable; }

// Counts up to the first null or empty entry, so LM gives 2.
size_t DeviceOptionRow::EntryCount() const {
    size_t n = 0;
    while (n < entries.size() && entries[n] && entries[n][0]) ++n;
    return n;
}

size_t MessageLength(const MessageImage& image) {
    size_t i = 0;
    while (i < image.size() && image[i] != 0xF7) ++i;
    if (i == image.size()) return i;
    // The terminator counts only for images that begin with 0xF0: a query has 0xF7 at index 13 and
    // gives 14.
    return image[0] == 0xF0 ? i + 1 : i;
}

// Also frees the buffer, so AppendPortBytes ignores input until AllocateBuffer is called again.
void OptionState::Reset() {
    values.fill(kOptionUnknown);
    counters.fill(kOptionQueries);
    buffer.clear();
    buffer.shrink_to_fit();
    fill = 0;
}

void OptionState::AllocateBuffer() {
    if (buffer.empty()) buffer.assign(kReceiveBufferBytes, 0);
    fill = 0;
}

void AppendPortBytes(OptionState& s, const uint8_t* bytes, size_t length) {
    if (s.buffer.size() != kReceiveBufferBytes || !bytes) return;
    // Each input byte stores at most one, so this single check keeps every write below inside the
    // buffer. A chunk that does not fit is dropped whole.
    if (length > kReceiveBufferBytes - s.fill) return;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0xF8) continue;  // real-time bytes
        // Any other status byte starts a new message, discarding an unfinished one.
        if (b >= 0x80 && b != 0xF7) {
            s.fill = 0;
            s.buffer[s.fill++] = b;
            continue;
        }
        s.buffer[s.fill++] = b;
        if (b != 0xF7 && s.fill < kMessageImageBytes) continue;
        for (size_t r = 0; r < kOptionRows; ++r) {
            const DeviceOptionRow& row = kTable[r];
            uint8_t v = 0;
            if (!Match(row.reply, s.buffer.data(), s.fill, v)) continue;
            // A switch is the value character's lowest bit, as the device means it; a list
            // takes the character's distance from '0', and only a listed position counts.
            int32_t value = -1;
            // For LM, '1' gives position 1, while '2' is rejected because only two entries are
            // listed.
            if (row.IsCheckBox()) {
                value = v & 1;
            } else if (v >= '0' && size_t(v - '0') < row.EntryCount()) {
                value = v - '0';
            }
            if (value < 0) continue;
            s.values[r] = value;
            // An answered option is not queried again until a forced pass refills its counter.
            s.counters[r] = 0;
            break;
        }
        s.fill = 0;
    }
}

std::vector<std::vector<uint8_t>> TakeOptionQueries(OptionState& s, bool forced) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t r = 0; r < kOptionRows; ++r) {
        if (forced) s.counters[r] = kOptionQueries;
        if (s.counters[r] == 0) continue;
        const MessageImage& q = kTable[r].query;
        out.emplace_back(q.begin(), q.begin() + MessageLength(q));
        // Each unforced pass uses up one attempt, so a silent device is not asked forever.
        --s.counters[r];
    }
    return out;
}

bool ShowOptionValues(OptionState& s, PageModel& page) {
    bool changed = false;
    for (size_t r = 0; r < kOptionRows; ++r) {
        if (s.values[r] < 0) continue;
        const DeviceOptionRow& row = kTable[r];
        ControlState& c = page[row.control];
        if (row.IsCheckBox()) {
            c.visible = c.enabled = true;
            c.checked = s.values[r] == 1;
        } else {
            page[row.label].visible = true;
            c.entries.assign(row.entries.begin(), row.entries.begin() + row.EntryCount());
            c.visible = c.enabled = true;
            c.selection = s.values[r];
        }
        // The control holds the value from here on; UpdateDependentControls waits for this mark
        // before it relies on a parent's checkbox.
        s.values[r] = kOptionShown;
        changed = true;
    }
    if (changed) ++page.redraws;
    return changed;
}

void UpdateDependentControls(const OptionState& s, PageModel& page) {
    for (size_t r = 0; r < kOptionRows; ++r) {
        const DeviceOptionRow& row = kTable[r];
        if (row.parent < 0) continue;
        size_t p = 0;
        while (p < kOptionRows && kTable[p].control != row.parent) ++p;
        // Until the parent's value has reached the page, its checkbox says nothing about the
        // device, so the dependent control stays as it is.
        if (p == kOptionRows || s.values[p] != kOptionShown) continue;
        const bool on = page.at(row.parent).checked;
        page[row.control].enabled = on;
        if (row.label >= 0) page[row.label].enabled = on;
    }
}

std::vector<std::vector<uint8_t>> BuildSetMessages(const OptionState& s, const PageModel& page) {
    std::vector<std::vector<uint8_t>> out;
    for (size_t r = 0; r < kOptionRows; ++r) {
        // An option with no reported value is left out, so a page default is not sent as if it
        // were a setting.
        if (s.values[r] == kOptionUnknown) continue;
        const DeviceOptionRow& row = kTable[r];
        const ControlState& c = page.at(row.control);
        // A list without a selection is sent as position 0. The state becomes a digit character:
        // Stereo, position 1, goes out as 0x31.
        const int state = row.IsCheckBox() ? (c.checked ? 1 : 0) : (c.selection < 0 ? 0 : c.selection);
        std::vector<uint8_t> m;
        for (size_t k = 0; k < kMessageImageBytes && row.set[k] != 0xF7; ++k)
            m.push_back(row.set[k] == kValueByte ? uint8_t(0x30 + state) : row.set[k]);
        m.push_back(0xF7);
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace xhcp::panel
