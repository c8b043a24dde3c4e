// What the service knows about the network it runs in. The process-wide resolver address is set by
// the consumer and read by the name resolver.
#pragma once

#include "vantor/Export.h"

#include <stddef.h>

namespace vantor {

class VANTOR_EXPORT NetEnvironment {
public:
    // Replaces the resolver address when text is dotted IPv4 of at most 15 characters.
    static void setNameserver(const char* text);
    // 0 with the stored resolver address copied (length at most 16), -1 when none is stored.
    static int getNameserver(char* buffer, size_t length);
};

} // namespace vantor

extern "C" VANTOR_EXPORT int have_nameserver(char* buffer, size_t length);
