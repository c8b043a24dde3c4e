#pragma once

class CAlarmNoticeBar;
class CPictureButton;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The widgets of the main window, made children of the window by SetupUi. The object names are
// those the skin, the style sheets, the slots bound by name and the tests address.
class CMainWidgetForm {
public:
    void SetupUi(QFrame* window);

    QVBoxLayout* verticalLayout_2 = nullptr;
    QWidget* topWiget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QWidget* TextLogoWidget = nullptr;
    QWidget* m_topWidget = nullptr;
    QWidget* sysButton = nullptr;
    QHBoxLayout* m_sysbtnLayout = nullptr;
    CPictureButton* m_KeyMenu = nullptr;
    CPictureButton* Minibtn = nullptr;
    CPictureButton* maxBtn = nullptr;
    CPictureButton* closeBtn = nullptr;
    QWidget* tabWidget = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QToolButton* tabpage_Monitor = nullptr;
    QToolButton* tabpage_PlayBack = nullptr;
    QToolButton* tabpage_PersonnelManage = nullptr;
    QToolButton* tabpage_DevManage = nullptr;
    QToolButton* tabpage_BusinessManage = nullptr;
    QToolButton* tabpage_SystemManage = nullptr;
    QToolButton* m_btnFullScreen = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* OptionWidget = nullptr;
    QVBoxLayout* vLayout_option = nullptr;
    QWidget* CenterWidget = nullptr;
    QVBoxLayout* CenterLayout = nullptr;
    QWidget* statusBar = nullptr;
    CAlarmNoticeBar* m_alarmNoticeBar = nullptr;
};
