#pragma once

// Fills a recorded call of a test double (TestAdapterCall, TestPlayCall): its name, up to four integer
// arguments and its text argument.

#include <cstdint>
#include <cstring>
#include <initializer_list>

template <typename Call>
Call MakeRecordedCall(const char* name, std::initializer_list<int64_t> args, const char* text) {
    Call call{};
    std::strncpy(call.name, name, sizeof call.name - 1);
    int i = 0;
    for (int64_t a : args)
        if (i < 4)
            call.args[i++] = a;
    if (text)
        std::strncpy(call.text, text, sizeof call.text - 1);
    return call;
}
