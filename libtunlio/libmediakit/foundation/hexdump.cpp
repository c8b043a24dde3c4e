// Prints a block of bytes as rows of up to sixteen, each with its offset, the hexadecimal values
// and the printable characters. Rows go to the given string, or to the log when that pointer is
// null.
#define LOG_TAG "hexdump"

#include "vantor/hexdump.h"

#include "vantor/VDebug.h"
#include "vantor/VString.h"

#include <cctype>
#include <cstdio>

namespace vantor {

void hexdump(const void* _data, size_t size, size_t indent, VString* appendTo) {
    static const char kWhitespace[] = "                                        "
                                      "                                        ";
    // The largest usable indent is the length of kWhitespace without its terminator.
    CHECK_LT(indent, sizeof(kWhitespace));
    if (indent >= sizeof(kWhitespace))
        indent = sizeof(kWhitespace) - 1;

    const uint8_t* data = static_cast<const uint8_t*>(_data);
    size_t offset = 0;
    while (offset < size) {
        VString line;
        line.append(kWhitespace, indent);
        char tmp[32];
        std::snprintf(tmp, sizeof(tmp), "%08lx:  ", static_cast<unsigned long>(offset));
        line.append(tmp);
        for (size_t i = 0; i < 16; ++i) {
            if (i == 8)
                line.append(" ");
            // Three blanks match the width of one "%02x " cell, so the text column of a short last
            // row stays aligned. With 17 bytes, the second row has one value and 15 fillers.
            if (offset + i >= size) {
                line.append("   ");
            } else {
                std::snprintf(tmp, sizeof(tmp), "%02x ", data[offset + i]);
                line.append(tmp);
            }
        }
        line.append(" ");
        for (size_t i = 0; i < 16 && offset + i < size; ++i) {
            const char c = char(data[offset + i]);
            // The explicit length of 1 is required, as c is a single character with no terminator
            // after it.
            line.append(std::isprint(static_cast<unsigned char>(c)) ? &c : ".", 1);
        }
        if (appendTo) {
            appendTo->append(line);
            appendTo->append("\n");
        } else {
            VLOGI("%s", line.c_str());
        }
        offset += 16;
    }
}

} // namespace vantor
