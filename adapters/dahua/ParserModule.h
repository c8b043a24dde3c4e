#pragma once

// libStreamReaderModule.so as the AVI writer binds it: loaded once for the process, by its full
// path in the installation's SDK folder (<SDK folder>/LumeSDK/libStreamReaderModule.so), the SDK
// folder being the folder of the library that holds this code. The current directory is neither
// used nor changed: every thread shares it, and a library found through it could be a planted one.

#include "StreamReaderModule.h"

#include <string>

class ParserModule {
public:
    struct Functions {
        StreamParserCreateFn create = nullptr;
        StreamParserDestroyFn destroy = nullptr;
        StreamParserInputDataFn inputData = nullptr;
        StreamParserResetFn reset = nullptr;
        StreamParserGetFrameFn getNextFrame = nullptr;
        StreamParserGetFrameFn getNextKeyFrame = nullptr;
        StreamParserGetStreamTypeFn getStreamType = nullptr;
    };

    // Loads and binds the library unless a load has succeeded already; true when it is loaded.
    // A failed load is written to the standard output and tried again by the next call.
    static bool Load();
    static bool Loaded();
    // The bound functions; all null until a load succeeded.
    static Functions Bound();
    // Where the library is looked for.
    static std::string LibraryPath();
    // Tests point the SDK folder elsewhere; empty restores the default.
    static void SetSdkFolder(const std::string& folder);
};
