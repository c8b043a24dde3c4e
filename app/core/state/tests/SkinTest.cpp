/*
 * Sets up small throwaway installations and checks what RuntimeState makes of their configuration
 * files: colours, margins, icon paths and style sheet text. The fixture writes the files, points
 * AppPaths at the bin folder and then asks for the RuntimeState instance, in that order, because
 * the tests read its values straight afterwards. TearDown releases the instance and resets the
 * program folder, so one test's installation does not reach the next. ResolveStyleUrls is tested
 * without the fixture, as it takes its base folder as an argument. The main function supplies the
 * QApplication that the icon tests rely on.
 */
#include "AppPaths.h"
#include "RuntimeState.h"
#include "StyleSheetUrls.h"

#include "FixtureFiles.h"

#include <QApplication>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Records what the skin gives a picture button.
struct FakePictureButton {
    // Set before the skin is applied: a checkable button is given eight pictures, any other four.
    bool checkable = false;
    QStringList images, colors;
    // A default QSize is invalid, which lets a test tell "no size was set" from a size of zero.
    QSize minimum, maximum;
    // The struct has no base class, so the skin code reaches it through these member names and
    // signatures alone; renaming one breaks the build.
    bool isCheckable() const { return checkable; }
    void SetImages(const QStringList& list) { images = list; }
    void SetFontColors(const QStringList& list) { colors = list; }
    void setMinimumSize(int w, int h) { minimum = QSize(w, h); }
    void setMaximumSize(int w, int h) { maximum = QSize(w, h); }
};

// An installation whose Resources folder is the fixture tree (or nothing).
class SkinTest : public ::testing::Test {
protected:
    // Null for oemType writes no Config.ini, but one left by an earlier call stays in place.
    // Without resources the Resources folder itself is absent, not just empty.
    void Install(bool withResources, const char* oemType) {
        QDir dir(root.path());
        dir.mkpath(QStringLiteral("bin"));
        dir.mkpath(QStringLiteral("User"));
        if (withResources) {
            // QFile::copy does not create folders, so both target folders must exist before the
            // loop.
            dir.mkpath(QStringLiteral("Resources/buttons"));
            dir.mkpath(QStringLiteral("Resources/icons"));
            for (const char* f : {"Resources/OEMStyle.conf", "Resources/buttons/PicSetting.Conf",
                                  "Resources/buttons/title.png", "Resources/icons/IconSetting.Conf"})
                QFile::copy(QStringLiteral(VELMO_FIXTURES_DIR "/") + QLatin1String(f), root.filePath(QLatin1String(f)));
        }
        if (oemType)
            WriteAll(root.filePath(QStringLiteral("User/Config.ini")),
                     QByteArray("[UIStyle]\nOEMType=") + oemType + "\n");
        // Must come before GetInstance. Resources and User are siblings of bin, so a skin path
        // such as "../Resources/cal.png" counts from here.
        AppPaths::SetProgramFolder(root.filePath(QStringLiteral("bin")));
        rs = RuntimeState::GetInstance();
    }
    // LookNumber has already released its last instance when this runs, so ReleaseInstance has to
    // accept a call with nothing to release.
    void TearDown() override {
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    QString Res(const char* sub) const { return root.filePath(QStringLiteral("Resources/") + QLatin1String(sub)); }

    // The folder is deleted with the fixture object, and gtest builds a new object for each test,
    // so no file survives into the next one.
    QTemporaryDir root;
    // Borrowed, not owned: it dangles after ReleaseInstance until Install fetches it again.
    RuntimeState* rs = nullptr;
};

} // namespace

// The name is matched with its case: "OEM_Orrin" gives 1 but "oem_orrin" gives 0, the same as an
// unknown name or no file.
TEST_F(SkinTest, LookNumber) {
    const struct {
        const char* text;
        int look;
    } cases[] = {{"OEM_Orrin", 1}, {"OEM_Peltra", 2}, {"oem_orrin", 0}, {"Other", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        // For the null text Install writes nothing, so without this removal the last pass would
        // read "Other" again instead of testing an absent file.
        QFile::remove(root.filePath(QStringLiteral("User/Config.ini")));
        Install(false, c.text);
        EXPECT_EQ(rs->GetOEMType(), c.look) << (c.text ? c.text : "absent");
        // Lets the next pass start with an instance that has read the new Config.ini.
        RuntimeState::ReleaseInstance();
    }
}

TEST_F(SkinTest, ValuesFromTheFixtureTree) {
    Install(true, "OEM_Peltra");
    EXPECT_EQ(rs->m_resourcesDir, QDir(root.filePath(QStringLiteral("Resources"))).absolutePath());
    EXPECT_EQ(rs->m_mainFontColor, qRgb(20, 30, 40));
    // The text form carries its own semicolon, so a template that adds another ends in ";;", as
    // the tool button sheet further down shows.
    EXPECT_EQ(rs->m_mainFontColorText, QStringLiteral("rgb(20,30,40);"));
    EXPECT_EQ(rs->m_subSideItemColor, qRgb(1, 2, 3));
    EXPECT_EQ(rs->m_subSideItemSelColor, qRgb(10, 10, 10));
    EXPECT_EQ(rs->m_borderColorText, QStringLiteral("rgb(50,60,70);"));
    // Kind 0 draws the right and bottom edges, kind 1 all four, and numbers outside these two give
    // an empty text rather than a failure.
    EXPECT_EQ(rs->GetSideBorderStyle(0),
              QStringLiteral("border-right:1px solid rgb(200,200,200);border-bottom:1px solid rgb(200,200,200);"));
    EXPECT_EQ(rs->GetSideBorderStyle(1),
              QStringLiteral("border-left:1px solid rgb(200,200,200);border-right:1px solid rgb(200,200,200);"
                             "border-top:1px solid rgb(200,200,200);border-bottom:1px solid rgb(200,200,200);"));
    EXPECT_EQ(rs->GetSideBorderStyle(2), QString());
    EXPECT_EQ(rs->GetSideBorderStyle(-1), QString());
    EXPECT_EQ(rs->m_subSideItemBorderWidth, 2);
    int l, t, r, b, spacing;
    rs->GetMainMargins(&l, &t, &r, &b);
    rs->GetMainSpacing(&spacing);
    // Packed into one list so that a failure prints all five values together: margins 5, 6, 7, 8
    // and spacing 3.
    EXPECT_EQ((QList<int>{l, t, r, b, spacing}), (QList<int>{5, 6, 7, 8, 3}));
    EXPECT_EQ((QList<int>{rs->m_mainSideMargins[0], rs->m_mainSideMargins[1], rs->m_mainSideMargins[2],
                          rs->m_mainSideMargins[3]}),
              (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(rs->m_mainSideWidth, 250);
    EXPECT_EQ(rs->m_leftRight, 9);
    // Size "a:b" splits but is not numeric: 0 x 0; radii as read or 0.
    EXPECT_EQ((QList<int>{rs->m_ptzPad[0], rs->m_ptzPad[1], rs->m_ptzPad[2], rs->m_ptzPad[3]}),
              (QList<int>{0, 0, 60, 0}));
    EXPECT_EQ((QList<int>{rs->m_sysButtons[0], rs->m_sysButtons[1], rs->m_sysButtons[2], rs->m_sysButtons[3],
                          rs->m_sysButtons[4]}),
              (QList<int>{120, 30, 0, 0, 4}));
    EXPECT_EQ(rs->GetStyleValue(QStringLiteral("MultiView/POP_BKGround"), QStringLiteral("OEMStyle.conf")),
              QStringLiteral("background:rgb(1,2,3)")); // rejoined at its commas
    // The key works with a leading slash here and without one above; the blanks after the commas
    // are kept.
    EXPECT_EQ(rs->GetStyleValue(QStringLiteral("/MultiView/TITLE_BKGround"), QStringLiteral("OEMStyle.conf")),
              QStringLiteral("border:1px solid rgb(9, 9, 9);"));
    EXPECT_EQ(rs->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), QStringLiteral("OEMStyle.conf")),
              QString());
    // A picture named relative to the program folder is found there, wherever the current folder is.
    EXPECT_EQ(rs->GetStyleValue(QStringLiteral("/MultiView/CALENDER_BKGround"), QStringLiteral("OEMStyle.conf")),
              QStringLiteral("background-image:url(%1);border-image:url(:/frame.png)").arg(Res("cal.png")));
}

// Worked example: from /opt/v/bin, "../Resources/a.png" climbs out of bin and becomes
// /opt/v/Resources/a.png, while "img.png" stays inside bin.
TEST(StyleSheetUrls, RelativePicturesResolveAgainstTheProgramFolder) {
    // Quotes and blanks around a path are dropped when it is resolved, but a blank inside the name
    // stays. Absolute paths, ":/" resources, file URLs and an empty url() pass unchanged, and
    // several pictures in one sheet are each resolved.
    const struct {
        const char* sheet;
        const char* resolved;
    } cases[] = {
        {"QToolButton{background-image:url(../Resources/a.png);}",
         "QToolButton{background-image:url(/opt/v/Resources/a.png);}"},
        {"a{b:url( \"../R/x y.png\" )}", "a{b:url(/opt/v/R/x y.png)}"},
        {"a{b:url('img.png')}", "a{b:url(/opt/v/bin/img.png)}"},
        {"a{b:url(/abs/a.png)}", "a{b:url(/abs/a.png)}"},
        {"a{b:url(:/res/a.png)}", "a{b:url(:/res/a.png)}"},
        {"a{b:url(file:///a.png)}", "a{b:url(file:///a.png)}"},
        {"a{b:url()}", "a{b:url()}"},
        {"x{b:url(../1.png)} y{c:url(../2.png)}", "x{b:url(/opt/v/1.png)} y{c:url(/opt/v/2.png)}"},
        {"QWidget{font-size:12px;}", "QWidget{font-size:12px;}"},
    };
    // Converted to std::string so that the comparison is by content and gtest prints readable
    // text.
    for (const auto& c : cases)
        EXPECT_EQ(ResolveStyleUrls(QString::fromUtf8(c.sheet), QStringLiteral("/opt/v/bin")).toStdString(), c.resolved)
            << c.sheet;
}

TEST_F(SkinTest, IconsAndTreeIcons) {
    Install(true, nullptr);
    const QString icons = QDir(Res("icons")).absolutePath();
    EXPECT_EQ(rs->GetIconPath(QStringLiteral("IPC"), QStringLiteral("MainWnd")), icons + QStringLiteral("/ipc.png"));
    // An unknown name gives the icon folder with its slash, so a caller cannot detect a missing
    // icon by testing for an empty path.
    EXPECT_EQ(rs->GetIconPath(QStringLiteral("nothing"), QStringLiteral("MainWnd")), icons + QStringLiteral("/"));
    EXPECT_EQ(rs->m_treeIcons.size(), 14);
    // These compare pointers, not pixels: both pairs must lead to the same icon object.
    EXPECT_EQ(rs->GetTreeIcon(5, 0), rs->GetTreeIcon(5, 1));
    EXPECT_NE(rs->GetTreeIcon(2, 0), rs->GetTreeIcon(2, 2)); // two objects of one file
    EXPECT_EQ(rs->m_treeIconIndex[8], 3);
    EXPECT_EQ(rs->m_treeIconIndex[10], 5);
    EXPECT_EQ(rs->m_treeIconIndex[16], 12);
    // The table does not simply ascend: slot 16 holds 12 and slot 17 holds 11, so a running count
    // cannot replace it.
    EXPECT_EQ(rs->m_treeIconIndex[17], 11);
    // Both misses still return a usable pointer to a null icon, which is why the result can be
    // dereferenced without a check.
    EXPECT_TRUE(rs->GetTreeIcon(0, 1)->isNull()); // a pair without an icon
    EXPECT_TRUE(rs->GetTreeIcon(9, 9)->isNull()); // out of range
    EXPECT_FALSE(rs->GetTreeIcon(0, 0)->isNull());
}

TEST_F(SkinTest, ButtonsAndStyleSheets) {
    Install(true, nullptr);
    const QString b = QDir(Res("buttons")).absolutePath() + QLatin1Char('/');
    FakePictureButton close;
    close.checkable = true;
    rs->ApplyPictureButtonSkin(&close, QStringLiteral("MainWig_Close_Btn"), QStringLiteral("PicSetting.Conf"));
    // ASSERT rather than EXPECT, because the lines below index the list and must not run on a
    // shorter one.
    ASSERT_EQ(close.images.size(), 8);
    EXPECT_EQ(close.images[2], b + QStringLiteral("close_c.png"));
    EXPECT_EQ(close.images[5], b);       // absent key
    EXPECT_TRUE(close.colors.isEmpty()); // FontHover without FontNormal
    // One size from the file becomes both minimum and maximum, which fixes the size of the button.
    EXPECT_EQ(close.minimum, QSize(40, 30));
    EXPECT_EQ(close.maximum, QSize(40, 30));

    FakePictureButton login;
    rs->ApplyPictureButtonSkin(&login, QStringLiteral("Login_Operate_Btn"), QStringLiteral("PicSetting.Conf"));
    EXPECT_EQ(login.images.size(), 4);
    EXPECT_EQ(login.colors, (QStringList{QStringLiteral("rgb(255,0,0);"), QStringLiteral("rgb(0,255,0);"),
                                         QStringLiteral("rgb(0,0,255);"), QStringLiteral("rgb(9,9,9);")}));
    EXPECT_FALSE(login.minimum.isValid()); // 0:30 leaves the size alone

    int w = 0, h = 0;
    const QString style =
        rs->GetToolButtonStyle(QStringLiteral("Weeday_chk"), &w, &h, true, false, QStringLiteral("PicSetting.Conf"));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 30);
    const QString main = QStringLiteral("rgb(20,30,40);");
    // Pressed and checked take the main font colour, the other states 100,100,100. The
    // two-argument arg() fills both places in one pass, so a percent sign in the temporary path is
    // not taken for a placeholder.
    EXPECT_EQ(style, QStringLiteral(" QToolButton{background-image:url(%1w.png);color:rgb(100,100,100);;border:0px "
                                    "solid rgb(50,60,70);;border-radius:4px;}QToolButton:hover{background-image:url("
                                    "%1w_h.png);color:rgb(100,100,100);;}QToolButton:pressed{background-image:url(%1w_"
                                    "check.png);color:%2;}QToolButton:disabled{background-image:url(%1w_d.png);color:"
                                    "rgb(100,100,100);;}QToolButton:checked{background-image:url(%1w_check.png);color:"
                                    "%2;}")
                         .arg(b, main));
    // Seeded with 7 to show that an unknown button leaves the caller's width and height as they
    // were.
    int w2 = 7, h2 = 7;
    const QString plain =
        rs->GetToolButtonStyle(QStringLiteral("none"), &w2, &h2, false, true, QStringLiteral("PicSetting.Conf"));
    EXPECT_EQ(w2, 7);
    EXPECT_EQ(plain.count(main), 5); // every colour place
    EXPECT_TRUE(plain.contains(QStringLiteral("border:1px solid rgb(50,60,70);")));

    QString normal, hover, checked, disable;
    rs->GetButtonImages(QStringLiteral("PTZ_DIRECTION"), normal, hover, checked, disable,
                        QStringLiteral("PicSetting.Conf"));
    // With no picture found the result is the folder alone, just as for the absent key of the
    // close button.
    EXPECT_EQ(normal, b);

    int fontStart = 0;
    QRgb n = 0, c = 0;
    const QString box = rs->GetToolBoxButtonStyle(QStringLiteral("ItemTitle_type1"), &fontStart, &n, &c,
                                                  QStringLiteral("PicSetting.Conf"));
    EXPECT_EQ(fontStart, 10);
    EXPECT_EQ(n, qRgb(1, 2, 3));
    EXPECT_EQ(c, qRgb(20, 30, 40));
    EXPECT_TRUE(box.startsWith(QStringLiteral(" QToolButton{background-image:url(%1title.png);min-width:3;max-height:2;"
                                              "min-height:2;}")
                                   .arg(b)));
    // Qt's style sheets know the state as ":disabled"; a rule for ":disable" would not apply to a
    // disabled button.
    EXPECT_TRUE(box.contains(QStringLiteral("QToolButton:disabled{")));
    EXPECT_FALSE(box.contains(QStringLiteral("QToolButton:disable{")));
    // An unknown name still yields a complete sheet, with zero for each size.
    const QString missing =
        rs->GetToolBoxButtonStyle(QStringLiteral("none"), &fontStart, &n, &c, QStringLiteral("PicSetting.Conf"));
    EXPECT_TRUE(missing.contains(QStringLiteral("min-width:0;max-height:0;min-height:0;")));
}

// With neither Resources nor Config.ini, loading must still succeed and leave usable defaults in
// place.
TEST_F(SkinTest, MissingFilesGiveTheDefaults) {
    Install(false, nullptr);
    EXPECT_TRUE(rs->m_resourcesDir.isEmpty());
    EXPECT_EQ(rs->m_mainFontColor, qRgb(10, 10, 10));
    EXPECT_EQ(rs->m_mainFontColorText, QStringLiteral("rgb(10,10,10);"));
    EXPECT_TRUE(rs->GetSideBorderStyle(0).isEmpty());
    EXPECT_EQ(rs->m_ptzPad[0], 127);
    EXPECT_EQ(rs->m_ptzPad[1], 127);
    // An empty folder, the slash and an empty file name leave just "/".
    EXPECT_EQ(rs->GetIconPath(QStringLiteral("IPC"), QStringLiteral("MainWnd")), QStringLiteral("/"));
    // The icon list keeps its full length without any files, so the positions in the index table
    // stay within range.
    EXPECT_EQ(rs->m_treeIcons.size(), 14);
}

int main(int argc, char** argv) {
    // Must be set before QApplication is built, since Qt picks the platform plugin there;
    // "offscreen" lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes its own options out of argc and argv first, and gtest then sees what is left.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
