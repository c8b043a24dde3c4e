// The main window's start and end: it makes the play-window registry in the GUI thread and the 80 decode
// channels; closing it releases the channels and the stores it leaves behind, and what the data store
// still had to write reaches the file.
#include "AppPaths.h"
#include "CDecodeChannel.h"
#include "CMainWidget.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "NewPlayer.h"
#include "RuntimeState.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

class MainWidgetTest : public QObject {
    Q_OBJECT
private slots:
    void closingReleasesTheStoresAndKeepsChanges() {
        QTemporaryDir root;
        QDir(root.path()).mkpath(QStringLiteral("bin"));
        QDir(root.path()).mkpath(QStringLiteral("User/admin"));
        const QString data = root.filePath(QStringLiteral("User/admin/data.xml"));
        QVERIFY(QFile::copy(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/admin/data.xml"), data));
        QFile(data).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("admin"), root.filePath(QStringLiteral("User/admin")));
        QVERIFY(store->LoadAll());
        QCOMPARE(store->GetDeviceIds(), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

        auto* window = new CMainWidget();
        QVERIFY(QSqlDatabase::contains(QStringLiteral("StoryageInfo"))); // the recording index is open
        QCOMPARE(NewPlayer::GetInstance()->thread(), QThread::currentThread());
        DecodeChannelManager* channels = DecodeChannelManager::GetInstance();
        QVERIFY(channels->GetChannel(0) && channels->GetChannel(79));
        QCOMPARE(channels->GetChannel(79)->Port(), 79);
        QVERIFY(!channels->GetChannel(80));
        store->DeleteDevice(3); // written by the saver only on its 30th pass
        CommandMessage event{};
        event.kind = 2;
        RuntimeState::GetInstance()->PostEvent(event);
        delete window;

        QFile file(data);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<Device ID=\"2\""));
        QVERIFY(!text.contains("<Device ID=\"3\""));
        QVERIFY(!QSqlDatabase::contains(QStringLiteral("StoryageInfo")));
        CommandMessage left{};
        QCOMPARE(RuntimeState::GetInstance()->TakeFirstEvent(&left), -1);   // a new, empty run-time store
        QVERIFY(DataCenter::GetInstance()->GetCurrentUserName().isEmpty()); // a new data store
        QVERIFY(!DecodeChannelManager::GetInstance()->GetChannel(0));       // a new manager without channels
        DecodeChannelManager::ReleaseInstance();
        RuntimeState::ReleaseInstance();
        DataCenter::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
};

QTEST_MAIN(MainWidgetTest)
#include "MainWidgetTest.moc"
