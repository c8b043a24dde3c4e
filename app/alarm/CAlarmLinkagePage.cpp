// The alarm-linkage editor: its form, looks and connections.
#include "CAlarmLinkagePage.h"

#include "AlarmSourceLink.h"
#include "CInitLanguage.h"
#include "CMyDeviceListModel.h"
#include "CPictureButton.h"
#include "FormWidgets.h"
#include "MainWindowLink.h"
#include "RuntimeState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Builds the editor page in code and makes it ready for use; reacting to the user is left to the
// slots that Connect binds. The constructor fixes the order: widgets and layouts come first, since
// texts, styles, table and lists all go through member pointers that have no value until BuildForm
// sets them. The lists are filled before any signal is connected, so the first entries do not set
// off slots. RuntimeState is the shared source of looks: it gives the style strings, the
// picture-button skins and the pane order.
QString Skin(const char* key) {
    return RuntimeState::GetInstance()->GetStyleValue(QLatin1String(key), QStringLiteral("OEMStyle.conf"));
}

} // namespace

CAlarmLinkagePage::CAlarmLinkagePage(QWidget* parent) : QWidget(parent) {
    BuildForm();
    SetTexts();
    ApplyStyles();
    SetUpPolicyTable();
    m_editStayTime->setText(QStringLiteral("20"));
    BoundStayTimeField();
    FillLists();
    for (CPictureButton* button : {m_btnEmap, m_btnAlarmCap, m_btnSound}) {
        button->setCheckable(true);
        RuntimeState::GetInstance()->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                                            QStringLiteral("PicSetting.Conf"));
    }
    for (CPictureButton* button : {m_btnSave, m_btnCancel})
        RuntimeState::GetInstance()->ApplyPictureButtonSkin(button, QStringLiteral("MainWig_Operate_Btn"),
                                                            QStringLiteral("PicSetting.Conf"));
    // The time before the alarm leaves no choice, as its list holds the single entry 0. Hidden
    // widgets take no room, so their row of the storage grid closes up.
    m_lbtimeBeforeAlarm->hide();
    m_cmbTimeBefore->hide();
    for (QGridLayout* grid : {m_gridNotice, m_gridStore, m_gridWall})
        grid->setAlignment(Qt::AlignLeft);
    Connect();
}

CAlarmLinkagePage::~CAlarmLinkagePage() {
    // The clone belongs to the page and goes with it; deleting null is harmless when there is no
    // clone. m_listSource is the list's own record and is not deleted here. The widgets are
    // children of the page, so Qt deletes them.
    delete m_workSource;
}

// The names given to the widgets are also what the # selectors in ApplyStyles look for, so a
// renamed widget loses its style unless the selector changes with it.
void CAlarmLinkagePage::BuildForm() {
    setObjectName(QStringLiteral("CAlarmLinkagePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_widgetAlarmType = Named<QWidget>(this, "m_widgetAlarmType");
    auto* typeRow = new QHBoxLayout(m_widgetAlarmType);
    m_lbAlarmType = Named<QLabel>(m_widgetAlarmType, "m_lbAlarmType");
    m_cmbAlarmType = Named<QComboBox>(m_widgetAlarmType, "m_cmbAlarmType");
    m_cmbAlarmType->setMinimumWidth(120);
    typeRow->addWidget(m_lbAlarmType);
    typeRow->addWidget(m_cmbAlarmType);
    typeRow->addStretch(1);
    column->addWidget(m_widgetAlarmType);

    // Created without a parent because the page already has its one top-level layout, column; the
    // addLayout call below puts this one under it and takes ownership. The cast tells the template
    // that the null stands for a widget.
    m_paneLayout = NamedLayout<QHBoxLayout>(static_cast<QWidget*>(nullptr), "m_paneLayout");
    m_paneLayout->setSpacing(0);
    m_widgetLeft = Named<QWidget>(this, "m_widgetLeft");
    auto* left = new QVBoxLayout(m_widgetLeft);
    left->setContentsMargins(0, 0, 0, 0);
    m_tableAlarm = Named<QTableWidget>(m_widgetLeft, "m_tableAlarm");
    left->addWidget(m_tableAlarm, 1);
    left->addWidget(BuildParameterFrame());
    m_widgetRight = Named<QWidget>(this, "m_widgetRight");
    auto* right = new QVBoxLayout(m_widgetRight);
    right->setContentsMargins(0, 0, 0, 0);
    m_treeDevice = Named<QTreeView>(m_widgetRight, "m_treeDevice");
    right->addWidget(m_treeDevice);
    m_widgetRight->setFixedWidth(220);
    m_paneLayout->addWidget(m_widgetLeft, 1);
    m_paneLayout->addWidget(m_widgetRight);
    column->addLayout(m_paneLayout, 1);

    m_widgetLink = Named<QWidget>(this, "m_widgetLink");
    auto* bottom = new QHBoxLayout(m_widgetLink);
    m_btnSave = Named<CPictureButton>(m_widgetLink, "m_btnSave");
    m_btnCancel = Named<CPictureButton>(m_widgetLink, "m_btnCancel");
    bottom->addStretch(1);
    bottom->addWidget(m_btnSave);
    bottom->addWidget(m_btnCancel);
    column->addWidget(m_widgetLink);
}

// Needs m_widgetLeft, the parent of the frame, to exist already. In each group a label in row 0
// serves as heading, as no title is set on the box itself.
QWidget* CAlarmLinkagePage::BuildParameterFrame() {
    m_frame = Named<QFrame>(m_widgetLeft, "frame");
    // The groups take what room the page has rather than widening the page.
    m_frame->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* rows = new QVBoxLayout(m_frame);
    m_linkChannel = Named<QWidget>(m_frame, "linkChannel");
    auto* channelRow = new QHBoxLayout(m_linkChannel);
    channelRow->setContentsMargins(0, 0, 0, 0);
    m_lbLinkChannle = Named<QLabel>(m_linkChannel, "m_lbLinkChannle");
    channelRow->addWidget(m_lbLinkChannle);
    rows->addWidget(m_linkChannel);

    auto* groups = new QGridLayout;
    m_linkbase = Named<QGroupBox>(m_frame, "linkbase");
    auto* base = new QGridLayout(m_linkbase);
    m_lbLinkParam = Named<QLabel>(m_linkbase, "m_lbLinkParam");
    m_lbWndNo = Named<QLabel>(m_linkbase, "m_lbWndNo");
    m_cmbWndNo = Named<QComboBox>(m_linkbase, "m_cmbWndNo");
    m_lbPreset = Named<QLabel>(m_linkbase, "m_lbPreset");
    m_spPreset = Named<QComboBox>(m_linkbase, "m_spPreset");
    m_lbStayTime = Named<QLabel>(m_linkbase, "m_lbStayTime");
    m_editStayTime = Named<QLineEdit>(m_linkbase, "m_editStayTime");
    base->addWidget(m_lbLinkParam, 0, 0, 1, 2);
    base->addWidget(m_lbWndNo, 1, 0);
    base->addWidget(m_cmbWndNo, 1, 1);
    base->addWidget(m_lbPreset, 2, 0);
    base->addWidget(m_spPreset, 2, 1);
    base->addWidget(m_lbStayTime, 3, 0);
    base->addWidget(m_editStayTime, 3, 1);
    groups->addWidget(m_linkbase, 0, 0);

    m_linkWall = Named<QGroupBox>(m_frame, "linkWall");
    m_gridWall = NamedLayout<QGridLayout>(m_linkWall, "m_gridWall");
    m_lbLinkWall = Named<QLabel>(m_linkWall, "m_lbLinkWall");
    m_lbDecorde = Named<QLabel>(m_linkWall, "m_lbDecorde");
    m_cmbDecoder = Named<QComboBox>(m_linkWall, "m_cmbDecoder");
    m_lbDecChannel = Named<QLabel>(m_linkWall, "m_lbDecChannel");
    m_cmbDecoderChannel = Named<QComboBox>(m_linkWall, "m_cmbDecoderChannel");
    m_gridWall->addWidget(m_lbLinkWall, 0, 0, 1, 2);
    m_gridWall->addWidget(m_lbDecorde, 1, 0);
    m_gridWall->addWidget(m_cmbDecoder, 1, 1);
    m_gridWall->addWidget(m_lbDecChannel, 2, 0);
    m_gridWall->addWidget(m_cmbDecoderChannel, 2, 1);
    groups->addWidget(m_linkWall, 0, 1);

    m_groupBoxLinkSave = Named<QGroupBox>(m_frame, "m_groupBoxLinkSave");
    m_gridStore = NamedLayout<QGridLayout>(m_groupBoxLinkSave, "m_gridStore");
    m_lbLinkStore = Named<QLabel>(m_groupBoxLinkSave, "m_lbLinkStore");
    m_ckLinkSave = Named<QCheckBox>(m_groupBoxLinkSave, "m_ckLinkSave");
    m_lbtimeBeforeAlarm = Named<QLabel>(m_groupBoxLinkSave, "m_lbtimeBeforeAlarm");
    m_cmbTimeBefore = Named<QComboBox>(m_groupBoxLinkSave, "m_cmbTimeBefore");
    m_lbTimeAfterAlarm = Named<QLabel>(m_groupBoxLinkSave, "m_lbTimeAfterAlarm");
    m_cmbTimeAfter = Named<QComboBox>(m_groupBoxLinkSave, "m_cmbTimeAfter");
    m_gridStore->addWidget(m_lbLinkStore, 0, 0, 1, 2);
    m_gridStore->addWidget(m_ckLinkSave, 1, 0, 1, 2);
    m_gridStore->addWidget(m_lbtimeBeforeAlarm, 2, 0);
    m_gridStore->addWidget(m_cmbTimeBefore, 2, 1);
    m_gridStore->addWidget(m_lbTimeAfterAlarm, 3, 0);
    m_gridStore->addWidget(m_cmbTimeAfter, 3, 1);
    groups->addWidget(m_groupBoxLinkSave, 1, 0);

    m_groupBoxAlarmReport = Named<QGroupBox>(m_frame, "m_groupBoxAlarmReport");
    m_gridNotice = NamedLayout<QGridLayout>(m_groupBoxAlarmReport, "m_gridNotice");
    m_lbAlarmReport = Named<QLabel>(m_groupBoxAlarmReport, "m_lbAlarmReport");
    m_btnEmap = Named<CPictureButton>(m_groupBoxAlarmReport, "m_btnEmap");
    m_btnAlarmCap = Named<CPictureButton>(m_groupBoxAlarmReport, "m_btnAlarmCap");
    m_btnSound = Named<CPictureButton>(m_groupBoxAlarmReport, "m_btnSound");
    m_gridNotice->addWidget(m_lbAlarmReport, 0, 0);
    m_gridNotice->addWidget(m_btnEmap, 1, 0);
    m_gridNotice->addWidget(m_btnAlarmCap, 2, 0);
    m_gridNotice->addWidget(m_btnSound, 3, 0);
    groups->addWidget(m_groupBoxAlarmReport, 1, 1);
    // Column 2 holds no widget. Its stretch takes up the spare width, so the two group columns
    // stay together at the left when the frame is wide.
    groups->setColumnStretch(2, 1);
    rows->addLayout(groups);
    return m_frame;
}

void CAlarmLinkagePage::SetTexts() {
    // Rebuilt on each call because it holds this page's own label pointers; made static, it would
    // go on naming the labels of the first page created. The keys are passed on exactly as
    // written, so the spelling of one may change only together with the language entry it names.
    const struct {
        QLabel* label;
        const char* key;
    } labels[] = {
        {m_lbAlarmType, "Alarm.Alarm type"},
        {m_lbLinkChannle, "Alarm.Link channel cfg"},
        {m_lbLinkParam, "Alarm.Link Param"},
        {m_lbWndNo, "Alarm.Wnd"},
        {m_lbPreset, "Alarm.Preset point"},
        {m_lbStayTime, "Alarm.Stay time"},
        {m_lbLinkWall, "Alarm.Link TVWall"},
        {m_lbDecorde, "Alarm.Decoder"},
        {m_lbDecChannel, "Alarm.Dec Channel"},
        {m_lbLinkStore, "Alarm.Link Storyage"},
        {m_lbtimeBeforeAlarm, "Alarm.Record Time before Alarm"},
        {m_lbTimeAfterAlarm, "Alarm.Record Time after Alarm"},
        {m_lbAlarmReport, "Alarm.Alarm prompt"},
    };
    for (const auto& entry : labels)
        entry.label->setText(LanguageText(entry.key));
    m_ckLinkSave->setText(LanguageText("Alarm.LinkEnable"));
    m_btnEmap->setText(LanguageText("Alarm.Location Emap"));
    m_btnAlarmCap->setText(LanguageText("Alarm.Capture picture"));
    m_btnSound->setText(LanguageText("Alarm.Sound"));
    m_btnSave->setText(LanguageText("Alarm.Save"));
    m_btnCancel->setText(LanguageText("Alarm.Cancel"));
}

// The skin values are inserted between the braces as ready style declarations. Naming the widget
// in the selector keeps the border or background to that widget, where a bare declaration would
// also reach its children.
void CAlarmLinkagePage::ApplyStyles() {
    m_widgetRight->setStyleSheet(
        QStringLiteral("QWidget#m_widgetRight{border-left:1px solid gray;%1}").arg(Skin("/MultiView/MAIN_BKGround")));
    ApplyPaneOrder();
    if (RuntimeState::GetInstance()->GetOEMType() == 0)
        m_frame->setStyleSheet(
            QStringLiteral("#frame{background:rgb(241,242,243);border-top:1px solid "
                           "rgb(210,210,210);border-bottom:1px solid rgb(210,210,210);color:#666666;}"));
    else
        m_frame->setStyleSheet(QStringLiteral("#frame{%1}").arg(Skin("/MultiView/SUB_BKGround")));
    m_widgetAlarmType->setStyleSheet(
        QStringLiteral("QWidget#m_widgetAlarmType{%1}").arg(Skin("/MultiView/TITLE_BKGround")));
    // Save and Cancel lie on the light operate picture: their labels take the skin's text colour, as
    // the same buttons do on the other pages.
    const QString text = RuntimeState::GetInstance()->m_mainFontColorText;
    // Both values go in with one arg call, which replaces the markers in a single pass, so a
    // percent sign inside the skin text is not taken for a marker. A selector with a name outranks
    // plain QToolButton, so Save and Cancel get their own colour, black when the skin gives none,
    // and not white.
    m_widgetLink->setStyleSheet(
        QStringLiteral("QWidget#m_widgetLink{%1} QToolButton{border:0px; color:white} "
                       "QToolButton#m_btnSave, QToolButton#m_btnCancel{color:%2}")
            .arg(Skin("/MultiView/TAIL_BKGround"), text.isEmpty() ? QStringLiteral("black") : text));
}

// Swaps the panes when m_leftRight is not 0; otherwise the order from BuildForm stays. Removing a
// widget from a layout neither deletes it nor changes its parent, but its stretch is lost, so the
// table side is given stretch 1 again.
void CAlarmLinkagePage::ApplyPaneOrder() {
    if (RuntimeState::GetInstance()->m_leftRight == 0)
        return;
    m_paneLayout->removeWidget(m_widgetLeft);
    m_paneLayout->removeWidget(m_widgetRight);
    m_paneLayout->addWidget(m_widgetRight);
    m_paneLayout->addWidget(m_widgetLeft, 1);
}

void CAlarmLinkagePage::SetUpPolicyTable() {
    // Follows the order of the Column enum. These are language keys, translated at each call,
    // which is why the array can be static. A column added to the enum needs an entry here, or its
    // key is null.
    static const char* const kHeaders[ColumnCount] = {"Alarm.Device name", "Alarm.ChannelNo",    "Alarm.Wnd",
                                                      "Alarm.Stay time",   "Alarm.Preset point", "Alarm.LinkWall",
                                                      "Alarm.Delete"};
    static const int kWidths[ColumnCount - 1] = {130, 70, 70, 80, 70, 130};
    m_tableAlarm->setColumnCount(ColumnCount);
    m_tableAlarm->setRowCount(0);
    QStringList headers;
    for (const char* key : kHeaders)
        headers << LanguageText(key);
    m_tableAlarm->setHorizontalHeaderLabels(headers);
    // A column is never narrower than its title needs in the current language and style.
    QHeaderView* header = m_tableAlarm->horizontalHeader();
    // Applies the style to the header first, so that the size hints below are measured with its
    // final font and margins.
    header->ensurePolished();
    // With a base width of 70, a title that needs 95 gets 95, and one that needs 50 still gets 70.
    // The last column is left out because it is stretched over the remaining width.
    for (int column = 0; column < ColumnCount - 1; ++column)
        m_tableAlarm->setColumnWidth(column, qMax(kWidths[column], header->sectionSizeHint(column)));
    header->setStretchLastSection(true);
    m_tableAlarm->verticalHeader()->setDefaultSectionSize(25);
    m_tableAlarm->verticalHeader()->hide();
    m_tableAlarm->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tableAlarm->setSelectionMode(QAbstractItemView::SingleSelection);
    // Text typed straight into a cell would change the display without changing the policy, so
    // edits go through the fields.
    m_tableAlarm->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableAlarm->setAlternatingRowColors(true);
    if (RuntimeState::GetInstance()->GetOEMType() == 0)
        m_tableAlarm->setStyleSheet(
            QStringLiteral("QTableWidget{alternate-background-color: rgb(223,223,225);background: rgb(239,239,241);}"));

    m_treeDevice->setModel(CMyDeviceListModel::GetInstance());
    m_treeDevice->header()->hide();
    m_treeDevice->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeDevice->header()->setStretchLastSection(false);
    m_treeDevice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_treeDevice->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// The position in the window and preset lists is itself a value: entry n is window n, stored as n
// - 1, or preset n, stored as n. Inserting or reordering entries would change what the slots
// store. Entry 3, for example, gives window 2 in a policy, but preset 3.
void CAlarmLinkagePage::FillLists() {
    m_cmbWndNo->addItem(LanguageText("Alarm.AutoWnd"));
    for (int n = 1; n <= 9; ++n)
        m_cmbWndNo->addItem(QString::number(n));
    m_spPreset->addItem(LanguageText("Alarm.NoLink"), 0);
    for (int n = 1; n <= 256; ++n)
        m_spPreset->addItem(QString::number(n), n);
    m_cmbTimeBefore->setEditable(false);
    m_cmbTimeAfter->setEditable(false);
    m_cmbTimeBefore->addItem(QStringLiteral("0"));
    m_cmbTimeBefore->setCurrentIndex(0);
    for (int seconds = 20; seconds <= 120; seconds += 20)
        m_cmbTimeAfter->addItem(QString::number(seconds));
    slot_updateDecoder();
    // The decoder list's own change signal is not connected yet.
    slot_decoderChanged(m_cmbDecoder->currentIndex());
}

void CAlarmLinkagePage::Connect() {
    // currentIndexChanged also fires when code sets an entry, activated only when the user picks
    // one. Slots that write to a policy are therefore bound to activated or textEdited, so showing
    // a clicked row in the fields is not mistaken for an edit.
    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    const auto activated = QOverload<int>::of(&QComboBox::activated);
    connect(m_cmbAlarmType, indexChanged, this, &CAlarmLinkagePage::slot_AlarmTypeChanged);
    connect(m_cmbAlarmType, indexChanged, this, &CAlarmLinkagePage::slot_selectAlarmTypeChanged);
    connect(m_ckLinkSave, &QCheckBox::stateChanged, this, &CAlarmLinkagePage::slot_stateChanged);
    connect(m_btnSave, &CPictureButton::clicked, this, &CAlarmLinkagePage::slot_btnSave);
    connect(m_btnCancel, &CPictureButton::clicked, this, &CAlarmLinkagePage::slot_btnCancel);
    connect(m_treeDevice, &QTreeView::clicked, this, &CAlarmLinkagePage::slot_ClickDeviceTree);
    connect(m_treeDevice, &QTreeView::doubleClicked, this, &CAlarmLinkagePage::slot_DbClickDeviceTree);
    connect(m_tableAlarm, &QTableWidget::cellPressed, this, &CAlarmLinkagePage::slot_CellClicked);
    // Dragging with the button held enters new cells without a new press; this keeps the fields
    // and m_curRow with the row under the pointer.
    connect(m_tableAlarm, &QTableWidget::cellEntered, this, &CAlarmLinkagePage::slot_CellClicked);
    connect(m_cmbWndNo, activated, this, &CAlarmLinkagePage::slot_wndnoChanged);
    connect(m_spPreset, activated, this, &CAlarmLinkagePage::slot_presetChanged);
    connect(m_editStayTime, &QLineEdit::textEdited, this, &CAlarmLinkagePage::slot_stayTimeChanged);
    // A new choice by the user emits currentIndexChanged before activated: the channel list is
    // refilled first, and then slot_decoderActived clears the old link.
    connect(m_cmbDecoder, indexChanged, this, &CAlarmLinkagePage::slot_decoderChanged);
    connect(m_cmbDecoder, activated, this, &CAlarmLinkagePage::slot_decoderActived);
    connect(m_cmbDecoderChannel, activated, this, &CAlarmLinkagePage::slot_decoderChannelChanged);
    // The window is known only as a QObject, so signal and slot are matched by their text at run
    // time; a changed signature would fail here without a compile error. Without a window the
    // signal stays unconnected.
    if (QObject* window = MainWindowLink::Window())
        connect(this, SIGNAL(sig_sendBackProgressInfo(int)), window, SLOT(slot_SendBackUpProgress(int)));
}
