/*
 * Builds the system settings page and handles its small interactions. The constructor sets up the
 * form, then InitPanels fills the language list, moves the panel into a scroll area, applies the
 * texts and picks the stored language; hiding, styling and connections come after that. Values are
 * loaded into the form when the page is shown. The folder buttons share ChooseDirectory, which
 * puts an accepted path into its field, and the Change buttons share ToggleEdit, which opens and
 * locks a field. These handlers change the form and its flags, not the stored settings.
 */
#include "CSystemManagePage.h"

#include "CEladticTitle.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CSystemManagePageForm.h"
#include "DataCenter.h"
#include "MainWindowLink.h"
#include "RuntimeState.h"
#include "StoragePathLimit.h"
#include "TipsDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kOemStyle = QStringLiteral("OEMStyle.conf");
const QString kPicSetting = QStringLiteral("PicSetting.Conf");
// The text of the settings panel, and of a control that cannot be used: grey on the light buttons and
// on the dark panel alike.
constexpr char kPanelText[] = "#e6e6e6";
constexpr char kDisabledText[] = "#7a808a";

CSystemManagePage::DirectoryChooser& Chooser() {
    static CSystemManagePage::DirectoryChooser chooser;
    return chooser;
}

// A translated text on a widget of the form, whatever its kind.
void SetKeyText(QWidget* widget, const char* key) {
    const QString text = LanguageText(key);
    // The first kind that fits decides; a widget of none of these kinds, such as a line edit,
    // keeps its text.
    if (auto* title = qobject_cast<CEladticTitle*>(widget))
        title->SetTitleText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(text);
}

} // namespace

CSystemManagePage::CSystemManagePage(QWidget* parent) : QWidget(parent), ui(std::make_unique<CSystemManagePageForm>()) {
    ui->SetupUi(this);
    m_bZobtEditing = m_bP2PAddrEditing = m_bP2PKeyEditing = false;
    m_bZobtChanged = m_bP2PChanged = false;
    // Separate groups keep the two choices independent: picking a picture format does not clear
    // the record format, even if the radio buttons share a parent.
    auto* pictures = new QButtonGroup(this);
    pictures->addButton(ui->m_radioJPEG);
    pictures->addButton(ui->m_radioBMP);
    auto* records = new QButtonGroup(this);
    records->addButton(ui->m_radioavi);
    records->addButton(ui->m_radioh264);
    InitPanels();
    // Hidden rather than removed, since other steps here, such as ApplyTexts and ApplySkin, still
    // reach some of them through the form.
    for (QWidget* hidden : std::initializer_list<QWidget*>{
             ui->m_lbTotalSpace, ui->m_ckbAlarmSound, ui->m_lbSoundPath, ui->m_leAlarmSoundPath, ui->m_lbDlgWndCount,
             ui->m_spbDlgWndCount, ui->m_sound_preview, ui->m_lbPicName, ui->m_edPicName, ui->m_grbUserConf})
        hidden->hide();
    RuntimeState* state = RuntimeState::GetInstance();
    // The texts of the dark panel read light on it, and a control this user may not change reads
    // greyed, plainly apart from one that can be used.
    ui->m_widgetPanel->setStyleSheet(
        QStringLiteral("QWidget#m_widgetPanel{border:1px solid %1; %2} QLabel, QCheckBox, QRadioButton{color:%3;} "
                       "QLabel:disabled, QCheckBox:disabled, QRadioButton:disabled{color:%4;}")
            .arg(state->GetBorderColorText(),
                 state->GetStyleValue(QStringLiteral("/MultiView/SUB_BKGround"), kOemStyle), QLatin1String(kPanelText),
                 QLatin1String(kDisabledText)));
    setStyleSheet(QStringLiteral("QWidget#maintenance{%1}")
                      .arg(state->GetStyleValue(QStringLiteral("/MultiView/TAIL_BKGround"), kOemStyle)));
    // Cleared after InitPanels, because picking the stored language there changes the combo box
    // before m_nLanguageIndex is updated, and a slot called on that change would mark the language
    // as altered by the user.
    m_bLanguageChanged = false;
    m_bBackupChanged = false;
    ui->m_ckbCover->hide();
    for (QLineEdit* edit : {ui->m_leZOBTAddr, ui->m_leQMXP2PServerAddr, ui->m_leQMXP2Pkey})
        edit->setReadOnly(true);
    // The peer-to-peer key is a secret: never shown, typed blind.
    ui->m_leQMXP2Pkey->setEchoMode(QLineEdit::Password);
    for (QWidget* hidden :
         std::initializer_list<QWidget*>{ui->m_lbQMXP2PServerAddr, ui->m_leQMXP2PServerAddr, ui->m_btnQMXAddrChange,
                                         ui->m_lbQMXP2PServerKey, ui->m_leQMXP2Pkey, ui->m_btnQMXKey})
        hidden->hide();
    ApplySkin();

    // The window is known here just as a QObject, so the connection goes by the slot's text. The
    // compiler does not check it: a renamed slot would fail with no more than a warning at run
    // time.
    if (QObject* window = MainWindowLink::Window())
        connect(this, SIGNAL(sig_sendBackProgressInfo(int)), window, SLOT(slot_SendBackUpProgress(int)));
    connect(ui->m_btnChange, &QToolButton::clicked, this, &CSystemManagePage::slot_OnBtnChangeZobt);
    connect(ui->m_btnQMXAddrChange, &QToolButton::clicked, this, &CSystemManagePage::slot_OnQMXP2PServerAddrChanged);
    connect(ui->m_btnQMXKey, &QToolButton::clicked, this, &CSystemManagePage::slot_OnQMXP2PKeyChanged);
    // clicked comes from the user's click and not from setChecked, so code that fills the check
    // box has to set the time and day controls itself.
    connect(ui->m_ckbCheckTime, &QCheckBox::clicked, this, &CSystemManagePage::slot_OnSetCheckTimeEnable);
}

// Defined where CSystemManagePageForm is a complete type, which the unique_ptr needs to delete the
// form.
CSystemManagePage::~CSystemManagePage() = default;

void CSystemManagePage::SetDirectoryChooser(DirectoryChooser chooser) {
    Chooser() = std::move(chooser);
}

void CSystemManagePage::InitPanels() {
    for (QHBoxLayout* row : {ui->languageRow, ui->timeRow, ui->popCountRow, ui->logRow})
        row->setAlignment(Qt::AlignLeft);
    ui->recordLayout->setAlignment(Qt::AlignTop);
    ui->m_panelLayout->setAlignment(Qt::AlignTop);

    const CInitLanguage* language = CInitLanguage::GetInstance();
    // The entry shows the translated name and carries the untranslated one as data, which
    // SelectStoredLanguage compares with the stored setting.
    for (const LanguageInfo& entry : language->GetLanguageList())
        ui->m_cmblanguage->addItem(language->GetText(entry.name), entry.name);
    // The fallback baseline: it stays in force when the stored language is not in the list. An
    // empty list gives -1.
    m_nLanguageIndex = ui->m_cmblanguage->currentIndex();

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setObjectName(QStringLiteral("m_scrollArea"));
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setStyleSheet(QStringLiteral("QScrollArea{border-style:none;background:transparent;}"));
    // The scroll area takes over the panel as its child, so the panel is no longer laid out where
    // the form put it. Stretch 1 below gives the scroll area the spare room.
    m_scrollArea->setWidget(ui->m_widgetPanel);
    ui->m_sysLayout->insertWidget(0, m_scrollArea, 1);

    const struct {
        CEladticTitle* title;
        QWidget* panel;
    } sections[] = {{ui->m_lbBaseConf, ui->m_basicConfPanel},
                    {ui->m_lbAlarmConf, ui->m_alarmConfPanel},
                    {ui->m_lbTimeCheckConf, ui->m_timeCheckConfPanel},
                    {ui->m_lbRecordConf, ui->m_recordConfPanel},
                    {ui->m_lbOtherConf, ui->m_otherConfPanel}};
    // Marked open before the signals are connected, so this sets just the titles; from the
    // connection on, a title shows and hides its own panel.
    for (const auto& s : sections)
        s.title->setChecked(true);
    ApplyTexts();
    SelectStoredLanguage();
    for (const auto& s : sections)
        connect(s.title, &CEladticTitle::checked, s.panel, &QWidget::setVisible);
}

void CSystemManagePage::ApplyTexts() {
    const struct {
        QWidget* widget;
        const char* key;
    } texts[] = {
        {ui->m_lbBaseConf, "Sys.Basic Setting"},
        {ui->m_lbLanguage, "Sys.Language:"},
        {ui->m_ckbAutoStart, "Sys.Start with the OS"},
        {ui->m_ckAutoLogin, "Sys.AutoLogin"},
        {ui->m_ckbRecordePlan, "Sys.Start the time record"},
        {ui->m_ckbRecoveryPreview, "Sys.Restore the preview"},
        {ui->m_lbZOBTAddr, "Sys.ZOBT Server address"},
        {ui->m_btnChange, "Sys.Change"},
        {ui->m_lbQMXP2PServerAddr, "Sys.QMX Server address"},
        {ui->m_btnQMXAddrChange, "Sys.Change"},
        {ui->m_lbQMXP2PServerKey, "Sys.QMX Server key"},
        {ui->m_btnQMXKey, "Sys.Change"},
        {ui->m_lbAlarmConf, "Sys.Alarm Setting"},
        {ui->m_ckbAlarmSound, "Sys.AlarmSoundEnable"},
        {ui->m_lbSoundPath, "Sys.SoundPath:"},
        {ui->m_ckbAlarmDialog, "Sys.Pop the alarm dialog"},
        {ui->m_lbDlgWndCount, "Sys.Split-screen:"},
        {ui->m_ckbAcceptAll, "Sys.Accept undeployed alarm"},
        {ui->m_ckEmap, "Sys.Pop EmapDialog"},
        {ui->m_lbTimeCheckConf, "Sys.Time Checking"},
        {ui->m_ckbCheckTime, "Sys.CheckTimeEnable"},
        {ui->m_lbTime, "Sys.TimeToCheck:"},
        {ui->m_btnMonday, "Sys.Mon."},
        {ui->m_btnTuesday, "Sys.Tue."},
        {ui->m_btnWednesday, "Sys.Wed."},
        {ui->m_btnThursday, "Sys.Thur."},
        {ui->m_btnFriday, "Sys.Fri."},
        {ui->m_btnSaturday, "Sys.Sat."},
        {ui->m_btnSunday, "Sys.Sun."},
        {ui->m_lbRecordConf, "Sys.Record Store"},
        {ui->m_lbPicturePath, "Sys.PicturePath:"},
        {ui->m_lbPicName, "Sys.PictureName rule"},
        {ui->m_lbHandleRdPath, "Sys.HandleRecordingPath:"},
        {ui->m_lbRemoteRdPath, "Sys.RemoteRecordingPath:"},
        {ui->m_lbBackupRdPath, "Sys.BackupRecordingPath:"},
        {ui->m_lbPicType, "Sys.Snap Pic Type:"},
        {ui->m_lbRecordType, "Sys.Save Record Type:"},
        {ui->m_lbMinLimitSpace, "Sys.HandlePathMinLimitSpace:"},
        {ui->m_lbHandlePackInterval, "Sys.HandlePackInterval:"},
        {ui->m_ckbCover, "Sys.OverwritedEnable"},
        {ui->m_lbTimePackInterval, "Sys.TimePackInterval:"},
        {ui->m_ckTimeCover, "Sys.OverwritedEnable"},
        {ui->m_lbOtherConf, "Sys.Other Options"},
        {ui->m_grbLogConf, "Sys.LogsConfigs"},
        {ui->m_lbAlarmLogSV, "Sys.Alarm Logs Storage time:"},
        {ui->m_lbSysLogSV, "Sys.System Logs Storage time:"},
        {ui->m_grbUserConf, "Sys.UserInfoConfigs"},
        {ui->m_lbExport, "Sys.User infomation exporting:"},
        {ui->m_lbImport, "Sys.User infomation importing:"},
        {ui->m_lbSysMaintenance, "Sys.System maintenance"},
        {ui->m_btnOK, "Sys.OK"},
        {ui->m_btnRestart, "Sys.Restart"},
    };
    for (const auto& t : texts)
        SetKeyText(t.widget, t.key);
}

void CSystemManagePage::ApplySkin() {
    RuntimeState* state = RuntimeState::GetInstance();
    for (CPictureButton* button : {ui->m_sound_preview, ui->toolButton_18, ui->toolButton_20})
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_MiniChk"), kPicSetting);
    // Asks for a section's style once and gives it to a whole row of buttons. Width and height
    // come back with the style; if either stays 0, no fixed size is set.
    const auto styleButtons = [state](std::initializer_list<QToolButton*> buttons, const char* section,
                                      bool checkable) {
        int width = 0;
        int height = 0;
        const QString style =
            state->GetToolButtonStyle(QLatin1String(section), &width, &height, checkable, false, kPicSetting);
        for (QToolButton* button : buttons) {
            // The skin's disabled rule keeps the enabled text colour: a button that does nothing
            // would look as if it worked.
            button->setStyleSheet(style +
                                  QStringLiteral("QToolButton:disabled{color:%1;}").arg(QLatin1String(kDisabledText)));
            if (width > 0 && height > 0)
                button->setFixedSize(width, height);
        }
    };
    styleButtons({ui->m_btnOK, ui->m_btnRestart}, "MainWig_Operate_Btn", false);
    styleButtons({ui->m_btnMonday, ui->m_btnTuesday, ui->m_btnWednesday, ui->m_btnThursday, ui->m_btnFriday,
                  ui->m_btnSaturday, ui->m_btnSunday},
                 "Weeday_chk", true);
}

void CSystemManagePage::SelectStoredLanguage() {
    const int index = ui->m_cmblanguage->findData(DataCenter::GetInstance()->GetSystemSettings()->Language);
    if (index < 0)
        return;
    ui->m_cmblanguage->setCurrentIndex(index);
    m_nLanguageIndex = index;
}

bool CSystemManagePage::eventFilter(QObject* watched, QEvent* event) {
    return QWidget::eventFilter(watched, event);
}

// Runs at every show event, before the base class handles it, so the form is filled again whenever
// the page comes back into view.
void CSystemManagePage::showEvent(QShowEvent* event) {
    LoadSettingsToForm();
    QWidget::showEvent(event);
}

// Compares with the baseline instead of just noting a change: with 2 as baseline, choosing 4 sets
// the flag and going back to 2 clears it.
void CSystemManagePage::on_m_cmblanguage_currentIndexChanged(int index) {
    m_bLanguageChanged = index != m_nLanguageIndex;
}

// Shared by the four folder buttons. Cancelling leaves the field as it was; a path over the limit
// is refused with a message that names it, and the field also stays unchanged.
void CSystemManagePage::ChooseDirectory(QLineEdit* edit) {
    const QString caption = LanguageText("Preview Directory");
    const QString start = QDir::currentPath();
    const QString chosen = Chooser()
                               ? Chooser()(this, caption, start)
                               : QFileDialog::getExistingDirectory(this, caption, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return;
    if (!StoragePathLimit::FolderFits(chosen)) {
        Prompt(LanguageText("Tip.The path is too long!") + QLatin1Char('\n') + QDir::toNativeSeparators(chosen), false);
        return;
    }
    // The copy is needed because replace changes its string in place. The field gets forward
    // slashes, so D:\rec\day1 is entered as D:/rec/day1.
    edit->setText(QString(chosen).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

// The constructor does not connect this slot or its three neighbours by hand. Their names follow
// Qt's on_object_signal pattern, which connectSlotsByName matches with object names, so renaming
// one may cut it off from its button.
void CSystemManagePage::on_m_btnPicturePreview_clicked() {
    ChooseDirectory(ui->m_lePicturePath);
}

void CSystemManagePage::on_m_btnHandlePreview_clicked() {
    ChooseDirectory(ui->m_leHandleRdPath);
}

void CSystemManagePage::on_m_btnRomotePreview_clicked() {
    ChooseDirectory(ui->m_leRemoteRdPath);
}

void CSystemManagePage::on_m_btnBackupRd_clicked() {
    ChooseDirectory(ui->m_leBackupRdPath);
}

void CSystemManagePage::slot_OnSetCheckTimeEnable(bool on) {
    ui->m_teTime->setEnabled(on);
    for (QToolButton* day : ui->days)
        day->setEnabled(on);
}

// One button serves as both Change and OK, and editing points at the flag that tells which it is.
// The first click opens the field with its text selected, so typing replaces it; the second locks
// it again. The callers pass a separate flag for each field, so several can be open at once.
void CSystemManagePage::ToggleEdit(QLineEdit* edit, QToolButton* button, bool* editing) {
    if (!*editing) {
        edit->setReadOnly(false);
        edit->setSelection(0, edit->text().length());
        *editing = true;
        button->setText(LanguageText("Sys.OK"));
    } else {
        edit->setReadOnly(true);
        *editing = false;
        button->setText(LanguageText("Sys.Change"));
    }
}

void CSystemManagePage::slot_OnBtnChangeZobt() {
    ToggleEdit(ui->m_leZOBTAddr, ui->m_btnChange, &m_bZobtEditing);
}

void CSystemManagePage::slot_OnQMXP2PServerAddrChanged() {
    ToggleEdit(ui->m_leQMXP2PServerAddr, ui->m_btnQMXAddrChange, &m_bP2PAddrEditing);
}

void CSystemManagePage::slot_OnQMXP2PKeyChanged() {
    ToggleEdit(ui->m_leQMXP2Pkey, ui->m_btnQMXKey, &m_bP2PKeyEditing);
}

// Expects a text that is already translated and returns what the dialog reports. withCancel is
// turned round because the dialog's flag means the opposite.
int CSystemManagePage::Prompt(const QString& text, bool withCancel) {
    TipsDlg tip;
    return tip.ShowTip(text, LanguageText("System.Prompt"), !withCancel, 0);
}
