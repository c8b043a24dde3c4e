#pragma once

#include <QFrame>
#include <QList>
#include <QMap>
#include <QStringList>

class CMyTableItem;
class CSplitter;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// A table of CMyTableItem rows under a header of column titles. The rows' columns follow the
// header: every width list handed to them has 3 pixels taken from its first and last entry, which
// the rows' frames and the content margins take. Rows are kept by id, given in order from 0.
class CMyCtrlTable : public QFrame {
    Q_OBJECT
public:
    explicit CMyCtrlTable(QWidget* parent = nullptr);

    void SetHeaderLabels(const QStringList& labels);
    // Gives the row the next id and one column per header label, and returns the id.
    int AddRow(CMyTableItem* row);
    void SetRowVisible(int id, bool visible);
    // Opens (true) or closes every row's detail area.
    void SetRowsEditable(bool editable);
    // Removes every row; ids start again at 0.
    void ClearRows();
    const QMap<int, CMyTableItem*>& Rows() const { return m_rows; }
    // The one drop format derived tables accept.
    QStringList MimeTypes() const;

    // Takes 3 pixels from the first and the last width of a list of at least two.
    static void AdjustForRows(QList<int>& sizes);

signals:
    void splitterMoved(QList<int>& sizes);

public slots:
    void moveSplitter(QList<int>& sizes);
    void moveSplitter(int pos, int index);
    // Removes the row with id; false (removed false) for an id below 0 or above the next id. An id
    // without a row is accepted and changes nothing. The row leaves the table at once and is
    // destroyed at the next pass of the event loop, so it may be removed from its own signal.
    virtual bool remove(int id, bool& removed);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Hands the header's widths to the rows.
    void EmitHeaderSizes();

    CSplitter* m_splitterHeader;
    QList<QLabel*> m_headerLabels;
    QScrollArea* m_scrollArea;
    QWidget* m_widgetContent;
    QVBoxLayout* m_contentLayout;
    QMap<int, CMyTableItem*> m_rows;
    int m_nNextId = 0;
};
