// The CHECK family: a failed check is reported through __vantor_log_assert under the file's
// LOG_TAG as "<source path>:<line> CHECK(...) failed." and the caller goes on.
#pragma once

#include "vantor/Export.h"
#include "vantor/VString.h"
#include "vantor/log.h"

#include <stdint.h>

namespace vantor {

// Empty when the relation holds; otherwise "a vs. b" in unsigned decimal.
VANTOR_EXPORT VString Compare_EQ(uint32_t a, uint32_t b);
VANTOR_EXPORT VString Compare_NE(uint32_t a, uint32_t b);
VANTOR_EXPORT VString Compare_LT(uint32_t a, uint32_t b);
VANTOR_EXPORT VString Compare_LE(uint32_t a, uint32_t b);
VANTOR_EXPORT VString Compare_GT(uint32_t a, uint32_t b);

// Reports a failed check; file is the compiler's path of the source, shown below the library root.
VANTOR_EXPORT void reportCheckFailure(const char* tag, const char* file, int line, const char* text,
                                      const char* detail = nullptr);

} // namespace vantor

#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            vantor::reportCheckFailure(LOG_TAG, __FILE__, __LINE__, " CHECK(" #condition ") failed.");                 \
    } while (false)

#define VANTOR_CHECK_OP(x, y, suffix)                                                                                  \
    do {                                                                                                               \
        const vantor::VString ___res = vantor::Compare_##suffix(uint32_t(x), uint32_t(y));                             \
        if (!___res.empty())                                                                                           \
            vantor::reportCheckFailure(LOG_TAG, __FILE__, __LINE__,                                                    \
                                       " CHECK_" #suffix "( " #x "," #y ") failed: ", ___res.c_str());                 \
    } while (false)

#define CHECK_EQ(x, y) VANTOR_CHECK_OP(x, y, EQ)
#define CHECK_NE(x, y) VANTOR_CHECK_OP(x, y, NE)
#define CHECK_LE(x, y) VANTOR_CHECK_OP(x, y, LE)
#define CHECK_LT(x, y) VANTOR_CHECK_OP(x, y, LT)
#define CHECK_GT(x, y) VANTOR_CHECK_OP(x, y, GT)

#define TRESPASS() vantor::reportCheckFailure(LOG_TAG, __FILE__, __LINE__, " Should not be here.")
