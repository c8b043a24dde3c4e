/*
 * Finds, cuts and converts pieces of NUL-terminated text for a message parser. Extracting a field
 * locates the n-th separator by scanning characters, then hands the remainder to the line cutter,
 * which needs a closing separator or CR LF. Failures come back as -1 or false and leave a string
 * result as it was.
 */
#include "httpstring.h"

#include "RtspLog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {
inline int Fold(int c) {
    // The cast matters because toupper is undefined for negative values other than EOF, which a
    // signed char above 127 would give.
    return toupper(static_cast<unsigned char>(c));
}
} // namespace

int FindNoCase(const char* text, const char* word, bool ignoreCase) {
    if (!text || !word)
        return -1;
    if (!ignoreCase) {
        const char* at = strstr(text, word);
        return at ? static_cast<int>(at - text) : -1;
    }
    const size_t wordLength = strlen(word);
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        // The test of p[i] ends the comparison at the end of text, so a partly matching word is
        // not read past the terminator.
        while (i < wordLength && p[i] && Fold(p[i]) == Fold(word[i]))
            ++i;
        if (i == wordLength)
            return static_cast<int>(p - text);
    }
    // An empty text skips the loop, so an empty word is answered here with 0, as strstr would.
    return wordLength == 0 ? 0 : -1;
}

int FindChar(const char* text, char c, bool fold) {
    return FindNthChar(1, text, c, fold);
}

int FindNthChar(int n, const char* text, char c, bool fold) {
    if (!text || n < 1)
        return -1;
    const bool letter = isalpha(static_cast<unsigned char>(c)) != 0;
    for (int i = 0; text[i]; ++i) {
        const bool match = (fold && letter) ? Fold(text[i]) == Fold(c) : text[i] == c;
        // n counts down on matches only: with n = 2 and 'b' in "abcb", the result is 3.
        if (match && --n == 0)
            return i;
    }
    return -1;
}

bool GetLine(const char* text, char c, std::string& line) {
    if (!text)
        return false;
    const char* stop = strchr(text, c);
    const char* crlf = strstr(text, "\r\n");
    if (!stop && !crlf) {
        RtspLog::Write(nullptr, "file: %s, line: %d\n", __FILE__, __LINE__);
        return false;
    }
    // The nearer stop wins: "a;b\r\n" cut at ';' gives "a", and "a\r\nb;" gives "a" too.
    const char* end = !stop ? crlf : (!crlf ? stop : (stop < crlf ? stop : crlf));
    line.assign(text, static_cast<size_t>(end - text));
    return true;
}

bool GetField(const char* text, char c, int n, std::string& field) {
    const int at = FindNthChar(n, text, c, true);
    if (at < 0) {
        RtspLog::Write(nullptr, "file: %s, line: %d\n", __FILE__, __LINE__);
        return false;
    }
    // For "a/b/c" and '/', n = 1 gives "b"; n = 2 fails, since neither '/' nor CR LF follows "c".
    return GetLine(text + at + 1, c, field);
}

bool GetValue(const char* line, std::string& value) {
    const char* colon = line ? strchr(line, ':') : nullptr;
    if (!colon)
        return false;
    value.assign(colon + 1);
    return true;
}

void Trim(std::string& text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == 8 || c == 12; };
    size_t begin = 0;
    while (begin < text.size() && blank(text[begin]))
        ++begin;
    size_t end = text.size();
    while (end > begin && blank(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
}

bool StartsWithNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word) {
        if (!*text || Fold(*text) != Fold(*word))
            return false;
    }
    return true;
}

int ParseDecimal(const char* text) {
    if (!text)
        return -1;
    std::string digits(text);
    Trim(digits);
    // Nine digits stay below the int limit, so the loop cannot overflow. Leading zeros count
    // towards the nine.
    if (digits.empty() || digits.size() > 9)
        return -1;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

void CopyCut(char* dst, int dstSize, const char* src) {
    if (dstSize <= 0)
        return;
    size_t n = src ? strlen(src) : 0;
    // One byte is kept for the terminator: a dstSize of 8 takes at most 7 characters.
    if (n > static_cast<size_t>(dstSize - 1))
        n = static_cast<size_t>(dstSize - 1);
    if (n)
        memcpy(dst, src, n);
    dst[n] = '\0';
}
