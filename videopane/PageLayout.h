#pragma once

#include <QRect>

// The arrangements of a page of panes: the pane area is divided into s x s equal cells and a pane
// covers k x k of them. Page sizes 6, 7, 8, 10, 13, 19 and 20 have fixed arrangements of large and
// small panes; every other size fills a grid of its truncated square root row by row, so panes beyond
// s x s lie below the area.
namespace PageLayout {

// The rectangle of pane index (below pageSize) for an area; columns count from x = 0 and rows from the
// area's top, and neighbouring panes leave a line of one pixel between them.
QRect PaneRect(int pageSize, int index, const QRect& area);

} // namespace PageLayout
