/*
 * Gives a table its columns and look, then treats its cells as plain text: AppendPtzRow stores
 * strings and PtzCellNumber parses them back.
 */
#include "PtzSetupTable.h"

#include "CInitLanguage.h"

#include <QHeaderView>
#include <QTableWidget>

void SetUpPtzTable(QTableWidget* table, const QStringList& headerKeys, const QList<int>& widths) {
    const CInitLanguage* language = CInitLanguage::GetInstance();
    // The columns must exist before the labels and widths are set, as Qt applies neither to a
    // column that is not there.
    table->setColumnCount(headerKeys.size());
    QStringList headers;
    for (const QString& key : headerKeys)
        headers << (key.isEmpty() ? QString() : language->GetText(key));
    table->setHorizontalHeaderLabels(headers);
    for (int i = 0; i < widths.size(); ++i)
        table->setColumnWidth(i, widths[i]);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setAlternatingRowColors(true);
    // Stretching overrides whatever width the list gave for the last column.
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(20);
    table->verticalHeader()->setVisible(false);
    table->setStyleSheet(
        QStringLiteral("QTableWidget{alternate-background-color: rgb(223,223,225);background: rgb(239,239,241);}"));
}

int PtzCellNumber(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    // Text that is not wholly a number, such as "12a", also reads as 0, so callers cannot tell
    // these cases from a stored 0.
    return item ? item->text().toInt() : 0;
}

void AppendPtzRow(QTableWidget* table, const QStringList& texts) {
    const int row = table->rowCount();
    table->insertRow(row);
    for (int column = 0; column < texts.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(texts[column]));
}
