#pragma once

#include "GridDouble.h"

#include <QVBoxLayout>

class CVideoWidget;
class QMyLabel;
class QSubWidget;

// One pane of the given kind, number 3, alone in a shown grid double, sized so that its video surface
// is 400 x 300 pixels.
template <class Pane> struct PaneFixture {
    GridDouble grid;
    Pane* pane;

    PaneFixture() : pane(new Pane(&grid, 3)) {
        auto* layout = new QVBoxLayout(&grid);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
        // The area keeps a margin of 1 around the surface; visible panes add their 12-pixel title bar.
        grid.resize(402, 302 + (pane->TitleBar()->isHidden() ? 0 : 12));
        grid.show();
    }
};
