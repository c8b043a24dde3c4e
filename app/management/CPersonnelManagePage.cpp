/*
 * Builds the users page and brings it into its starting state, with the card list visible and the
 * editing controls hidden. The constructor works in a fixed order: BuildForm creates the form and
 * buttons, SetTexts labels them, and InitStyle applies the skin and also creates the scroll area
 * and list widget that the constructor fills next. The rights buttons are handled by index
 * throughout, with one table supplying their object names and captions. Signals are connected
 * after the users are loaded.
 */
#include "CPersonnelManagePage.h"

#include "CInitLanguage.h"
#include "CMyToolBox.h"
#include "CPictureButton.h"
#include "CUserDeviceModel.h"
#include "CUserInfoWidget.h"
#include "FormWidgets.h"
#include "RuntimeState.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
const char kOemStyle[] = "OEMStyle.conf";

// One rights button: its object name and the language key of its caption.
struct RightButton {
    const char* name;
    const char* key;
};
// The position is the bit number in the rights mask and the index into m_rights, so the order must
// not change. m_btnDeviceMag at index 4, for example, stands for bit 4, value 16.
const RightButton kRightButtons[8] = {{"m_btnMonitor", "User.MonitorPlan"},
                                      {"m_btnPlayback", "User.Playback"},
                                      {"m_btnPtz", "User.PTZCtrl"},
                                      {"m_btnBackUp", "User.BackUp"},
                                      {"m_btnDeviceMag", "User.DeviceManage"},
                                      {"m_btnDecod", "User.DecodeCtrl"},
                                      {"m_btnAlarm", "User.AlarmLink"},
                                      {"m_btnEmap", "User.E-map"}};

// The length limit also cuts pasted text. Without the context menu there is no copy or paste by
// mouse, though the keyboard shortcuts still work.
QLineEdit* InputField(QWidget* parent, const char* name, int maxLength) {
    auto* edit = Named<QLineEdit>(parent, name);
    edit->setMaxLength(maxLength);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    return edit;
}
} // namespace

CPersonnelManagePage::CPersonnelManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CPersonnelManagePage"));
    BuildForm();
    SetTexts();
    InitStyle();

    // The model is a shared instance. The view does not take ownership, so the model outlives this
    // page.
    m_deviceTree->setModel(CUserDeviceModel::GetInstance());
    m_toolBox->AddItem(LanguageText("User.User Manager"), m_deviceTree, 0);
    m_toolBox->setCurrentItem(0);
    // The list's layout has to be in place before setWidget hands the list to the scroll area; a
    // layout added afterwards would leave the list invisible.
    m_listLayout = NamedLayout<QVBoxLayout>(m_listWidget, "m_listLayout");
    // Keeps a few cards together at the top instead of spreading them over the full height.
    m_listLayout->setAlignment(Qt::AlignTop);
    m_scrollArea->setWidget(m_listWidget);
    // A disabled view takes no clicks, so slot_OnClickTree is not triggered from it until the tree
    // is enabled.
    m_deviceTree->setEnabled(false);
    m_deviceTree->header()->hide();
    // The hidden header still sets the column width. Sizing to contents without stretching lets
    // the column outgrow the view, so long names can be scrolled to instead of being cut off.
    m_deviceTree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_deviceTree->header()->setStretchLastSection(false);
    m_cmbUserType->addItem(LanguageText("User.Normal user"), 0);

    m_editCard = new CUserInfoWidget(true, this);
    m_editCard->setObjectName(QStringLiteral("m_editCard"));
    // BuildForm has already put the edit form into this layout, so inserting at 0 and 1 gives the
    // order list, edit card, form. Hidden widgets take no space, which leaves the whole column to
    // the list at first.
    m_rightLayout->insertWidget(0, m_scrollArea, 1);
    m_rightLayout->insertWidget(1, m_editCard, 1);
    m_editCard->hide();

    m_editWidget->hide();
    m_btnOk->hide();
    m_btnCancel->hide();
    // Hidden but kept in m_rights, so the other buttons keep their bit numbers.
    m_btnDeviceMag->hide();

    // Runs once the list layout and edit card exist, and before the connections below, so none of
    // those slots is called through them during loading.
    LoadUsers();

    connect(this, &CPersonnelManagePage::sig_SingleDevice, m_editCard, &CUserInfoWidget::slot_SingleDevice);
    connect(m_btnAdd, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnAdd);
    connect(m_btnDelete, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtdDel);
    connect(m_btnEdit, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnEdit);
    connect(m_btnOk, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnOK);
    connect(m_btnCancel, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnCancel);
    connect(m_deviceTree, &QTreeView::clicked, this, &CPersonnelManagePage::slot_OnClickTree);
    connect(m_btnEdit_2, &QToolButton::clicked, this, &CPersonnelManagePage::slot_OnBtnEdit2);
    // Accepts ASCII letters and digits: "user01" can be typed, "user 01" or "user/01" cannot. That
    // matters because the name also becomes a folder name. The field can still be left empty,
    // since a validator lets text be incomplete while it is edited. The field is the validator's
    // parent and frees it.
    m_editUserName->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9]+$")), m_editUserName));
    // Digits and hyphens, so "12-34" passes while a leading plus sign or a space is refused.
    m_editPhone->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9-]+$")), m_editPhone));
}

CPersonnelManagePage::~CPersonnelManagePage() = default;

// Creates the form's widgets and layouts without texts or skin. The body, with the tool box on the
// left and the right column beside it, takes the spare height, and the button bar below keeps its
// own.
void CPersonnelManagePage::BuildForm() {
    auto* pageLayout = NamedLayout<QVBoxLayout>(this, "pageLayout");
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    // Created without a parent; addLayout then makes it part of the page layout, which owns it
    // from there on.
    auto* body = NamedLayout<QHBoxLayout>(static_cast<QWidget*>(nullptr), "bodyLayout");
    pageLayout->addLayout(body, 1);

    m_toolBox = Named<CMyToolBox>(this, "m_toolBox");
    m_deviceTree = Named<QTreeView>(m_toolBox, "m_deviceTree");
    body->addWidget(m_toolBox);

    auto* right = Named<QWidget>(this, "rightColumn");
    m_rightLayout = NamedLayout<QVBoxLayout>(right, "rightLayout");
    body->addWidget(right, 1);

    m_editWidget = Named<QWidget>(right, "m_editWidget");
    auto* grid = NamedLayout<QGridLayout>(m_editWidget, "editLayout");
    m_lbUserName = Named<QLabel>(m_editWidget, "m_lbUserName");
    m_editUserName = InputField(m_editWidget, "m_editUserName", 16);
    m_lbPassword = Named<QLabel>(m_editWidget, "m_lbPassword");
    m_edPassword = InputField(m_editWidget, "m_edPassword", 32);
    m_edPassword->setEchoMode(QLineEdit::Password);
    m_lbPasswordRedefine = Named<QLabel>(m_editWidget, "m_lbPasswordRedefine");
    m_edPasswordCheck = InputField(m_editWidget, "m_edPasswordCheck", 32);
    m_edPasswordCheck->setEchoMode(QLineEdit::Password);
    m_lbphone = Named<QLabel>(m_editWidget, "m_lbphone");
    m_editPhone = InputField(m_editWidget, "m_editPhone", 16);
    m_lbType = Named<QLabel>(m_editWidget, "m_lbType");
    m_cmbUserType = Named<QComboBox>(m_editWidget, "m_cmbUserType");
    // The row number is the position in this table, with the caption in column 0 and the field in
    // column 1.
    const std::pair<QLabel*, QWidget*> rows[5] = {{m_lbUserName, m_editUserName},
                                                  {m_lbPassword, m_edPassword},
                                                  {m_lbPasswordRedefine, m_edPasswordCheck},
                                                  {m_lbphone, m_editPhone},
                                                  {m_lbType, m_cmbUserType}};
    for (int row = 0; row < 5; ++row) {
        grid->addWidget(rows[row].first, row, 0);
        grid->addWidget(rows[row].second, row, 1);
    }
    m_lbPic = Named<QLabel>(m_editWidget, "m_lbPic");
    m_lbPic->setFixedSize(96, 96);
    // The picture spans rows 0 to 3 of column 2, which leaves row 4, beside the user type, for its
    // Modify button.
    grid->addWidget(m_lbPic, 0, 2, 4, 1);
    m_btnEdit_2 = Named<CPictureButton>(m_editWidget, "m_btnEdit_2");
    grid->addWidget(m_btnEdit_2, 4, 2);
    m_lbPower = Named<QLabel>(m_editWidget, "m_lbPower");
    grid->addWidget(m_lbPower, 5, 0);
    auto* rights = NamedLayout<QHBoxLayout>(static_cast<QWidget*>(nullptr), "rightsLayout");
    for (int bit = 0; bit < 8; ++bit) {
        m_rights[bit] = Named<CPictureButton>(m_editWidget, kRightButtons[bit].name);
        m_rights[bit]->setCheckable(true);
        rights->addWidget(m_rights[bit]);
    }
    rights->addStretch(1);
    // Spans columns 1 and 2, so the row of rights buttons can run on beneath the picture.
    grid->addLayout(rights, 5, 1, 1, 2);
    m_rightLayout->addWidget(m_editWidget);

    m_bottom = Named<QWidget>(this, "bottom");
    auto* bar = NamedLayout<QHBoxLayout>(m_bottom, "bottomLayout");
    // The leading stretch pushes the buttons to the right end of the bar.
    bar->addStretch(1);
    m_btnAdd = Named<QToolButton>(m_bottom, "m_btnAdd");
    m_btnDelete = Named<QToolButton>(m_bottom, "m_btnDelete");
    m_btnEdit = Named<QToolButton>(m_bottom, "m_btnEdit");
    m_btnOk = Named<QToolButton>(m_bottom, "m_btnOk");
    m_btnCancel = Named<QToolButton>(m_bottom, "m_btnCancel");
    for (QToolButton* button : {m_btnAdd, m_btnDelete, m_btnEdit, m_btnOk, m_btnCancel})
        bar->addWidget(button);
    pageLayout->addWidget(m_bottom);
}

void CPersonnelManagePage::SetTexts() {
    m_lbUserName->setText(LanguageText("User.UserName"));
    m_lbPassword->setText(LanguageText("User.Password"));
    m_lbPasswordRedefine->setText(LanguageText("User.Password Check"));
    m_lbphone->setText(LanguageText("User.Phone"));
    m_lbType->setText(LanguageText("User.Type"));
    m_lbPower->setText(LanguageText("User.Powers"));
    m_btnEdit_2->setText(LanguageText("User.Modify"));
    for (int bit = 0; bit < 8; ++bit)
        m_rights[bit]->setText(LanguageText(kRightButtons[bit].key));
    // Hidden for good measure of order alone: it stays in the array at index 5, so the two buttons
    // after it keep bits 6 and 7.
    m_btnDecod->hide();
    m_btnAdd->setText(LanguageText("User.Add"));
    m_btnDelete->setText(LanguageText("User.Delete"));
    m_btnEdit->setText(LanguageText("User.Modify"));
    m_btnOk->setText(LanguageText("User.OK"));
    m_btnCancel->setText(LanguageText("User.Cancel"));
}

// Needs the widgets from BuildForm, and must run before the constructor lays out the list, because
// the scroll area and list widget are created here.
void CPersonnelManagePage::InitStyle() {
    RuntimeState* state = RuntimeState::GetInstance();
    const auto style = [state](const char* key) {
        return state->GetStyleValue(QLatin1String(key), QLatin1String(kOemStyle));
    };
    // The form stands on the skin's dark panel colour: its captions are written in white.
    m_editWidget->setStyleSheet(
        QStringLiteral("QWidget#m_editWidget{%1} QLabel{color:#FFFFFF;}").arg(style("/MultiView/SUB_BKGround")));
    m_bottom->setStyleSheet(QStringLiteral("QWidget#bottom{%1}").arg(style("/MultiView/TAIL_BKGround")));
    m_deviceTree->setStyleSheet(
        QStringLiteral("QTreeView#m_deviceTree{border:1px solid;%1}").arg(style("/MultiView/MAIN_BKGround")));

    m_scrollArea = Named<QScrollArea>(this, "m_scrollArea");
    // Lets the list follow the width of the visible area and scroll once its cards need more
    // height.
    m_scrollArea->setWidgetResizable(true);
    m_listWidget = Named<QWidget>(m_scrollArea, "userlist");
    m_listWidget->setStyleSheet(QStringLiteral("QWidget#userlist{%1}").arg(style("/MultiView/MAIN_CTGround")));

    // Zero means the skin gave no size. The buttons are then left at their natural size, as a
    // fixed size of 0 would make them vanish.
    int width = 0;
    int height = 0;
    const QString buttonStyle = state->GetToolButtonStyle(QStringLiteral("MainWig_Operate_Btn"), &width, &height, false,
                                                          false, QStringLiteral("PicSetting.Conf"));
    for (QToolButton* button : {m_btnAdd, m_btnDelete, m_btnEdit, m_btnOk, m_btnCancel}) {
        button->setStyleSheet(buttonStyle);
        if (width > 0 && height > 0)
            button->setFixedSize(width, height);
    }
    // Goes over the whole array, so the two hidden buttons are skinned as well.
    for (CPictureButton* button : m_rights)
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
    state->ApplyPictureButtonSkin(m_btnEdit_2, QStringLiteral("UIInside_Operate_Chk"),
                                  QStringLiteral("PicSetting.Conf"));

    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int spacing = 0;
    state->GetMainMargins(&left, &top, &right, &bottom);
    state->GetMainSpacing(&spacing);
    m_rightLayout->setContentsMargins(left, top, right, bottom);
    m_rightLayout->setSpacing(spacing);
    // The skin's side width applies from 200 up: 150 becomes 200, while 260 stays 260.
    m_toolBox->setFixedWidth(qMax(state->m_playbackSideWidth, 200));
}
