#pragma once

class CPlayBackMdl;

// What a running record search carries to its callback: the parked request it answers and the module
// (null once the module has gone). Created per search, deleted by the search's callback.
struct RecordQueryContext {
    int parkedId = 0;
    CPlayBackMdl* module = nullptr;
};
