#pragma once

class CPictureButton;
class CTopMoveWiget;
class QDialog;
class QGridLayout;
class QHBoxLayout;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The widgets of the playback page, made children of the page by SetupUi. The object names are those
// the skin, the style sheets, the slots bound by name and the tests address.
class CPlayBackDlgForm {
public:
    void SetupUi(QDialog* page);

    QGridLayout* m_gridLayout = nullptr;
    QWidget* topWiget = nullptr;
    QGridLayout* gridLayout = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    CTopMoveWiget* TextLogoWidget = nullptr;
    CTopMoveWiget* m_topWidget = nullptr;
    QWidget* sysButton = nullptr;
    QHBoxLayout* m_sysbtnLayout = nullptr;
    CPictureButton* Minibtn = nullptr;
    CPictureButton* maxBtn = nullptr;
    CPictureButton* closeBtn = nullptr;
    QWidget* tabWidget_2 = nullptr;
    QWidget* widget = nullptr;
    QWidget* tabWidget_3 = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QToolButton* tabpage_Monitor = nullptr;
    QToolButton* tabpage_PlayBack = nullptr;
    QToolButton* tabpage_PersonnelManage = nullptr;
    QToolButton* tabpage_DevManage = nullptr;
    QToolButton* tabpage_BusinessManage = nullptr;
    QToolButton* tabpage_SystemManage = nullptr;
    QToolButton* tabpage_fullScreen = nullptr;
    QWidget* left = nullptr;
    QVBoxLayout* leftLayout = nullptr;
    QWidget* m_disPlayWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QWidget* statusBar = nullptr;
};
