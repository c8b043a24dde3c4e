#pragma once

// The library is built with hidden symbols; only the pane grid class is marked for export. The test
// programs' own copy of the library's objects keeps it hidden as well (VIDEOPANE_LOCAL).
#ifdef VIDEOPANE_LOCAL
#define VIDEOPANE_EXPORT
#else
#define VIDEOPANE_EXPORT __attribute__((visibility("default")))
#endif
