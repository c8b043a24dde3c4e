#include "LoginDialog.h"

#include "CInitLanguage.h"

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
    m_userFolderRoot = QCoreApplication::applicationDirPath() + QStringLiteral("/../User");
    QSettings config(m_userFolderRoot + QStringLiteral("/Config.ini"), QSettings::IniFormat);

    m_editUser = new QLineEdit(config.value(QStringLiteral("Login/User")).toString(), this);
    m_editPassword = new QLineEdit(this);
    m_editPassword->setEchoMode(QLineEdit::Password);
    m_labStatus = new QLabel(this);
    m_btnLogin = new QPushButton(Tr("Login.Login"), this);
    m_btnCancel = new QPushButton(Tr("Login.Cancel"), this);
    m_btnLogin->setDefault(true);
    m_autoLogin = config.value(QStringLiteral("Login/AutoLogin")).toBool();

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
    if (m_autoLogin && UserExists(m_editUser->text()))
        return 1;
    return exec() == QDialog::Accepted ? 1 : 0;
}

void LoginDialog::slot_OnLogin() {
    if (!UserExists(m_editUser->text())) {
        m_labStatus->setText(Tr("Tip.The user does not exist!"));
        return;
    }
    accept();
}

bool LoginDialog::UserExists(const QString& user) const {
    // One path component of letters and digits only: the name selects a folder.
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9]+$"));
    if (!safeName.match(user).hasMatch())
        return false;
    return QFile::exists(m_userFolderRoot + QLatin1Char('/') + user.toLower() + QStringLiteral("/userinfo.xml"));
}
