// The TV-wall page's form: the wall on the left, the tour form and the remote-channel form in the
// right stack, the save bar below; skins, lists and connections.
#include "CTVWallPage.h"

#include "CConfigureHandle.h"
#include "CInitLanguage.h"
#include "CMyTreeForChTour.h"
#include "CPictureButton.h"
#include "CTVWall.h"
#include "DataCenter.h"
#include "FormWidgets.h"
#include "MainWindowLink.h"
#include "RuntimeState.h"
#include "Tree_Item_Node.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstring>

namespace {

QLabel* Label(QWidget* parent, const char* name, const char* key) {
    auto* label = Named<QLabel>(parent, name);
    label->setText(LanguageText(key));
    return label;
}

// A null key leaves the button without text, as for the two on/off switches, which have a label or
// field beside them instead.
CPictureButton* Button(QWidget* parent, const char* name, const char* key, bool checkable = false) {
    auto* button = Named<CPictureButton>(parent, name);
    button->setCheckable(checkable);
    if (key)
        button->setText(LanguageText(key));
    return button;
}

// A row of the grid: label in column 0, field in column 1.
void Row(QGridLayout* grid, QWidget* label, QWidget* field) {
    // Read the row once, before adding anything: the label already makes the grid grow, so asking
    // again would put the field one row lower. An empty QGridLayout counts one row, so the first
    // pair lands in row 1 and the next in row 2.
    const int row = grid->rowCount();
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
}

// A setting the decoder's adapter does not carry: shown as read, never changed, so that no write
// pretends to apply it.
void ShowReadOnly(std::initializer_list<QWidget*> fields) {
    for (QWidget* field : fields) {
        // Qt keeps an explicitly disabled child disabled when its parent is enabled again, so
        // these fields stay grey after setStackBusy(false) enables the whole stack.
        field->setEnabled(false);
        field->setToolTip(LanguageText("TVWall.Not kept by the decoder"));
    }
}

// The note under a form that greys such settings.
QLabel* ReadOnlyNote(QWidget* parent, const char* name) {
    QLabel* note = Label(parent, name, "TVWall.Not kept by the decoder");
    note->setWordWrap(true);
    return note;
}

// The order of the keys matters: the page stores list positions, or numbers worked out from them,
// in the tour records.
void AddTexts(QComboBox* list, std::initializer_list<const char*> keys) {
    for (const char* key : keys)
        list->addItem(LanguageText(key));
}

} // namespace

// The order counts. setupUi creates the widgets that all later steps use, and the wall is loaded
// before connectSignals, so nothing it emits while loading reaches the page's slots. The page
// starts in the layout mode, which matches the button CTVWallOption checks at first.
CTVWallPage::CTVWallPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CTVWallPage"));
    // Until a read is answered the block holds zeros, so its records have no enabled entries and
    // no addresses.
    std::memset(&m_tourBuffer, 0, sizeof m_tourBuffer);
    setupUi();
    m_TVWall->loadFromXML(wallPath());
    // A validator only limits typing: 1000 is refused, but an empty field or 0 passes as
    // unfinished input and text() still returns it. on_m_applyBtn_clicked therefore checks the
    // number again against the usable entries.
    m_leCfgNum->setValidator(new QIntValidator(1, 999, m_leCfgNum));
    m_lePort->setValidator(new QIntValidator(1, 65535, m_lePort));
    m_lePreset->setValidator(new QIntValidator(1, 99999, m_lePreset));
    applySkins();
    connectSignals();
    fillLists();
    m_rightStack->setCurrentIndex(0);
    changeEditMode(EDITMODE_LAYOUT);
    onLinkModeChanged(0);
}

// Loading, saving and the text about a failed save all take the path from here, so they agree on
// the file as long as the user folder stays the same.
QString CTVWallPage::wallPath() const {
    return DataCenter::GetInstance()->UserFolder() + QStringLiteral("/TVWall.xml");
}

void CTVWallPage::setupUi() {
    resize(900, 560);
    auto* page = NamedLayout<QVBoxLayout>(this, "pageLayout");
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    auto* topBar = Named<QWidget>(this, "topBar");
    topBar->setFixedHeight(4);
    page->addWidget(topBar);

    // No parent is given because the page already has its top-level layout and a widget can hold
    // only one; addLayout below hands this one over to the page layout.
    auto* middle = NamedLayout<QHBoxLayout>(static_cast<QWidget*>(nullptr), "middleLayout");
    middle->setSpacing(0);
    m_TVWall = Named<CTVWall>(this, "m_TVWall");
    middle->addWidget(m_TVWall, 1);
    auto* right = NamedLayout<QVBoxLayout>(static_cast<QWidget*>(nullptr), "rightLayout");
    m_rightStack = Named<QStackedWidget>(this, "rightStack");
    m_rightStack->setFixedWidth(300);
    // The order fixes the stack's indexes: 0 is the tour form and 1 the remote form. The slots
    // switch by these numbers and applySkins styles widget(0), so a page inserted before them
    // would break both.
    m_rightStack->addWidget(buildTourForm());
    m_rightStack->addWidget(buildRemoteForm());
    // Outside the stack, which is greyed while the decoder cannot be read.
    m_lbDecoderOffline = Label(this, "m_lbDecoderOffline",
                               "TVWall.The decoder could not be logged in: its tour is read when it logs in again.");
    m_lbDecoderOffline->setWordWrap(true);
    m_lbDecoderOffline->setFixedWidth(300);
    m_lbDecoderOffline->hide();
    right->addWidget(m_lbDecoderOffline);
    right->addWidget(m_rightStack, 1);
    auto* tourButtons = NamedLayout<QHBoxLayout>(static_cast<QWidget*>(nullptr), "tourButtonLayout");
    tourButtons->addStretch(1);
    // These two sit outside the stack, so greying the stack leaves them clickable. That is why
    // on_m_applyBtn_clicked tests whether the stack is enabled, and why changeEditMode shows and
    // hides them separately.
    m_applyBtn = Button(this, "m_applyBtn", "TVWall.Apply");
    m_tourCancelBtn = Button(this, "m_tourCancelBtn", "TVWall.Cancel");
    tourButtons->addWidget(m_applyBtn);
    tourButtons->addWidget(m_tourCancelBtn);
    right->addLayout(tourButtons);
    middle->addLayout(right);
    page->addLayout(middle, 1);

    // Save and Cancel are children of this bar, so changeEditMode hides both in the tour mode by
    // hiding the bar alone.
    m_bottomBar = Named<QWidget>(this, "bottomBar");
    auto* bottom = NamedLayout<QHBoxLayout>(m_bottomBar, "bottomLayout");
    bottom->addStretch(1);
    m_saveBtn = Button(m_bottomBar, "m_saveBtn", "TVWall.Save");
    m_cancelBtn = Button(m_bottomBar, "m_cancelBtn", "TVWall.Cancel");
    bottom->addWidget(m_saveBtn);
    bottom->addWidget(m_cancelBtn);
    page->addWidget(m_bottomBar);
}

// Builds page 0 of the stack. showTourHeader fills its fields from the focused record, and
// on_m_applyBtn_clicked reads them back into it.
QWidget* CTVWallPage::buildTourForm() {
    auto* form = Named<QWidget>(this, "stackpage1");
    auto* column = NamedLayout<QVBoxLayout>(form, "tourLayout");
    m_lbtagetChannel = Named<QLabel>(form, "m_lbtagetChannel");
    // The text contains a device name; without this Qt would guess the format, and a name that
    // looks like markup would be rendered instead of shown.
    m_lbtagetChannel->setTextFormat(Qt::PlainText);
    column->addWidget(m_lbtagetChannel);
    auto* grid = NamedLayout<QGridLayout>(static_cast<QWidget*>(nullptr), "tourGrid");
    m_checkable = Button(form, "m_checkable", nullptr, true);
    Row(grid, Label(form, "m_lbEnable", "TVWall.Enable"), m_checkable);
    m_cbDecodePolicy = Named<QComboBox>(form, "m_cbDecodePolicy");
    Row(grid, Label(form, "m_lbDecodePolicy", "TVWall.Decode policy"), m_cbDecodePolicy);
    m_cbAVDecode = Named<QComboBox>(form, "m_cbAVDecode");
    Row(grid, Label(form, "m_lbAVDecode", "TVWall.AVDecode"), m_cbAVDecode);
    m_cbLinkMode = Named<QComboBox>(form, "m_cbLinkMode");
    Row(grid, Label(form, "m_lbLinkMode", "TVWall.Link mode"), m_cbLinkMode);
    // This label and the stay-time label are kept as members, unlike the others, because
    // onLinkModeChanged hides each together with its field: the number shows in single mode, the
    // stay time in multiple mode.
    m_lbCfgNum = Label(form, "m_lbCfgNum", "TVWall.No.");
    m_leCfgNum = Named<QLineEdit>(form, "m_leCfgNum");
    Row(grid, m_lbCfgNum, m_leCfgNum);
    m_lbStayTime = Label(form, "m_lbStayTime", "TVWall.StayTime(s)");
    m_spStayTime = Named<QSpinBox>(form, "m_spStayTime");
    Row(grid, m_lbStayTime, m_spStayTime);
    ShowReadOnly({m_cbDecodePolicy, m_cbAVDecode});
    column->addLayout(grid);
    column->addWidget(ReadOnlyNote(form, "m_lbTourNote"));
    column->addWidget(Label(form, "m_lbChannelList", "TVWall.Remote channel"));
    // Row k of this list stands for entries[k] of the focused record. Column 0 holds the entry's
    // number and its enable check, column 1 its name, or address and channel when it has no name.
    m_treeChannelList = Named<CMyTreeForChTour>(form, "m_treeChannelList");
    m_treeChannelList->setColumnCount(2);
    m_treeChannelList->setHeaderHidden(true);
    // The list is flat: a click or double click turns a top-level row straight into an entry
    // index.
    m_treeChannelList->setRootIsDecorated(false);
    m_treeChannelList->setDragDropMode(QAbstractItemView::DropOnly);
    m_treeChannelList->setAcceptDrops(true);
    m_treeChannelList->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_treeChannelList->setColumnWidth(0, 20);
    column->addWidget(m_treeChannelList, 1);
    return form;
}

// Builds page 1 of the stack, which edits a single entry. onRomoteChannelModeUI fills it on a
// double click, and only Determine writes it back into the tour block.
QWidget* CTVWallPage::buildRemoteForm() {
    auto* form = Named<QWidget>(this, "stackpage2");
    auto* column = NamedLayout<QVBoxLayout>(form, "remoteLayout");
    column->addWidget(Label(form, "m_lbRemotCfg", "TVWall.RemoteConfigure:"));
    auto* grid = NamedLayout<QGridLayout>(static_cast<QWidget*>(nullptr), "remoteGrid");
    // This field gets no length limit, because setMaxLength counts characters while the decoder's
    // limit is in UTF-8 bytes: 16 two-byte letters already make 32 bytes, one too many.
    // NameProblem checks the size on Determine.
    m_leCfgName = Named<QLineEdit>(form, "m_leCfgName");
    Row(grid, Label(form, "m_lbCfgName", "TVWall.ConfigureName:"), m_leCfgName);
    m_cbDevType = Named<QComboBox>(form, "m_cbDevType");
    Row(grid, Label(form, "m_lbDevType", "TVWall.DeviceType:"), m_cbDevType);
    m_cbRmDev = Named<QComboBox>(form, "m_cbRmDev");
    Row(grid, Label(form, "m_lbRmDev", "TVWall.DeviceName:"), m_cbRmDev);
    m_leIP = Named<QLineEdit>(form, "m_leIP");
    // The address as it is written, without a mask's blanks ("127.0  .0  .1"); what the decoder
    // keeps of it (63 bytes) bounds it.
    m_leIP->setMaxLength(int(sizeof(DecoderTourEntry::address)) - 1);
    Row(grid, Label(form, "m_lbIP", "TVWall.IPAddress:"), m_leIP);
    m_lePort = Named<QLineEdit>(form, "m_lePort");
    Row(grid, Label(form, "m_lbPort", "TVWall.Port:"), m_lePort);
    m_cbRmChannel = Named<QComboBox>(form, "m_cbRmChannel");
    // Editable because a source whose address matches no device of this system has no channel list
    // to offer; its number is then shown as text and can be typed. Determine checks it against
    // SourceChannels either way.
    m_cbRmChannel->setEditable(true);
    Row(grid, Label(form, "m_lbRmChannel", "TVWall.RemoteChannel:"), m_cbRmChannel);
    m_cbStreamType = Named<QComboBox>(form, "m_cbStreamType");
    Row(grid, Label(form, "m_lbStreamType", "TVWall.StreamType:"), m_cbStreamType);
    m_cbProtocol = Named<QComboBox>(form, "m_cbProtocol");
    Row(grid, Label(form, "m_lbProtocol", "TVWall.Protocol:"), m_cbProtocol);
    m_lePreset = Named<QLineEdit>(form, "m_lePreset");
    m_presetEnable = Button(form, "m_presetEnable", nullptr, true);
    auto* preset = new QHBoxLayout;
    preset->addWidget(m_lePreset, 1);
    preset->addWidget(m_presetEnable);
    // Row takes a widget as its field, and here the field is a layout of two, so its steps are
    // repeated by hand, again reading the row before anything is added.
    const int row = grid->rowCount();
    grid->addWidget(Label(form, "m_lbPreset", "TVWall.Preset:"), row, 0);
    grid->addLayout(preset, row, 1);
    m_leUserName = Named<QLineEdit>(form, "m_leUserName");
    Row(grid, Label(form, "m_lbUserName", "TVWall.UserName:"), m_leUserName);
    m_lePassword = Named<QLineEdit>(form, "m_lePassword");
    m_lePassword->setEchoMode(QLineEdit::Password);
    // The decoder keeps 31 bytes of each.
    m_leUserName->setMaxLength(int(sizeof(DecoderTourEntry::userName)) - 1);
    // Characters and bytes agree here only for Latin-1 text; LoginProblem refuses other characters
    // on Determine.
    m_lePassword->setMaxLength(int(sizeof(DecoderTourEntry::password)) - 1);
    Row(grid, Label(form, "m_lbPassword", "TVWall.Password:"), m_lePassword);
    // The source protocol too: the decoder keeps only some of the listed ones and reads the others
    // back as its own, so a choice here would be lost on Apply without a word.
    ShowReadOnly({m_cbDevType, m_cbProtocol, m_lePreset, m_presetEnable});
    column->addLayout(grid);
    column->addWidget(ReadOnlyNote(form, "m_lbRemoteNote"));
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Determine changes only the block in memory and the list row; nothing is sent to the decoder
    // until Apply.
    m_determineBtn = Button(form, "m_determineBtn", "TVWall.Determine");
    m_remoteCancelBtn = Button(form, "m_remoteCancelBtn", "TVWall.Cancel");
    buttons->addWidget(m_determineBtn);
    buttons->addWidget(m_remoteCancelBtn);
    column->addLayout(buttons);
    return form;
}

// Needs the finished form: it uses the buttons and the stack's first page.
void CTVWallPage::applySkins() {
    const RuntimeState* state = RuntimeState::GetInstance();
    const QString file = QStringLiteral("PicSetting.Conf");
    for (CPictureButton* button :
         {m_determineBtn, m_cancelBtn, m_saveBtn, m_applyBtn, m_tourCancelBtn, m_remoteCancelBtn})
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"), file);
    for (CPictureButton* button : {m_presetEnable, m_checkable})
        state->ApplyPictureButtonSkin(button, QStringLiteral("MainWig_onOFF_Chk"), file);
    // The selector names the page's object, so the border stays off the widgets inside it. The
    // configured value replaces %1 inside the braces, so it has to consist of style declarations.
    m_rightStack->widget(0)->setStyleSheet(
        QStringLiteral("QWidget#stackpage1{\tborder-left:1px solid #b2b2b2;%1}")
            .arg(state->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), QStringLiteral("OEMStyle.conf"))));
}

// Runs after connectSignals, so the first item added to the link-mode list already calls
// onLinkModeChanged(0). The list of devices is not filled here but in showEvent, which rebuilds it
// each time the page is shown.
void CTVWallPage::fillLists() {
    // The position is the stored streamType: 0 for the main stream, 1 for the sub stream.
    AddTexts(m_cbStreamType, {"MainStream", "SubStream"});
    m_cbProtocol->addItems({QStringLiteral("TCP"), QStringLiteral("UDP")});
    AddTexts(m_cbAVDecode, {"Only Video", "Only Audio", "Video & Audio"});
    // The stored policy is the position minus 2: a record with -2 shows the first text, 0 the
    // third and 2 the last. Adding or removing a text at the front would shift all of them.
    AddTexts(m_cbDecodePolicy, {"The real-time", "Real-time", "Defalut", "Fluent", "The most fluent"});
    m_cbDecodePolicy->setCurrentIndex(2);
    // Position 0 means one fixed source; any other stored linkMode is treated as a tour of
    // several.
    AddTexts(m_cbLinkMode, {"Single", "multiple"});
    // The positions must match the second column of kProtocols. Codes 5 and 6, for instance, both
    // show position 3, RtspSony, and code 14 shows position 9, the last.
    AddTexts(m_cbDevType, {"IPC", "Rtsp", "Halvo", "RtspSony", "RtspHuangHe", "NCPT_BELL", "VIVOTECK", "RtspSANYO",
                           "RtspSANSUMG", "RtspXWRJ"});
    m_cbDevType->setCurrentIndex(0);
}

void CTVWallPage::connectSignals() {
    // A decoder id of -1 means no cell is focused, and the slot then just empties the form.
    connect(m_TVWall, &CTVWall::channelFocused, this, &CTVWallPage::changeFocusedChannel);
    connect(m_TVWall, &CTVWall::screenNumChanged, this, &CTVWallPage::screenNumChanged);
    CConfigureHandle* handle = CConfigureHandle::GetInstance();
    // This signal and digiChTourSeted answer the requests that requestTour and Apply count. Each
    // answer must arrive here, since lendEnded lowers the count and the stack stays disabled until
    // it reaches zero.
    connect(handle, &CConfigureHandle::updateDigiChTourCfg, this, &CTVWallPage::updateDigiChTour);
    connect(handle, &CConfigureHandle::sig_deviceLogined, this, &CTVWallPage::deviceLogined);
    // Goes on to deviceLogined only while no request is unanswered, so a login reported by both
    // signals does not have its tours read twice.
    connect(handle, &CConfigureHandle::sig_deviceOnline, this, &CTVWallPage::deviceOnline);
    connect(handle, &CConfigureHandle::sig_deviceLoginFailed, this, &CTVWallPage::deviceLoginFailed);
    connect(handle, &CConfigureHandle::sig_deviceOffline, this, &CTVWallPage::deviceOffline);
    connect(handle, &CConfigureHandle::digiChTourSeted, this, &CTVWallPage::digiChTourCfgSeted);
    connect(handle, &CConfigureHandle::refreshDecodeScreenDiv, this, &CTVWallPage::refreshDecodeScreenDiv);
    connect(m_treeChannelList, &CMyTreeForChTour::itemDroped, this, &CTVWallPage::onDropEvent);
    connect(m_treeChannelList, &QTreeWidget::doubleClicked, this, &CTVWallPage::onRomoteChannelModeUI);
    // itemClicked comes only from the operator's clicks; itemChanged would also fire whenever the
    // page itself sets a row's text or check.
    connect(m_treeChannelList, &QTreeWidget::itemClicked, this, &CTVWallPage::OnTreeItemClicked);
    // Fires on changes made by code as well, so resetTourForm and showTourHeader bring the right
    // fields into view just by setting the index.
    connect(m_cbLinkMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CTVWallPage::onLinkModeChanged);
    // Code changes fire this one too, so showEvent blocks the list's signals while refilling it.
    // Position 0 is the prompt to select a device, which the slot ignores.
    connect(m_cbRmDev, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &CTVWallPage::onRomoteDeviceSelected);
    // The button slots are connected by hand although their names fit Qt's automatic pattern;
    // adding connectSlotsByName to this page could connect them a second time and run each click
    // twice.
    connect(m_saveBtn, &QAbstractButton::clicked, this, &CTVWallPage::on_m_saveBtn_clicked);
    connect(m_cancelBtn, &QAbstractButton::clicked, this, &CTVWallPage::on_m_cancelBtn_clicked);
    connect(m_applyBtn, &QAbstractButton::clicked, this, &CTVWallPage::on_m_applyBtn_clicked);
    connect(m_tourCancelBtn, &QAbstractButton::clicked, this, &CTVWallPage::on_m_tourCancelBtn_clicked);
    connect(m_determineBtn, &QAbstractButton::clicked, this, &CTVWallPage::on_m_determineBtn_clicked);
    connect(m_remoteCancelBtn, &QAbstractButton::clicked, this, &CTVWallPage::on_m_remoteCancelBtn_clicked);
    // Only a QObject pointer is at hand, so the signal is named as text: a wrong signature
    // compiles and shows up only as a warning at run time. Without a main window the page simply
    // hears nothing of deletions.
    if (QObject* window = MainWindowLink::Window())
        connect(window, SIGNAL(sig_DelDevice(long, long)), this, SLOT(slot_DelDevice(long, long)));
    if (QObject* window = MainWindowLink::Window())
        connect(window, SIGNAL(sig_DelGroupOrg(long)), this, SLOT(slot_DelGroupOrg(long)));
}
