// The skin of the default installation carries every group and picture the widget kit reads.
#include "AppPaths.h"
#include "CEladticTitle.h"
#include "CListManageBase.h"
#include "CMyListItem.h"
#include "CPTZButtons.h"
#include "CPushButton.h"
#include "RuntimeState.h"

#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Points the program folder at a temporary bin directory next to a link to the installed
// Resources, then creates the shared RuntimeState, so what it hands out comes from the
// installation. The tests ask that one instance for geometry, style sheets and icons, and load the
// pictures these name with QPixmap, which stays null for a missing or unreadable file. The closing
// test builds widgets and checks the sizes they take. The steps of initTestCase must keep their
// order, because the instance is fetched once and kept in a member.
class InstalledSkinTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_root;
    // Borrowed, not owned: usable from GetInstance in initTestCase until ReleaseInstance in
    // cleanupTestCase.
    RuntimeState* m_skin = nullptr;

    // Every picture a style sheet names loads.
    static void ExpectPicturesLoad(const QString& style) {
        // Takes everything up to the next closing bracket as the path: url(a/b.png) gives a/b.png.
        // Quotes would become part of the path, and the picture would then fail to load.
        const QRegularExpression url(QStringLiteral("url\\(([^)]*)\\)"));
        int count = 0;
        for (auto match = url.globalMatch(style); match.hasNext(); ++count) {
            const QString path = match.next().captured(1);
            // A failure returns from this helper only: the test is marked failed, but its caller
            // runs on.
            QVERIFY2(!QPixmap(path).isNull(), qPrintable(path));
        }
        // Without this a sheet that names no picture would pass, since the loop would have nothing
        // to check.
        QVERIFY2(count > 0, qPrintable(style));
    }

private slots:
    void initTestCase() {
        QDir(m_root.path()).mkpath(QStringLiteral("bin"));
        // The macro must be a string literal, as it is joined with "/Resources" at compile time. A
        // link instead of a copy means the installed files themselves are read.
        QVERIFY(QFile::link(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources"),
                            m_root.filePath(QStringLiteral("Resources"))));
        // An instance made earlier would outlast the change of folder, so it is released first and
        // fetched again afterwards.
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(m_root.filePath(QStringLiteral("bin")));
        m_skin = RuntimeState::GetInstance();
    }
    void cleanupTestCase() {
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }

    void ptzPadHasItsGeometryAndPictures() {
        QCOMPARE(QList<int>({m_skin->m_ptzPad[0], m_skin->m_ptzPad[1], m_skin->m_ptzPad[2], m_skin->m_ptzPad[3]}),
                 QList<int>({127, 127, 63, 25}));
        CPTZButtons pad;
        ExpectPicturesLoad(pad.styleSheet());
    }

    void listButtonAndToolBoxTitlesHaveTheirPictures() {
        // Both start at 0, so the check below also fails if the call leaves them untouched.
        int width = 0, height = 0;
        ExpectPicturesLoad(m_skin->GetToolButtonStyle(QStringLiteral("Bus_addTourItem"), &width, &height, false, false,
                                                      QStringLiteral("PicSetting.Conf")));
        QVERIFY(width > 0 && height > 0);
        // These three only receive results the signature asks for; just the pictures are checked
        // here.
        int fontStart = 0;
        QRgb normal = 0, checked = 0;
        ExpectPicturesLoad(m_skin->GetToolBoxButtonStyle(QStringLiteral("ItemTitle_type0"), &fontStart, &normal,
                                                         &checked, QStringLiteral("PicSetting.Conf")));
    }

    void iconsAndStylesArePresent_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("group");
        QTest::newRow("list entry") << "subItem"
                                    << "bus_subitem";
        QTest::newRow("collapsed title") << "eladtic"
                                         << "MainWnd";
        QTest::newRow("expanded title") << "eladticck"
                                        << "MainWnd";
        QTest::newRow("program icon") << "IPC"
                                      << "MainWnd";
    }
    void iconsAndStylesArePresent() {
        QFETCH(QString, key);
        QFETCH(QString, group);
        QVERIFY(!QPixmap(m_skin->GetIconPath(key, group)).isNull());
        // These styles don't depend on the row, so they are looked up again for each of the four
        // rows.
        for (const char* style : {"/MultiView/ListHead_Split", "/MultiView/MAIN_BKGround", "/MultiView/SUB_BKGround"})
            QVERIFY2(!m_skin->GetStyleValue(QLatin1String(style), QStringLiteral("OEMStyle.conf")).isEmpty(), style);
    }

    // Every picture of the device trees' icon table: groups, devices, channels, single-channel devices,
    // alarm outputs and inputs, by state.
    void treeIconsArePresent() {
        // Number of states by kind: channels, kind 2, have 4 and are asked for with states 0 to 3.
        // Together that makes 1+2+4+4+2+2 = 15 icons.
        const int states[] = {1, 2, 4, 4, 2, 2};
        for (int kind = 0; kind < 6; ++kind) {
            for (int state = 0; state < states[kind]; ++state)
                QVERIFY2(!m_skin->GetTreeIcon(kind, state)->pixmap(16, 16).isNull(),
                         qPrintable(QStringLiteral("icon %1 in state %2").arg(kind).arg(state)));
        }
    }

    // The login dialog's check pictures, its type 2 buttons and its background.
    void loginPicturesArePresent() {
        const PictureButtonSkin skin =
            m_skin->ReadPictureButtonSkin(QStringLiteral("Login_Operate_Chk"), QStringLiteral("PicSetting.Conf"), true);
        QCOMPARE(skin.images.size(), 8);
        for (const QString& image : skin.images)
            QVERIFY2(!QPixmap(image).isNull(), qPrintable(image));
        QVERIFY(skin.hasSize);
        // These two are opened by path through the link, not by way of the skin.
        for (const char* picture : {"Resources/buttons/Peltra_login.png", "Resources/loginDlg_back.png"})
            QVERIFY2(!QPixmap(m_root.filePath(QLatin1String(picture))).isNull(), picture);
        QCOMPARE(QPixmap(m_root.filePath(QStringLiteral("Resources/loginDlg_back.png"))).size(), QSize(428, 308));
    }

    void widgetsTakeTheirSizesFromThePictures() {
        CMyListItem item(QStringLiteral("Plan"));
        QVERIFY(item.height() > 0 && item.maximumWidth() > 0);
        CEladticTitle title(QStringLiteral("Devices"), 0);
        QVERIFY(title.height() > 0);
        CListManageBase list;
        QCOMPARE(list.findChild<CPushButton*>()->size(), QSize(40, 22));
    }
};

QTEST_MAIN(InstalledSkinTest)
#include "InstalledSkinTest.moc"
