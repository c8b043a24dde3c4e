#pragma once

#include <QWidget>

class CTourPlanList;
class QVBoxLayout;

// The plan-task page of the tool tabs: the tour-plan list, rebuilt each time the page is shown.
class CPlanTaskContralWidget : public QWidget {
    Q_OBJECT
public:
    explicit CPlanTaskContralWidget(QWidget* parent = nullptr);

    CTourPlanList* TourPlanList() const { return m_tourPlanList; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
    CTourPlanList* m_tourPlanList = nullptr;
};
