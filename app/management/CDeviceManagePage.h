#pragma once

#include "CommandMessage.h"

#include <QWidget>

class CDeviceAddPage;
class CGroupManagerWidget;
class CMyToolBox;
class QHBoxLayout;
class QVBoxLayout;

// The main window's device-management page: a side panel whose tool box holds the group tree, and
// the device-add page beside it. Pressing a group lists its devices. The page lays itself out by
// the skin's side-panel metrics and relays to the add page what the main window's dispatcher
// receives for it.
//
// Construction, switchPage and OEMInterFaceTweaks run on the GUI thread. The three relays run on
// the main window's poll thread: they touch no widget and reach the add page only through its
// signals, which Qt queues to the GUI thread.
class CDeviceManagePage : public QWidget {
    Q_OBJECT
public:
    explicit CDeviceManagePage(QWidget* parent = nullptr);
    ~CDeviceManagePage() override;

    // The answers of 274 and 275 with the request as it was posted (poll thread).
    void OnChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response);
    void OnChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response);
    // A LAN-search event: its result and its first two parameters (poll thread).
    void OnSearchResult(int result, int param1, int param2);

    CDeviceAddPage* AddPage() const { return m_addPage; }
    CGroupManagerWidget* GroupTree() const { return m_groupTree; }

signals:
    void sig_searchResult(int result, int count, int fac);

public slots:
    void switchPage(int index);
    // The side panel's width, margins and side and the page's spacing from the skin.
    void OEMInterFaceTweaks();

private:
    QHBoxLayout* m_horizontalLayout;
    QWidget* m_option;
    QVBoxLayout* m_optionLayout;
    QWidget* m_widget2;
    QVBoxLayout* m_pageLayout;
    CMyToolBox* m_toolBox;
    CGroupManagerWidget* m_groupTree;
    CDeviceAddPage* m_addPage = nullptr;
};
