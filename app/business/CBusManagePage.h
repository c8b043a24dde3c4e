#pragma once

#include <QWidget>

#include <functional>

class CAlarmLinkagePage;
class CAlarmSourceList;
class CMyToolBox;
class CTVWallPage;
class QHBoxLayout;
class QVBoxLayout;

// The page behind the main window's business tab: a tool box on the option panel with one entry per
// business function the user is entitled to, and on the other side the page of the open entry.
// Each function page is made on the first opening of its entry and kept until the business page
// goes, so edits survive switching between entries. The pages and their option widgets are wired
// to each other here.
class CBusManagePage : public QWidget {
    Q_OBJECT
public:
    // Function page kinds, in the order their entries are added.
    enum PageKind { StorePlan = 0, MonitorPlan = 1, TVWall = 2, EMap = 3, AlarmLink = 4, KindCount = 5 };

    explicit CBusManagePage(QWidget* parent = nullptr);

    CMyToolBox* ToolBox() const { return m_toolBox; }
    // The tool-box entry of a kind, -1 when the user has no such entry.
    int EntryOf(PageKind kind) const { return m_entries.indexOf(kind); }
    // The option widget under a kind's entry (null without the entry), and the function page of a
    // kind (null until first made).
    QWidget* OptionWidget(PageKind kind) const { return m_options[kind]; }
    QWidget* FunctionPage(PageKind kind) const { return m_pages[kind]; }
    QWidget* CurrentPage() const { return m_currentPage; }
    CAlarmSourceList* AlarmSourceList() const;
    CAlarmLinkagePage* AlarmLinkagePage() const;
    CTVWallPage* TVWallPage() const;

    // Test seam: makers of stand-in pages and option widgets (a maker answering null, or none, lets
    // the page make its own). Set by tests only, before pages are made.
    using Maker = std::function<QWidget*(PageKind kind, QWidget* parent)>;
    static void SetTestMakers(Maker pages, Maker options);

signals:
    void sig_RefreshAlarmSourceList();

public slots:
    void switchPage(int index);
    void onSwitchPre(QWidget* option);
    void slot_showBusImage();

private:
    void setupUi();
    void addEntries();
    void applySkinMetrics();
    void openAlarmLinkage();
    // Takes the current page out of the right-hand area; whether it was the alarm linkage page.
    bool leaveCurrentPage();
    QWidget* page(PageKind kind);
    QWidget* makePage(PageKind kind);
    QWidget* makeOption(PageKind kind);
    void wireTVWallPage();
    void wireMonitorPlanPage();
    void wireAlarmLinkagePage();

    QHBoxLayout* m_pageLayout = nullptr;
    QWidget* m_optionPanel = nullptr;
    QVBoxLayout* m_optionLayout = nullptr;
    QWidget* m_rightArea = nullptr;
    QHBoxLayout* m_rightLayout = nullptr;
    CMyToolBox* m_toolBox = nullptr;
    QWidget* m_options[KindCount] = {};
    QWidget* m_pages[KindCount] = {};
    QWidget* m_currentPage = nullptr;
    QList<PageKind> m_entries; // tool-box entry index -> page kind
};
