/*
 * Switches one drag-only device tree between two models as the wall's mode changes. Construction
 * creates both models, then the buttons and the tree, and connects the click slots by object name
 * last. A click runs showMode, which sets both buttons and the tree's model and then emits
 * editModeChanged. The tree has no model until a click or the first showEvent gives it one.
 */
#include "CTVWallOption.h"

#include "CInitLanguage.h"
#include "CMyDeviceListModeModel.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QToolButton>
#include <QTreeView>

namespace {

const char kModeButtonStyle[] =
    "QToolButton{border:1px outset #9a9a9a;"
    "background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #f2f2f2,stop:1 #cfcfcf);}"
    "QToolButton:hover{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #d8e8fa,stop:1 #8fb8e8);}"
    "QToolButton:checked{background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #bcd6f5,stop:1 #6f9fd8);}";

} // namespace

CTVWallOption::CTVWallOption(QWidget* parent)
    : QWidget(parent), m_decoderModel(new CMyDeviceListModeModel(ListModeDecoders, this)),
      m_channelModel(new CMyDeviceListModeModel(ListMode(ListModeDevices | ListModeChannels), this)) {
    // A queued connection can carry editModeChanged's argument only if its type is registered.
    qRegisterMetaType<EDITMODE>("EDITMODE");
    setupUi();
    // Finds the buttons by object name, so it must follow setupUi; renaming a button drops its
    // slot without a compile error.
    QMetaObject::connectSlotsByName(this);
}

void CTVWallOption::setupUi() {
    resize(195, 300);
    setStyleSheet(QLatin1String(kModeButtonStyle));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    CInitLanguage* language = CInitLanguage::GetInstance();
    const auto makeButton = [&](const char* name, const char* key, bool checked) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setChecked(checked);
        button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        button->setText(language->GetText(QLatin1String(key)));
        return button;
    };
    m_TVWallEditModeBtn = makeButton("m_TVWallEditModeBtn", "TVWall.TVWallConfig", true);
    m_MonitorPlanModeBtn = makeButton("m_MonitorPlanModeBtn", "TVWall.TourConfig", false);
    m_deviceTree = new QTreeView(this);
    m_deviceTree->setObjectName(QStringLiteral("m_deviceTree"));
    m_deviceTree->setDragDropMode(QAbstractItemView::DragOnly);
    m_deviceTree->header()->setVisible(false);
    m_deviceTree->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    grid->addWidget(m_TVWallEditModeBtn, 0, 0);
    grid->addWidget(m_MonitorPlanModeBtn, 0, 1);
    grid->addWidget(m_deviceTree, 1, 0, 1, 2);
}

// A checkable button toggles on each click, so clicking the active one would uncheck it; setting
// both from the mode undoes that. The signal goes out even when the mode stays the same.
void CTVWallOption::showMode(EDITMODE mode) {
    m_TVWallEditModeBtn->setChecked(mode == EDITMODE_LAYOUT);
    m_MonitorPlanModeBtn->setChecked(mode == EDITMODE_TOUR);
    m_deviceTree->setModel(mode == EDITMODE_LAYOUT ? m_decoderModel : m_channelModel);
    emit editModeChanged(mode);
}

void CTVWallOption::on_m_TVWallEditModeBtn_clicked() {
    showMode(EDITMODE_LAYOUT);
}

void CTVWallOption::on_m_MonitorPlanModeBtn_clicked() {
    showMode(EDITMODE_TOUR);
}

// Follows the checked button without emitting editModeChanged, since showing the panel changes no
// mode.
void CTVWallOption::showEvent(QShowEvent* event) {
    m_deviceTree->setModel(m_TVWallEditModeBtn->isChecked() ? m_decoderModel : m_channelModel);
    QWidget::showEvent(event);
}
