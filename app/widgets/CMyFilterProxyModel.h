#pragma once

#include <QSortFilterProxyModel>

// Filters the device rows of a device tree by the filter pattern; group and channel rows always
// stay (a hidden device takes its channels with it).
class CMyFilterProxyModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};
