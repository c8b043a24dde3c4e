#include "RecordSearch.h"

#include "DeviceCountLimits.h"
#include "SdkTime.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>

namespace {

int SecondOfDay(const CorvaneTimeWithDay& t) {
    return (t.hour * 60 + t.minute) * 60 + t.second;
}

std::tuple<int, int, int> DateOf(const CorvaneTimeWithDay& t) {
    return {t.year, t.month, t.day};
}

// The record types a search can ask for, besides every type (0): alarm, motion, normal, manual.
constexpr int kRecordTypes[] = {1, 2, 3, 4};

using FileKey = std::tuple<int32_t, int32_t, std::string>;

FileKey KeyOf(const RecordFileEntry& entry) {
    return {entry.startTime, entry.endTime,
            std::string(entry.fileName, strnlen(entry.fileName, sizeof entry.fileName))};
}

} // namespace

bool RecordSearch::TakeEntry(const RecordQueryInfo& query, const CorvaneFileEntry& file, RecordFileEntry* out,
                             int32_t* fileEnd) {
    const int32_t startAt = JoinTimeWithDay(file.start);
    const int32_t endAt = JoinTimeWithDay(file.end);
    *fileEnd = endAt;

    int32_t endTime;
    if (SecondOfDay(file.end) >= SecondOfDay(file.start)) {
        if (endAt <= query.startTime)
            return false;
        endTime = endAt;
    } else { // runs over midnight: it keeps its own end in the next day, as the other makers list it
        if (DateOf(file.end) <= DateOf(file.start))
            return false;
        endTime = endAt;
    }

    std::memset(out, 0, sizeof *out);
    out->deviceId = query.deviceId;
    out->typeAboveTen = query.recordType > 10 ? 1 : 0;
    out->recordType = static_cast<uint8_t>(query.recordType & 0xFF);
    out->channel = static_cast<uint8_t>(file.channel & 0xFF);
    out->startTime = startAt;
    out->endTime = endTime;
    std::memcpy(out->fileName, file.fileName, sizeof out->fileName);
    out->fileName[sizeof out->fileName - 1] = 0;
    out->fileSize = file.fileSize;
    return true;
}

int RecordSearch::Run(const RecordQueryInfo& query, const FindFilesFn& findFiles,
                      std::vector<RecordFileEntry>* results) {
    const int maxResults = DeviceCountLimits::Bound(query.maxResults, DeviceCountLimits::kMaxRecordEntries);
    // The results grow as they are found: the caller's maximum may be far beyond what exists.
    results->clear();
    std::vector<CorvaneFileEntry> batch(kBatchSize);

    CorvaneSearchCondition condition{};
    condition.channel = query.channel;
    condition.recordType = query.recordType;
    SplitTime(query.startTime, &condition.start);
    SplitTime(query.endTime, &condition.end);
    int32_t batchStart = query.startTime;

    int found = -1;
    while (found < maxResults) {
        std::fill(batch.begin(), batch.end(), CorvaneFileEntry{});
        int count = 0;
        if (findFiles(condition, batch.data(), &count) <= 0)
            break;
        if (found == -1)
            found = 0;
        // The device's count is bounded by the batch it could fill.
        count = std::clamp(count, 0, static_cast<int>(kBatchSize));

        int32_t lastEnd = 0;
        for (int i = 0; i < count && found < maxResults; ++i) {
            RecordFileEntry entry;
            if (TakeEntry(query, batch[static_cast<size_t>(i)], &entry, &lastEnd)) {
                results->push_back(entry);
                ++found;
            }
        }
        if (count < kBatchSize || lastEnd > query.endTime)
            break;
        // The next batch starts one second after the last file; a device whose answers do not move
        // the start forward would otherwise be asked the same question for ever.
        if (lastEnd + 1 <= batchStart)
            break;
        batchStart = lastEnd + 1;
        SplitTime(batchStart, &condition.start);
    }
    return found;
}

void RecordSearch::TakeTypes(const RecordQueryInfo& query, const FindFilesFn& findFiles,
                             std::vector<RecordFileEntry>* results) {
    if (query.recordType != 0 || results->empty())
        return;
    std::map<FileKey, size_t> untyped;
    for (size_t i = 0; i < results->size(); ++i)
        untyped.emplace(KeyOf((*results)[i]), i);
    for (int type : kRecordTypes) {
        if (untyped.empty())
            break;
        RecordQueryInfo typed = query;
        typed.recordType = type;
        std::vector<RecordFileEntry> found;
        if (Run(typed, findFiles, &found) < 0)
            continue;
        for (const RecordFileEntry& entry : found) {
            auto it = untyped.find(KeyOf(entry));
            if (it == untyped.end())
                continue;
            (*results)[it->second].recordType = static_cast<uint8_t>(type);
            untyped.erase(it);
        }
    }
}
