#pragma once

#include <QWidget>

class CMainWidget;
class CPictureButton;
class QGridLayout;
class QLabel;
class QToolButton;

// The "more" page of the tool tabs: opens the e-map, shows the alarm video pop-up, and starts,
// pauses or resumes the backup program's recording plan through the main window. The plan button
// is checked exactly while the backup program records.
class CToolsMoreWidget : public QWidget {
    Q_OBJECT
public:
    // The parent is the tool tabs; the main window is found above them.
    explicit CToolsMoreWidget(QWidget* parent);

    // Refreshes the plan button from the backup state.
    void SetActiveWnd(int pane);

    QToolButton* EMapButton() const { return m_btnEmap; }
    QToolButton* AlarmButton() const { return m_btnAlarm; }
    CPictureButton* StoragePlanButton() const { return m_btnStoragePlan; }

signals:
    void sig_showAlarmVideoPane();

public slots:
    void slot_ShowEmap();
    void slot_ShowAlarmVideoPane();
    // Start, pause or resume by the backup state (the argument is not used).
    void slot_ChangeStoragePlan(bool checked);
    void slot_ChangeBackUpBtn();

private:
    void SetupForm();
    void SetTexts();
    void ApplySkin();

    CMainWidget* m_window = nullptr;
    QWidget* layoutWidget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* m_lbEMap = nullptr;
    QToolButton* m_btnEmap = nullptr;
    QLabel* m_lbAlarmLink = nullptr;
    QToolButton* m_btnAlarm = nullptr;
    QLabel* m_lbRdPlan = nullptr;
    CPictureButton* m_btnStoragePlan = nullptr;
    QLabel* m_lbSVAC = nullptr;
    QToolButton* m_btnShowType = nullptr;
};
