#pragma once

#include <QFrame>
#include <QList>
#include <QStringList>

class CMyHeaderLabel;
class QLabel;
class QSplitter;
class QToolButton;
class QVBoxLayout;

// One row of a CMyCtrlTable: a splitter of text cells whose widths follow the table's header, a
// detail area shown instead of the cells when the row is opened (a title over the default device
// details or over a widget of the caller), and a small close button. A press on a cell opens the
// row, a press on the detail title closes it again.
class CMyTableItem : public QFrame {
    Q_OBJECT
public:
    explicit CMyTableItem(QWidget* parent = nullptr);
    // A row whose detail area holds the caller's widget instead of the default details.
    CMyTableItem(QWidget* detail, QWidget* parent);

    // Replaces the cells by count empty ones; the operator cannot drag a row's own columns.
    void CreateHeaderCells(int count);
    // Cells take the texts in order; the title takes the only text, or else the second.
    void SetTexts(const QStringList& texts);
    // The three detail values (device model, address, port) take the first three texts.
    void SetDetailTexts(const QStringList& texts);
    // The cell texts followed by the detail values.
    QStringList Texts() const;
    void SetCloseBtnVisible(bool visible);
    // Shows the detail area instead of the cells.
    void SetExpanded(bool expanded);

    int Id() const { return m_nId; }
    void SetId(int id) { m_nId = id; }

signals:
    // The close button was released; a receiver that removed the row sets handled.
    void released(int id, bool& handled);

public slots:
    void setSizes(QList<int>& sizes);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    virtual void CreateDetailPanel();

private:
    void Build();

    QSplitter* m_splitterCells;
    QList<CMyHeaderLabel*> m_cells;
    QWidget* m_widgetDetail;
    QLabel* m_labTitle;
    QList<QLabel*> m_detailKeys;
    QList<QLabel*> m_detailValues;
    QWidget* m_detailWidget = nullptr;
    QVBoxLayout* m_rowLayout;
    QVBoxLayout* m_detailLayout;
    QToolButton* m_btnClose;
    int m_nId = -1;
};
