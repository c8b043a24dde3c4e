/*
 * Turns a text seed file into fixed-size binary records, one per output, and renders one output's
 * record back as a line of text. The loader parses each line, checks its numbers and writes them
 * at fixed byte offsets; the two describing functions read the same offsets, so the constants
 * below are the contract between them. The byte vector belongs to the caller and is the state they
 * share. A source is described only when its index is below the record's count, which an output
 * line sets and entry lines leave alone.
 */
#include "DecoderTours.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace devsim {

namespace {

// Offsets within one output's record and within one of its sources.
constexpr size_t kEnable = 0, kLinkMode = 4, kStay = 8, kSelected = 12, kCount = 20, kSources = 24;
// The sources must fill the record exactly: 24 + 8 * 284 = 2296 = kDecoderTourBytes. Changing one
// of these numbers alone moves writes into the next output's record.
constexpr size_t kSourceBytes = 284;
constexpr int kMaxSources = 8;
// Byte 0 of a source is its enable flag. The text fields follow without gaps (1 + 64 = 65, 65 + 64
// = 129), while the integers lie on multiples of four.
constexpr size_t kUser = 1, kPassword = 65, kTextBytes = 64, kAddress = 129, kAddressBytes = 67, kPort = 200,
                 kChannel = 204, kName = 212, kProtocol = 276, kStream = 280;

// Integers are copied as bytes in the host's byte order, which getInt mirrors.
void putInt(uint8_t* at, int32_t value) {
    std::memcpy(at, &value, sizeof value);
}
int32_t getInt(const uint8_t* at) {
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}
// Clears the field first, so a shorter text leaves nothing of an earlier one, and cuts at size - 1
// to keep a terminating zero: a 64-byte field holds 63 characters.
void putText(uint8_t* at, size_t size, const std::string& text) {
    std::memset(at, 0, size);
    std::memcpy(at, text.data(), std::min(text.size(), size - 1));
}
// The length is bounded by the field, so a text that fills it without a terminating zero does not
// run into the next one.
std::string getText(const uint8_t* at, size_t size) {
    const char* text = reinterpret_cast<const char*>(at);
    return std::string(text, strnlen(text, size));
}
// Reads the next number and accepts lo and hi themselves; out stays untouched on failure. Reading
// as long lets the range check come before the narrowing to int.
bool number(std::istringstream& in, int lo, int hi, int& out) {
    long value;
    if (!(in >> value) || value < lo || value > hi)
        return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

bool loadDecoderTours(const std::string& path, std::vector<uint8_t>& records, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    // Zeroes all outputs once the file is open, so whatever no line sets, such as kStay and
    // kStream, reads as 0. After a bad line the records keep what earlier lines wrote.
    records.assign(kDecoderOutputs * kDecoderTourBytes, 0);
    std::string line;
    int lineNo = 0;
    while (std::getline(file, line)) {
        ++lineNo;
        std::istringstream in(line);
        std::string what;
        if (!(in >> what) || what[0] == '#' || what[0] == ';')
            continue;
        const std::string where = path + ":" + std::to_string(lineNo) + ": ";
        int output = 0;
        if (!number(in, 0, kDecoderOutputs - 1, output)) {
            error = where + "bad output";
            return false;
        }
        uint8_t* record = &records[static_cast<size_t>(output) * kDecoderTourBytes];
        if (what == "output") {
            int enable, mode, selected, count;
            if (!number(in, 0, 1, enable) || !number(in, 0, 1, mode) || !number(in, 0, 31, selected) ||
                !number(in, 0, kMaxSources, count)) {
                error = where + "expected output CH ENABLE LINKMODE SELECTED COUNT";
                return false;
            }
            putInt(record + kEnable, enable);
            putInt(record + kLinkMode, mode);
            putInt(record + kSelected, selected);
            putInt(record + kCount, count);
        } else if (what == "entry") {
            int k, enable, port, channel, protocol;
            std::string address, user, password, name;
            if (!number(in, 0, kMaxSources - 1, k) || !number(in, 0, 1, enable) || !(in >> address) ||
                !number(in, 0, 65535, port) || !number(in, 0, 255, channel) || !number(in, -1, 255, protocol) ||
                !(in >> user >> password)) {
                error = where + "expected entry CH K ENABLE ADDRESS PORT CHANNEL PROTOCOL USER PASSWORD NAME";
                return false;
            }
            // The name may contain blanks, so it is taken to the end of the line after skipping
            // the separator; without one the field is empty.
            std::getline(in >> std::ws, name);
            uint8_t* source = record + kSources + static_cast<size_t>(k) * kSourceBytes;
            source[0] = static_cast<uint8_t>(enable);
            putText(source + kUser, kTextBytes, user);
            putText(source + kPassword, kTextBytes, password);
            putText(source + kAddress, kAddressBytes, address);
            putInt(source + kPort, port);
            putInt(source + kChannel, channel);
            putText(source + kName, kTextBytes, name);
            putInt(source + kProtocol, protocol);
        } else {
            error = where + "unknown line " + what;
            return false;
        }
    }
    return true;
}

std::string describeDecoderTour(const std::vector<uint8_t>& records, int output) {
    if (output < 0 || output >= kDecoderOutputs ||
        records.size() < (static_cast<size_t>(output) + 1) * kDecoderTourBytes)
        return {};
    const uint8_t* record = &records[static_cast<size_t>(output) * kDecoderTourBytes];
    // The clamp keeps the loop inside the record whatever count the bytes hold: 9 becomes 8, -1
    // becomes 0.
    const int count = std::clamp(getInt(record + kCount), 0, kMaxSources);
    std::string out = "enable=" + std::to_string(getInt(record + kEnable)) +
                      " mode=" + std::to_string(getInt(record + kLinkMode)) +
                      " stay=" + std::to_string(getInt(record + kStay)) +
                      " selected=" + std::to_string(getInt(record + kSelected)) + " count=" + std::to_string(count);
    for (int k = 0; k < count; ++k) {
        const uint8_t* source = record + kSources + static_cast<size_t>(k) * kSourceBytes;
        std::string name = getText(source + kName, kTextBytes);
        // Blanks separate the sources in the answer, so a name must not contain any.
        std::replace(name.begin(), name.end(), ' ', '_');
        out += " " + std::to_string(k) + ":" + std::to_string(source[0]) + ":" +
               getText(source + kAddress, kAddressBytes) + ":" + std::to_string(getInt(source + kPort)) + ":" +
               std::to_string(getInt(source + kChannel)) + ":" + std::to_string(getInt(source + kProtocol)) + ":" +
               std::to_string(getInt(source + kStream)) + ":" + name;
    }
    return out;
}

std::string describeDecoderLogins(const std::vector<uint8_t>& records, int output) {
    if (output < 0 || output >= kDecoderOutputs ||
        records.size() < (static_cast<size_t>(output) + 1) * kDecoderTourBytes)
        return {};
    const uint8_t* record = &records[static_cast<size_t>(output) * kDecoderTourBytes];
    const int count = std::clamp(getInt(record + kCount), 0, kMaxSources);
    // Every byte that is not a plain sign (blanks, ':', '%' and bytes above 126 included) as %XX.
    const auto escaped = [](const std::string& text) {
        static const char digits[] = "0123456789ABCDEF";
        std::string out;
        // Unsigned, so that bytes above 127 give a digit index of 0..15 and not a negative one.
        for (unsigned char c : text) {
            if (c > ' ' && c < 127 && c != ':' && c != '%') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                // High half first: ':' is 0x3A and becomes %3A.
                out += digits[c >> 4];
                out += digits[c & 15];
            }
        }
        return out;
    };
    std::string out = "count=" + std::to_string(count);
    for (int k = 0; k < count; ++k) {
        const uint8_t* source = record + kSources + static_cast<size_t>(k) * kSourceBytes;
        out += " " + std::to_string(k) + ":" + escaped(getText(source + kUser, kTextBytes)) + ":" +
               escaped(getText(source + kPassword, kTextBytes));
    }
    return out;
}

} // namespace devsim
