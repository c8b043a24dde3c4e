/*
 * Translates record types through two short tables, which are not inverses: record type 3 asks for
 * SDK type 0, but a found file of SDK type 0 is record type 0.
 */
#include "RecordTypes.h"

namespace {

struct TypePair {
    int record, sdk;
};
constexpr TypePair kAskedTypes[] = {{0, 255}, {1, 3}, {2, 1}, {3, 0}, {4, 6}};
constexpr TypePair kFoundTypes[] = {{0, 0}, {2, 1}, {1, 3}, {3, 6}};

} // namespace

int RecordTypeToSdk(int recordType) {
    for (const TypePair& p : kAskedTypes)
        if (p.record == recordType)
            return p.sdk;
    return 255;
}

int SdkFileTypeToRecord(int fileType) {
    for (const TypePair& p : kFoundTypes)
        if (p.sdk == fileType)
            return p.record;
    return 255;
}
