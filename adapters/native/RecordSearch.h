#pragma once

// One record search: asks the device for the query's channel and period in batches of up to 64
// files and turns the answers into the interface's RecordFileEntry array.

#include "Corvane.h"
#include "DeviceAdapterTypes.h"

#include <functional>
#include <vector>

class RecordSearch {
public:
    enum { kBatchSize = 64 };

    // One device request: fills batch (room for kBatchSize entries) and count; above 0 on success.
    using FindFilesFn =
        std::function<int(const CorvaneSearchCondition& condition, CorvaneFileEntry* batch, int* count)>;

    // Runs the search to its end. Returns the number of entries placed in results (at most
    // query.maxResults and DeviceCountLimits::kMaxRecordEntries), or -1 when the very first request failed.
    static int Run(const RecordQueryInfo& query, const FindFilesFn& findFiles, std::vector<RecordFileEntry>* results);
    // The device's file entries carry no type: the files of a search of every record type (code 0)
    // take their types from one search per type over the same period. Files no typed search finds
    // keep 0, as do the files of a typed search that fails.
    static void TakeTypes(const RecordQueryInfo& query, const FindFilesFn& findFiles,
                          std::vector<RecordFileEntry>* results);

private:
    static bool TakeEntry(const RecordQueryInfo& query, const CorvaneFileEntry& file, RecordFileEntry* out,
                          int32_t* fileEnd);
};
