#pragma once

// The library is built with hidden symbols; only the pane grid class is marked for export.
#define VIDEOPANE_EXPORT __attribute__((visibility("default")))
