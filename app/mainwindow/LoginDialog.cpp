/*
 * Runs the sign-in: the constructor builds and skins the form and fills it from Config.ini, then
 * Exec either tries the stored values at once or shows the dialog. Both ways end in onOkClicked,
 * which checks the name, points the data store at the account's folder, loads that user's data and
 * compares the password, in this order. A failed step goes through Refuse, which logs and prompts
 * but does not close the dialog; success writes the choices back with SaveLoginKeys and accepts.
 * The mouse handlers share a drag flag and two positions to move the frameless window.
 */
#include "LoginDialog.h"

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "ClientLog.h"
#include "DataCenter.h"
#include "IniFileUpdate.h"
#include "LoginDialogForm.h"
#include "PasswordCipher.h"
#include "RuntimeState.h"
#include "StyleSheetUrls.h"
#include "TipsDlg.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <cstring>

namespace {

const int kDragStrip = 30; // presses above this line move the window
// The layout number GetOEMType is compared with: it gets its own geometry and button pictures, an
// empty title and a painted background.
const int kPeltraLayout = 2;

QString Text(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QString::fromUtf8(key));
}

// ReadSettings and SaveLoginKeys both take the path from here, so what one login writes is what
// the next start reads.
QString ConfigPath() {
    return AppPaths::ProgramFolder() + QStringLiteral("/../User/Config.ini");
}

// A style sheet whose pictures are named relative to the program folder.
QString SkinStyle(const QString& sheet) {
    return ResolveStyleUrls(sheet, AppPaths::ProgramFolder());
}

// The folder of an account: the name as typed when such a folder exists, else the one folder whose
// name differs from it only in case; a name that fits none (or two) keeps the typed spelling.
QString UserFolderOf(const QDir& users, const QString& name) {
    // The exact spelling goes first, so that on a case-sensitive file system Bob and bob can be
    // two accounts, each reached by its own spelling.
    if (QFileInfo(users.filePath(name)).isDir())
        return users.filePath(name);
    QStringList alike;
    for (const QString& entry : users.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            alike.append(entry);
    }
    // On a case-sensitive file system, typing ADMIN beside a single folder Admin finds one match
    // and opens Admin. With both Admin and admin there are two matches, the path keeps ADMIN, and
    // onOkClicked then finds no user card there.
    return users.filePath(alike.size() == 1 ? alike.first() : name);
}

} // namespace

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent), m_ui(new LoginDialogForm) {
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowFlags(Qt::FramelessWindowHint);
    m_ui->SetupUi(this);

    // Without ../User no account can exist yet: the folder is made, and OK stays off for this run.
    QDir users(AppPaths::ProgramFolder());
    if (!users.cd(QStringLiteral("../User"))) {
        m_ui->m_OKBtn->SetEnabled(false);
        // The failed cd left users on the program folder, so the relative path is made from there.
        users.mkpath(QStringLiteral("../User"));
    }

    RuntimeState* skin = RuntimeState::GetInstance();
    // These positions replace the ones SetupUi gave, so the block must follow it. The buttons and
    // layout widgets are children of widget, so their coordinates count from its corner and not
    // from the dialog's. On Windows the translucent background also needs the frameless flag set
    // above.
    if (skin->GetOEMType() == kPeltraLayout) {
        setAttribute(Qt::WA_TranslucentBackground);
        m_ui->widget->setGeometry(110, 50, 321, 231);
        m_ui->m_CancelBtn->setGeometry(220, 190, 81, 31);
        m_ui->layoutWidget->setGeometry(100, 20, 211, 141);
        m_ui->layoutWidget_1->setGeometry(100, 160, 211, 21);
        m_ui->m_OKBtn->setGeometry(110, 190, 81, 31);
        m_ui->widget->setStyleSheet(QStringLiteral("QLabel{color:#FFFFFF;}"));
        m_ui->m_CancelBtn->setStyleSheet(SkinStyle(QStringLiteral(
            "CPictureButton{border: 0px;background-image:url(../Resources/buttons/Peltra_login.png);}")));
        m_ui->m_OKBtn->setStyleSheet(SkinStyle(QStringLiteral(
            "CPictureButton{border: 0px; background-image:url(../Resources/buttons/Peltra_login.png);}")));
    }

    ReadSettings();
    setWindowIcon(QIcon(skin->GetIconPath(QStringLiteral("IPC"), QStringLiteral("MainWnd"))));
    skin->ApplyPictureButtonSkin(m_ui->m_Autobtn, QStringLiteral("Login_Operate_Chk"),
                                 QStringLiteral("PicSetting.Conf"));
    skin->ApplyPictureButtonSkin(m_ui->m_SaveBtn, QStringLiteral("Login_Operate_Chk"),
                                 QStringLiteral("PicSetting.Conf"));

    connect(m_ui->m_OKBtn, &QToolButton::clicked, this, &LoginDialog::onOkClicked);
    connect(m_ui->m_CancelBtn, &QToolButton::clicked, this, &LoginDialog::onCancelClicked);
    connect(m_ui->m_SaveBtn, &QToolButton::clicked, this, &LoginDialog::onSaveClicked);
    connect(m_ui->m_Autobtn, &QToolButton::clicked, this, &LoginDialog::onAutologinClicked);

    // The centring reads the dialog's width and height, which SetupUi has set by now.
    CentreOnScreen();

    m_ui->m_lbTitle->setText(skin->GetOEMType() == kPeltraLayout ? QString() : Text("Login.Video Surveillance System"));
    m_ui->m_lbUserName->setText(Text("Login.Username:"));
    m_ui->m_lbPassword->setText(Text("Login.Password:"));
    m_ui->m_lbPort->setText(Text("Port:"));
    m_ui->m_lbSavePW->setText(Text("Login.Save"));
    m_ui->m_lbAuto->setText(Text("Login.Auto"));
    m_ui->m_CancelBtn->setText(Text("Login.Cancel"));
    m_ui->m_OKBtn->setText(Text("Login.OK"));
    m_bDrag = false;
    // The port takes no part in the login: onOkClicked does not read it.
    m_ui->m_lbPort->hide();
    m_ui->m_portEdit->hide();
    // The validator filters typing, not the name ReadSettings has already added, and its pattern
    // also accepts an empty name; onOkClicked therefore checks the name again.
    m_ui->m_usrCombo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[a-zA-Z0-9]*")), m_ui->m_usrCombo));
    m_ui->m_OKBtn->setFocus();
}

// The widgets are children of the dialog and go with it; what is deleted here is the object that
// holds their pointers.
LoginDialog::~LoginDialog() {
    delete m_ui;
}

void LoginDialog::ReadSettings() {
    const QSettings config(ConfigPath(), QSettings::IniFormat);
    setWindowTitle(config.value(QStringLiteral("Basic/Title")).toString());
    // The first item added to an empty combo box becomes its current text, which is what
    // onOkClicked reads, also in an automatic login.
    m_ui->m_usrCombo->addItem(config.value(QStringLiteral("Login/User")).toString());
    m_ui->m_SaveBtn->setChecked(config.value(QStringLiteral("Login/RemeberPW"), false).toBool());
    m_ui->m_Autobtn->setChecked(config.value(QStringLiteral("Login/AutoLogin"), false).toBool());
    if (!m_ui->m_SaveBtn->isChecked())
        return;
    // The remembered password goes only into the hidden field; a value that does not decipher
    // leaves it empty.
    char plain[256] = {};
    // Mirrors SaveLoginKeys: the enciphered text is stored as Latin-1, while the deciphered bytes
    // are the password in UTF-8.
    DecryptPassword(config.value(QStringLiteral("Login/PW")).toString().toLatin1().constData(), plain, sizeof plain);
    m_ui->m_PswEdit->setText(QString::fromUtf8(plain));
    std::memset(plain, 0, sizeof plain);
}

void LoginDialog::CentreOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // On a free area of 1920 x 1040 at (0, 0) the 428 x 308 dialog goes to (746, 366). The area's
    // own corner is added for a task bar at the left or top, and max keeps the dialog's top left
    // corner inside an area smaller than the dialog.
    move(area.x() + std::max(0, (area.width() - width()) / 2), area.y() + std::max(0, (area.height() - height()) / 2));
}

int LoginDialog::Exec() {
    if (m_ui->m_Autobtn->isChecked()) {
        // With the result set to Rejected first, an Accepted found afterwards can only come from
        // the accept at the end of onOkClicked.
        setResult(QDialog::Rejected);
        onOkClicked();
        if (result() == QDialog::Accepted)
            return 1;
    }
    return exec() == QDialog::Accepted ? 1 : 0;
}

void LoginDialog::onOkClicked() {
    const QString name = m_ui->m_usrCombo->currentText();
    QDir users(AppPaths::ProgramFolder());
    if (!users.cd(QStringLiteral("../User")))
        return Refuse(name, "no user folder", "Tip.Can't find the user!");
    const QString password = m_ui->m_PswEdit->text();
    // The name becomes a folder name: also one read from Config.ini is letters and digits only.
    if (!DataCenter::IsValidUserName(name))
        return Refuse(name, "not a user name", "Tip.Can't find the user!");
    DataCenter* data = DataCenter::GetInstance();
    const QString folder = UserFolderOf(QDir(users.absolutePath()), name);
    // LoadAll and CheckUserPassword are given no account, so the store has to be told of it before
    // them. A further attempt calls this again with its own name and folder.
    data->SetCurrentUser(name, folder);
    // UserFolderOf returns a path even when no folder fits, so it is the card that decides whether
    // the account exists.
    if (!QFile::exists(folder + QStringLiteral("/userinfo.xml")))
        return Refuse(name, "no such user", "Tip.Can't find the user!");
    data->LoadAll();
    if (!data->CheckUserPassword(password))
        return Refuse(name, "wrong password", "Tip.The password error!");
    // Reached after the password matched, so a refused attempt leaves Config.ini as it was.
    SaveLoginKeys(name, password);
    accept();
}

void LoginDialog::onCancelClicked() {
    reject();
}

// An automatic login needs the remembered password, so this slot and the next keep the two checks
// consistent as the operator clicks. setChecked emits no clicked signal, so neither slot sets off
// the other.
void LoginDialog::onSaveClicked(bool checked) {
    if (!checked)
        m_ui->m_Autobtn->setChecked(false);
}

void LoginDialog::onAutologinClicked(bool checked) {
    if (checked)
        m_ui->m_SaveBtn->setChecked(true);
}

// The name is cut to 64 characters to bound the log line, and noquote leaves the quotes written
// here as the only ones.
void LoginDialog::Refuse(const QString& name, const char* reason, const char* key) {
    // The name as typed, quoted: it may be anything.
    qCInfo(AuditLog).noquote() << "sign-in failed:" << QStringLiteral("\"%1\"").arg(name.left(64)) << reason;
    Prompt(key);
}

// The tip gets no parent, so it does not hang on the dialog, which is still hidden while Exec
// tries an automatic login.
void LoginDialog::Prompt(const char* key) {
    TipsDlg tip(nullptr);
    tip.ShowTip(Text(key), Text("System.Prompt"), true, 0);
}

void LoginDialog::SaveLoginKeys(const QString& name, const QString& password) {
    IniFileUpdate file(ConfigPath());
    QSettings& config = file.Settings();
    const bool remember = m_ui->m_SaveBtn->isChecked();
    config.setValue(QStringLiteral("Login/User"), name);
    config.setValue(QStringLiteral("Login/RemeberPW"), remember);
    config.setValue(QStringLiteral("Login/AutoLogin"), m_ui->m_Autobtn->isChecked());
    // A password the operator chose not to keep is not left on disk either.
    char stored[256] = {};
    QByteArray plain = password.toUtf8();
    // A password that EncryptPassword cannot put into the buffer is treated like one not to be
    // kept: the key is removed, so an older password does not stay under the new name.
    if (remember && EncryptPassword(plain.constData(), stored, sizeof stored))
        config.setValue(QStringLiteral("Login/PW"), QString::fromLatin1(stored));
    else
        config.remove(QStringLiteral("Login/PW"));
    plain.fill('\0');
    // A failed write is only warned about, since the password has already matched and onOkClicked
    // accepts the login either way.
    if (!file.Commit())
        qWarning("the login choices could not be written to Config.ini");
}

void LoginDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // The position is relative to the dialog, so the strip covers y from 0 to 29.
        m_bDrag = event->pos().y() < kDragStrip;
        m_windowPos = pos();
        m_mousePos = event->globalPos();
    }
    QWidget::mousePressEvent(event);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        m_bDrag = false;
    QWidget::mouseReleaseEvent(event);
}

void LoginDialog::mouseMoveEvent(QMouseEvent* event) {
    // The offset is taken from the press and not from the last move, so no rounding adds up. With
    // the window at (100, 80), a press at (150, 90) and the pointer now at (170, 95), the window
    // goes to (120, 85).
    if (m_bDrag)
        move(m_windowPos + event->globalPos() - m_mousePos);
    QWidget::mouseMoveEvent(event);
}

void LoginDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter after typing the password logs in, as on the OK button.
        if (m_ui->m_OKBtn->hasFocus() || m_ui->m_PswEdit->hasFocus())
            onOkClicked();
        else if (m_ui->m_CancelBtn->hasFocus())
            onCancelClicked();
    }
    // The handler of QWidget is called past that of QDialog, which would close the dialog on
    // Escape and click a default button on Enter.
    QWidget::keyPressEvent(event);
}

void LoginDialog::paintEvent(QPaintEvent* event) {
    if (RuntimeState::GetInstance()->GetOEMType() == kPeltraLayout) {
        QPainter painter(this);
        painter.drawPixmap(0, 0,
                           QPixmap(AppPaths::ProgramFolder() + QStringLiteral("/../Resources/loginDlg_back.png")));
    }
    QWidget::paintEvent(event);
}
