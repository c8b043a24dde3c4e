/*
 * Hands each pane's surface to the chosen RuntimeState binder in index order, taking the
 * play-window lock once for the whole loop.
 */
#include "PaneRecordBinding.h"

#include "CVideoPane.h"
#include "RuntimeState.h"

void BindPaneRecords(CVideoPane* grid, int count, PaneRecordBinder bind) {
    RuntimeState* state = RuntimeState::GetInstance();
    auto lock = state->LockPlayWnds();
    for (int i = 0; i < count; ++i) {
        // winId() makes Qt create the native window if the surface has none yet.
        auto* surface = static_cast<QWidget*>(grid->GetHWND(i));
        (state->*bind)(surface, uint64_t(surface->winId()), i);
    }
}
