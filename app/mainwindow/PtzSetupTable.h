#pragma once

#include <QList>
#include <QStringList>

class QTableWidget;

// The look and behaviour both PTZ set-up dialogs give their tables: the columns with their
// translated headers and widths, whole rows selected, no editing, alternating colours, the last
// column stretched and rows 20 high.
void SetUpPtzTable(QTableWidget* table, const QStringList& headerKeys, const QList<int>& widths);
// The number in a cell, 0 for a cell that does not exist or holds no number.
int PtzCellNumber(const QTableWidget* table, int row, int column);
// Appends a row of texts.
void AppendPtzRow(QTableWidget* table, const QStringList& texts);
