#include "LoginDialog.h"

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "IniFileUpdate.h"
#include "PasswordCipher.h"

#include <QCoreApplication>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QVBoxLayout>

namespace {
QString Tr(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QString::fromUtf8(key));
}
} // namespace

LoginDialog::LoginDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LoginDialog"));
    m_userFolderRoot = AppPaths::ProgramFolder() + QStringLiteral("/../User");
    QSettings config(m_userFolderRoot + QStringLiteral("/Config.ini"), QSettings::IniFormat);

    m_editUser = new QLineEdit(config.value(QStringLiteral("Login/User")).toString(), this);
    m_editPassword = new QLineEdit(this);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_labStatus = new QLabel(this);
    m_btnLogin = new QPushButton(Tr("Login.Login"), this);
    m_btnCancel = new QPushButton(Tr("Login.Cancel"), this);
    m_btnLogin->setDefault(true);
    m_editUser->setObjectName(QStringLiteral("m_editUser"));
    m_editPassword->setObjectName(QStringLiteral("m_editPassword"));
    m_labStatus->setObjectName(QStringLiteral("m_labStatus"));
    m_btnLogin->setObjectName(QStringLiteral("m_btnLogin"));
    m_autoLogin = config.value(QStringLiteral("Login/AutoLogin")).toBool();
    m_rememberPassword = config.value(QStringLiteral("Login/RemeberPW")).toBool();
    // The remembered password is kept as cipher text; it is never shown in the field.
    DecryptPassword(config.value(QStringLiteral("Login/PW")).toString(), &m_rememberedPassword);

    auto* form = new QFormLayout;
    form->addRow(Tr("Login.User:"), m_editUser);
    form->addRow(Tr("Login.Password:"), m_editPassword);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnLogin);
    buttons->addWidget(m_btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_labStatus);
    layout->addLayout(buttons);

    const QString title = config.value(QStringLiteral("Basic/Title")).toString();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Velmo3") : title);
    connect(m_btnLogin, &QPushButton::clicked, this, &LoginDialog::slot_OnLogin);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

LoginDialog::~LoginDialog() = default;

int LoginDialog::Exec() {
    if (m_autoLogin && TryLogin(m_editUser->text(), m_rememberedPassword))
        return 1;
    return exec() == QDialog::Accepted ? 1 : 0;
}

void LoginDialog::slot_OnLogin() {
    const QString user = m_editUser->text();
    if (!UserExists(user)) {
        m_labStatus->setText(Tr("Tip.The user does not exist!"));
        return;
    }
    if (!TryLogin(user, m_editPassword->text())) {
        m_labStatus->setText(Tr("Tip.The password error!"));
        m_editPassword->clear();
        return;
    }
    accept();
}

bool LoginDialog::TryLogin(const QString& user, const QString& password) {
    if (!UserExists(user))
        return false;
    const QString name = user.toLower();
    DataCenter* dc = DataCenter::GetInstance();
    dc->SetCurrentUser(name, m_userFolderRoot + QLatin1Char('/') + name);
    dc->LoadAll();
    // A card that did not load cleanly, or has no stored password, lets nobody in.
    if (!dc->CheckUserPassword(password))
        return false;
    SaveLoginKeys(name, password);
    return true;
}

void LoginDialog::SaveLoginKeys(const QString& user, const QString& password) {
    IniFileUpdate file(m_userFolderRoot + QStringLiteral("/Config.ini"));
    QSettings& config = file.Settings();
    config.setValue(QStringLiteral("Login/User"), user);
    config.setValue(QStringLiteral("Login/RemeberPW"), m_rememberPassword);
    config.setValue(QStringLiteral("Login/AutoLogin"), m_autoLogin);
    config.setValue(QStringLiteral("Login/PW"), m_rememberPassword ? EncryptPassword(password) : QString());
    if (!file.Commit())
        qWarning("the login keys could not be written to Config.ini");
}

bool LoginDialog::UserExists(const QString& user) const {
    // One path component of letters and digits only: the name selects a folder.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9]+$"));
    if (!safeName.match(user).hasMatch())
        return false;
    return QFile::exists(m_userFolderRoot + QLatin1Char('/') + user.toLower() + QStringLiteral("/userinfo.xml"));
}
