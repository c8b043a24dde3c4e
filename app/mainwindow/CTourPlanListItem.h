#pragma once

#include "CMyListItem.h"

class QToolButton;

// One monitor task of the tour-plan list: the task's name and a run switch at the right edge. The
// switch reports the operator's change with the task's index (data role 32); the entry itself is
// a plain button without a close box.
class CTourPlanListItem : public CMyListItem {
    Q_OBJECT
public:
    static constexpr int kIndexRole = 32;

    explicit CTourPlanListItem(QWidget* parent = nullptr);

    void SetText(const QString& text);
    bool IsExecuting() const;
    // Sets the switch without reporting it.
    void SetExecuting(bool executing);
    QToolButton* ExecuteButton() const { return m_BtnExecute; }

signals:
    void sig_TourChanged(int index, bool run);

public slots:
    void slot_executeTourChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlaceExecuteButton();

    QToolButton* m_BtnExecute = nullptr;
};
