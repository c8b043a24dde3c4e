/*
 * Turns a page size and a pane index into a pixel rectangle by table lookup and integer
 * arithmetic, keeping no state. PaneRect starts with the plain grid rule, replaces it when the
 * page size has an arrangement, then shifts the index to a cell number and scales its column and
 * row.
 */
#include "PageLayout.h"

#include <climits>
#include <cmath>

namespace {

// Panes up to last (after the previous rule) sit in cells j = index + offset, perRow to a row, each
// step cells apart, and cover span x span cells.
struct Rule {
    int last;
    int offset;
    int perRow;
    int step;
    int span;
};

struct Arrangement {
    int pageSize;
    int cells; // s: cells per side
    Rule rules[4];
};

// The last rule of each row ends at INT_MAX, so the search stops before the zero-filled rest of
// rules[4].
const Arrangement kArrangements[] = {
    {6, 3, {{0, 0, 1, 2, 2}, {1, 1, 3, 1, 1}, {INT_MAX, 3, 3, 1, 1}}},
    {7, 4, {{2, 0, 2, 2, 2}, {4, 7, 4, 1, 1}, {INT_MAX, 9, 4, 1, 1}}},
    {8, 4, {{0, 0, 1, 3, 3}, {1, 2, 4, 1, 1}, {2, 5, 4, 1, 1}, {INT_MAX, 8, 4, 1, 1}}},
    {10, 4, {{1, 0, 2, 2, 2}, {INT_MAX, 6, 4, 1, 1}}},
    {13, 4, {{4, 0, 4, 1, 1}, {5, 0, 4, 1, 2}, {7, 1, 4, 1, 1}, {INT_MAX, 3, 4, 1, 1}}},
    {19, 8, {{14, 0, 4, 2, 2}, {16, 39, 8, 1, 1}, {INT_MAX, 45, 8, 1, 1}}},
    {20, 6, {{1, 0, 2, 3, 3}, {INT_MAX, 16, 6, 1, 1}}},
};

int SquareRoot(int n) {
    int s = static_cast<int>(std::sqrt(static_cast<double>(n)));
    while (s * s > n)
        --s;
    while ((s + 1) * (s + 1) <= n)
        ++s;
    return s;
}

} // namespace

namespace PageLayout {

QRect PaneRect(int pageSize, int index, const QRect& area) {
    int cells = SquareRoot(pageSize);
    Rule rule{INT_MAX, 0, cells, 1, 1};
    for (const Arrangement& a : kArrangements) {
        if (a.pageSize != pageSize)
            continue;
        cells = a.cells;
        for (const Rule& r : a.rules) {
            if (index <= r.last) {
                rule = r;
                break;
            }
        }
        break;
    }
    // Page size 0 gives 0 cells, which would divide by zero below.
    if (cells <= 0)
        return QRect();
    // With page size 6, index 2 takes the third rule: j = 5, column 2, row 1.
    const int j = index + rule.offset;
    const int column = (j % rule.perRow) * rule.step;
    const int row = (j / rule.perRow) * rule.step;
    const int w = area.width() / cells;
    const int h = area.height() / cells;
    return QRect(QPoint(w * column + 1, area.top() + h * row + 1),
                 QPoint(w * (column + rule.span) - 1, area.top() + h * (row + rule.span) - 1));
}

} // namespace PageLayout
