// The login: a user is known by its folder, its data is loaded, then the password is compared with
// the user card's; the remembered automatic login is tried first.
#include "LoginDialog.h"
#include "AppPaths.h"
#include "DataCenter.h"
#include "PasswordCipher.h"
#include "UserCardCases.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

bool CopyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& info : QDir(from).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        const QString target = to + QLatin1Char('/') + info.fileName();
        if (info.isDir() ? !CopyTree(info.filePath(), target) : !QFile::copy(info.filePath(), target))
            return false;
    }
    return true;
}

} // namespace

class LoginDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_tmp = std::make_unique<QTemporaryDir>(); // a fresh installation for every case
        QVERIFY(m_tmp->isValid());
        m_dir.setPath(m_tmp->path());
        QVERIFY(CopyTree(QStringLiteral(VELMO_INSTALLTREE_DIR), m_dir.path()));
        AppPaths::SetProgramFolder(m_dir.filePath(QStringLiteral("bin")));
    }
    void cleanup() {
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }

    void autoLoginWithRememberedPassword() {
        SetLoginKeys(true, QStringLiteral("admin"), EncryptPassword(QString()));
        LoginDialog dialog;
        QCOMPARE(dialog.Exec(), 1); // never shown
        QCOMPARE(DataCenter::GetInstance()->GetCurrentUserName(), QStringLiteral("admin"));
        QCOMPARE(DataCenter::GetInstance()->GetDeviceIds().size(), 5);
    }

    void manualLoginChecksPassword_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("status");
        QTest::newRow("right") << "admin"
                               << "" << true << "";
        QTest::newRow("capitals") << "ADMIN"
                                  << "" << true << "";
        QTest::newRow("wrong password") << "admin"
                                        << "guess" << false << "Tip.The password error!";
        QTest::newRow("unknown user") << "nobody"
                                      << "" << false << "Tip.The user does not exist!";
        QTest::newRow("path in name") << "../User/admin"
                                      << "" << false << "Tip.The user does not exist!";
    }
    void manualLoginChecksPassword() {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QFETCH(QString, status);
        SetLoginKeys(false, QString(), QString());
        LoginDialog dialog;
        dialog.findChild<QLineEdit*>(QStringLiteral("m_editUser"))->setText(user);
        dialog.findChild<QLineEdit*>(QStringLiteral("m_editPassword"))->setText(password);
        dialog.findChild<QPushButton*>(QStringLiteral("m_btnLogin"))->click();
        QCOMPARE(dialog.result() == QDialog::Accepted, accepted);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("m_labStatus"))->text(), status);
        if (accepted) {
            QSettings config(m_dir.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
            QCOMPARE(config.value(QStringLiteral("Login/User")).toString(), QStringLiteral("admin"));
        }
    }

    // A user card that did not load cleanly answers every password with the password error.
    void damagedCardRefusesTheLogin() {
        SetLoginKeys(false, QString(), QString());
        for (const UserCardCase& card : UserCardCases()) {
            QFile file(m_dir.filePath(QStringLiteral("User/admin/userinfo.xml")));
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(card.bytes);
            file.close();
            LoginDialog dialog;
            dialog.findChild<QLineEdit*>(QStringLiteral("m_editUser"))->setText(QStringLiteral("admin"));
            dialog.findChild<QPushButton*>(QStringLiteral("m_btnLogin"))->click();
            QVERIFY2((dialog.result() == QDialog::Accepted) == card.signsIn, card.name);
            QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("m_labStatus"))->text(),
                     card.signsIn ? QString() : QStringLiteral("Tip.The password error!"));
            DataCenter::ReleaseInstance();
        }
    }

    void wrongRememberedPasswordShowsTheDialog() {
        SetLoginKeys(true, QStringLiteral("admin"), EncryptPassword(QStringLiteral("stale")));
        LoginDialog dialog;
        bool shown = false;
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isVisible();
            dialog.reject();
        });
        QCOMPARE(dialog.Exec(), 0); // the automatic attempt failed, the dialog ran and was closed
        QVERIFY(shown);
    }

private:
    void SetLoginKeys(bool autoLogin, const QString& user, const QString& cipherText) {
        QSettings config(m_dir.filePath(QStringLiteral("User/Config.ini")), QSettings::IniFormat);
        config.setValue(QStringLiteral("Login/AutoLogin"), autoLogin);
        config.setValue(QStringLiteral("Login/RemeberPW"), autoLogin);
        config.setValue(QStringLiteral("Login/User"), user);
        config.setValue(QStringLiteral("Login/PW"), cipherText);
    }

    std::unique_ptr<QTemporaryDir> m_tmp;
    QDir m_dir;
};

QTEST_MAIN(LoginDialogTest)
#include "LoginDialogTest.moc"
