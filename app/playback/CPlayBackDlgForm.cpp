/*
 * Builds the widgets of the playback page and their nested layouts: a title band with the system
 * buttons and the tab strip on top, a left column beside the display area, and a status bar below.
 * SetupUi makes each widget under its parent, keeps the pointers the page needs in the form's
 * public members and then places the four main parts in the page's grid. The layouts of the left
 * column and the display area stay empty here. Slots are bound by object name as the last step, so
 * the widgets have to exist and be named before it.
 */
#include "CPlayBackDlgForm.h"

#include "CPictureButton.h"
#include "CTopMoveWiget.h"
#include "FormWidgets.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPageWidth = 1046;
constexpr int kPageHeight = 772;

// Makes one button of the tab strip. It takes no keyboard focus, so a click leaves the focus where
// it was. The playback page's own tab is the one made not checkable, so a click cannot switch its
// state.
QToolButton* TabButton(QWidget* parent, const char* name, bool checkable) {
    auto* button = Named<QToolButton>(parent, name);
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRaise(true);
    button->setMinimumWidth(80);
    return button;
}

} // namespace

void CPlayBackDlgForm::SetupUi(QDialog* page) {
    page->setObjectName(QStringLiteral("CPlayBackDlg"));
    page->resize(kPageWidth, kPageHeight);
    m_gridLayout = NamedLayout<QGridLayout>(page, "m_gridLayout");
    m_gridLayout->setContentsMargins(1, 1, 1, 1);

    topWiget = Named<QWidget>(page, "topWiget");
    topWiget->setFixedHeight(64);
    gridLayout = NamedLayout<QGridLayout>(topWiget, "gridLayout");
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // Made without a parent because topWiget already has gridLayout, and a widget takes only one
    // layout of its own. addLayout below gives it its place and its parent.
    horizontalLayout_7 = NamedLayout<QHBoxLayout>(static_cast<QWidget*>(nullptr), "horizontalLayout_7");
    horizontalLayout_7->setSpacing(0);
    TextLogoWidget = Named<CTopMoveWiget>(topWiget, "TextLogoWidget");
    TextLogoWidget->setFixedWidth(400);
    TextLogoWidget->setMaximumHeight(40);
    m_topWidget = Named<CTopMoveWiget>(topWiget, "m_topWidget");
    m_topWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_topWidget->setMaximumHeight(40);
    horizontalLayout_7->addWidget(TextLogoWidget);
    horizontalLayout_7->addWidget(m_topWidget, 1);
    gridLayout->addLayout(horizontalLayout_7, 0, 0);

    // The system buttons float at the title band's right end; the page keeps them there.
    sysButton = Named<QWidget>(m_topWidget, "sysButton");
    m_sysbtnLayout = NamedLayout<QHBoxLayout>(sysButton, "m_sysbtnLayout");
    m_sysbtnLayout->setSpacing(0);
    m_sysbtnLayout->setContentsMargins(0, 0, 0, 0);
    // The expanding spacer comes first and takes the spare width, which pushes the three buttons
    // to the right end.
    m_sysbtnLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    Minibtn = Named<CPictureButton>(sysButton, "Minibtn");
    maxBtn = Named<CPictureButton>(sysButton, "maxBtn");
    maxBtn->setCheckable(true);
    closeBtn = Named<CPictureButton>(sysButton, "closeBtn");
    for (CPictureButton* button : {Minibtn, maxBtn, closeBtn}) {
        button->setStyleSheet(QStringLiteral("QToolButton{border:0px;}"));
        button->setFocusPolicy(Qt::NoFocus);
        m_sysbtnLayout->addWidget(button);
    }

    tabWidget_2 = Named<QWidget>(topWiget, "tabWidget_2");
    tabWidget_2->setMinimumSize(700, 20);
    auto* tabStrip = NamedLayout<QVBoxLayout>(tabWidget_2, "tabStripLayout");
    tabStrip->setContentsMargins(0, 0, 0, 0);
    widget = Named<QWidget>(tabWidget_2, "widget");
    tabStrip->addWidget(widget);
    auto* widgetLayout = NamedLayout<QVBoxLayout>(widget, "widgetLayout");
    widgetLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget_3 = Named<QWidget>(widget, "tabWidget_3");
    tabWidget_3->setMinimumHeight(22);
    widgetLayout->addWidget(tabWidget_3);
    horizontalLayout_3 = NamedLayout<QHBoxLayout>(tabWidget_3, "horizontalLayout_3");
    horizontalLayout_3->setContentsMargins(4, 0, 4, 0);
    tabpage_Monitor = TabButton(tabWidget_3, "tabpage_Monitor", true);
    tabpage_PlayBack = TabButton(tabWidget_3, "tabpage_PlayBack", false);
    tabpage_PersonnelManage = TabButton(tabWidget_3, "tabpage_PersonnelManage", true);
    tabpage_DevManage = TabButton(tabWidget_3, "tabpage_DevManage", true);
    tabpage_BusinessManage = TabButton(tabWidget_3, "tabpage_BusinessManage", true);
    tabpage_SystemManage = TabButton(tabWidget_3, "tabpage_SystemManage", true);
    for (QToolButton* tab : {tabpage_Monitor, tabpage_PlayBack, tabpage_PersonnelManage, tabpage_DevManage,
                             tabpage_BusinessManage, tabpage_SystemManage})
        horizontalLayout_3->addWidget(tab);
    // This spacer parts the page tabs at the left from the full screen button at the right end.
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tabpage_fullScreen = TabButton(tabWidget_3, "tabpage_fullScreen", true);
    horizontalLayout_3->addWidget(tabpage_fullScreen);
    gridLayout->addWidget(tabWidget_2, 1, 0);

    left = Named<QWidget>(page, "left");
    // With a fixed width here, a wider page gives its extra width to the display area. Of the 1046
    // pixels at the start the margins take 2 and this column 250, which leaves 794 less the grid's
    // spacing.
    left->setFixedWidth(250);
    leftLayout = NamedLayout<QVBoxLayout>(left, "leftLayout");
    m_disPlayWidget = Named<QWidget>(page, "m_disPlayWidget");
    m_disPlayWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    verticalLayout = NamedLayout<QVBoxLayout>(m_disPlayWidget, "verticalLayout");
    verticalLayout->setSpacing(3);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    statusBar = Named<QWidget>(page, "statusBar");
    statusBar->setFixedHeight(25);

    // The band and the status bar span both columns. As their heights are fixed, row 1 takes the
    // spare height; row 2 holds nothing and so adds no height.
    m_gridLayout->addWidget(topWiget, 0, 0, 1, 2);
    m_gridLayout->addWidget(left, 1, 0);
    m_gridLayout->addWidget(m_disPlayWidget, 1, 1);
    m_gridLayout->addWidget(statusBar, 3, 0, 1, 2);
    // Qt looks through the page's children for the names in its slots: one called
    // on_closeBtn_clicked would be bound to closeBtn. A child made or named after this call would
    // not be bound.
    QMetaObject::connectSlotsByName(page);
}
