#pragma once

#include <QModelIndex>
#include <QTreeView>

class CMyFilterProxyModel;
class QLineEdit;
class QMouseEvent;
class QToolButton;

// A tree view with a search field and button on its header. It shows its filter model, whose
// source model its user sets; typing in the field hides the device rows whose text does not
// contain the typed text (case ignored) and opens the first level.
class CMyFilterTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit CMyFilterTreeView(QWidget* parent = nullptr);

    CMyFilterProxyModel* GetFilterModel() const { return m_filterModel; }
    // Off: a double click does not open or close the row, it only emits doubleClicked with the
    // current index. On at construction.
    void SetExpandOnDoubleClick(bool on) { m_expandOnDoubleClick = on; }
    bool ExpandOnDoubleClick() const { return m_expandOnDoubleClick; }

signals:
    // A left press on a row, before the tree handles it.
    void leftClicked(const QModelIndex& index, QMouseEvent* event);
    // A right press, with the row that is current after the tree handled it.
    void rightClicked(const QModelIndex& index);

public slots:
    // Makes text the filter: matched literally, case ignored; empty matches every row.
    void patternChanged(const QString& text);
    // Filters by text and opens every top-level row.
    void searchActived(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QLineEdit* m_searchEdit;
    QToolButton* m_searchButton;
    CMyFilterProxyModel* m_filterModel;
    bool m_expandOnDoubleClick;
};
