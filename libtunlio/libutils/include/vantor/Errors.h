// Result codes of the foundation: 0 for success, negative for failures.
#pragma once

#include <stdint.h>

namespace vantor {

typedef int32_t status_t;

// Codes written as UNKNOWN_ERROR + n count up from INT32_MIN, so FAILED_TRANSACTION is
// -2147483646. They stay negative and far from the small codes, which lets functions return either
// an index or an error.
enum {
    OK = 0,
    NO_ERROR = 0,
    UNKNOWN_ERROR = INT32_MIN,
    NO_MEMORY = -12,
    INVALID_OPERATION = -40,
    BAD_VALUE = -22,
    BAD_TYPE = UNKNOWN_ERROR + 1,
    NAME_NOT_FOUND = -2,
    PERMISSION_DENIED = -1,
    NO_INIT = -19,
    ALREADY_EXISTS = -17,
    DEAD_OBJECT = -32,
    FAILED_TRANSACTION = UNKNOWN_ERROR + 2,
    BAD_INDEX = -7,
    NOT_ENOUGH_DATA = UNKNOWN_ERROR + 3,
    WOULD_BLOCK = UNKNOWN_ERROR + 4,
    TIMED_OUT = UNKNOWN_ERROR + 5,
    UNKNOWN_TRANSACTION = UNKNOWN_ERROR + 6,
    FDS_NOT_ALLOWED = UNKNOWN_ERROR + 7,
};

} // namespace vantor
