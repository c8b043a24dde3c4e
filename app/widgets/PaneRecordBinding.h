#pragma once

#include <cstdint>

class CVideoPane;
class QWidget;
class RuntimeState;

// One of RuntimeState's binders of a block of pane records (live, alarm or playback).
using PaneRecordBinder = void (RuntimeState::*)(QWidget* render, uint64_t hwnd, int index);

// Binds panes 0 to count - 1 of grid to their records of one block: each record gets its pane's
// drawing surface and native window. The grid owner calls it once, after making the grid.
void BindPaneRecords(CVideoPane* grid, int count, PaneRecordBinder bind);
