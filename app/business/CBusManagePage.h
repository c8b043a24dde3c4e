#pragma once

#include <QWidget>

class CAlarmLinkagePage;
class CAlarmSourceList;
class CMyToolBox;
class QHBoxLayout;
class QVBoxLayout;

// The business page of the main window: a tool box of its entries on the side and the page of the
// open entry beside it. Of its entries only the alarm linkage is built so far: the alarm-source list
// in the tool box (for users with the alarm-linkage right) and its editor beside it.
class CBusManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CBusManagePage(QWidget* parent = nullptr);

    CAlarmSourceList* AlarmSourceList() const { return m_alarmSourceList; }
    // Made on the first opening of the alarm-linkage entry.
    CAlarmLinkagePage* AlarmLinkagePage() const { return m_alarmLinkagePage; }
    CMyToolBox* ToolBox() const { return m_toolBox; }

signals:
    // Rebuilds the source list from the live alarm-linkage document; emitted on every opening.
    void sig_RefreshAlarmSourceList();

public slots:
    // Shows the page (the main window asks after adding it to its centre).
    void slot_showBusImage();

private slots:
    void slot_entryChanged(int index);

private:
    void OpenAlarmLinkage();
    void ApplySideMetrics();

    QHBoxLayout* m_layout;
    QWidget* m_option;
    QVBoxLayout* m_optionLayout;
    CMyToolBox* m_toolBox;
    QWidget* m_pageArea;
    QVBoxLayout* m_pageLayout;
    CAlarmSourceList* m_alarmSourceList = nullptr;
    CAlarmLinkagePage* m_alarmLinkagePage = nullptr;
    int m_alarmEntry = -1;
    bool m_alarmOpen = false;
};
