/*
 * Builds a temporary folder with bin and Resources side by side, fills it with settings and
 * pictures, and then names its bin folder to AppPaths as the program folder. The constructor does
 * all the work, so the skin has to exist before the code under test reads it. The size constants
 * and colour functions feed both the files and the tests' expectations, which keeps the two in
 * step. The program folder and RuntimeState are shared by the whole process, so only one skin
 * should live at a time.
 */
#pragma once

// A scratch installation whose Resources folder holds the skin groups the widget kit reads, with
// plain one-colour pictures so that tests can tell from grabbed pixels which picture is shown.
#include "AppPaths.h"
#include "RuntimeState.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

class WidgetSkin {
public:
    // Picture sizes the skin names.
    static constexpr int kItemWidth = 180, kItemHeight = 26;       // bus_subitem/subItem
    // Both title pictures, plain and checked, have this height.
    static constexpr int kTitleHeight = 24;                        // MainWnd/eladtic
    static constexpr int kAddWidth = 40, kAddHeight = 20;          // Bus_addTourItem size
    // With a side of 127 the middle pixel is 63, so an outer radius of 63 reaches pixels 0 and
    // 126, the edges of the pad.
    static constexpr int kPadSize = 127, kOuter = 63, kInner = 25; // PTZ_DIRECTION

    // The colour of the picture of picture-button state 0 to 7 of group "Test_Btn".
    static QRgb StateColor(int state) { return qRgb(30 + 25 * state, 220 - 25 * state, 40 + 20 * state); }
    // The two colours differ strongly in red, green and blue, so one grabbed pixel tells them
    // apart.
    static QRgb TitleColor(bool checked) { return checked ? qRgb(0, 200, 0) : qRgb(200, 0, 200); }

    WidgetSkin() {
        QDir root(m_dir.path());
        // The folders come first because opening a file for writing does not create them, and
        // Write() passes over a failed open in silence.
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("Resources/buttons"));
        root.mkpath(QStringLiteral("Resources/icons"));
        Write("Resources/OEMStyle.conf",
              "[FONT]\nmaincolor=10:10:10\nsubsideitem_color=1:2:3\nsubsideitem_selcolor=200:201:202\n"
              "[BOLDER]\nbordercolor=50:60:70\nsubsideitemborder=2\n"
              "[MultiView]\nListHead_Split=\"QSplitter{background:rgb(7,8,9);}\"\n"
              "MAIN_BKGround=\"background:rgb(11,12,13);\"\nSUB_BKGround=\"background:rgb(14,15,16);\"\n");
        // The order must match the state numbers of StateColor(): 0 to 3 are unchecked, 4 to 7 the
        // same four states checked.
        static const char* const states[] = {"Normal",      "Hover",      "Click",      "Disable",
                                             "CheckNormal", "CheckHover", "CheckClick", "CheckDisable"};
        QByteArray pictures = "[Test_Btn]\n";
        for (int s = 0; s < 8; ++s) {
            const QByteArray file = "state" + QByteArray::number(s) + ".png";
            // State 0 is (30, 220, 40) and state 7 is (205, 45, 180). PNG keeps these values
            // exactly.
            Picture("Resources/buttons/" + file, 16, 16, StateColor(s));
            pictures += QByteArray(states[s]) + '=' + file + '\n';
        }
        // These keys still belong to [Test_Btn], so they must be added before the next group
        // header.
        pictures += "FontNormal=1:1:1\nFontHover=2:2:2\nFontPress=3:3:3\nFontDisable=4:4:4\n";
        // The later groups reuse the button pictures; Checked takes state4.png, the CheckNormal
        // picture. The size is written as 127:127.
        pictures += "[PTZ_DIRECTION]\nNormal=state0.png\nHover=state1.png\nChecked=state4.png\nsize=" +
                    QByteArray::number(kPadSize) + ':' + QByteArray::number(kPadSize) +
                    "\noutRadious=" + QByteArray::number(kOuter) + "\ninRadious=" + QByteArray::number(kInner) + '\n';
        pictures += "[Bus_addTourItem]\nNormal=state0.png\nHover=state1.png\nClick=state2.png\nsize=" +
                    QByteArray::number(kAddWidth) + ':' + QByteArray::number(kAddHeight) + '\n';
        pictures += "[ItemTitle_type0]\nNormal=state0.png\nHover=state1.png\nChecked=state4.png\n"
                    "fontStart=12\nfontNormal=1:2:3\nfontChecked=250:0:0\n";
        // All groups are gathered first and written once, because each Write() replaces the whole
        // file.
        Write("Resources/buttons/PicSetting.Conf", pictures);
        Picture("Resources/icons/subitem.png", kItemWidth, kItemHeight, qRgb(90, 90, 200));
        Picture("Resources/icons/eladtic.png", 150, kTitleHeight, TitleColor(false));
        Picture("Resources/icons/eladticck.png", 150, kTitleHeight, TitleColor(true));
        Write("Resources/icons/IconSetting.Conf", "[bus_subitem]\nsubItem=subitem.png\n"
                                                  "[MainWnd]\neladtic=eladtic.png\neladticck=eladticck.png\n");
        RuntimeState::ReleaseInstance();
        // Done last, when every file is in place and the earlier RuntimeState instance has been
        // released.
        AppPaths::SetProgramFolder(m_dir.filePath(QStringLiteral("bin")));
    }
    // The state is released and the folder path withdrawn while the files still exist; m_dir
    // removes them after this body has run.
    ~WidgetSkin() {
        RuntimeState::ReleaseInstance();
        AppPaths::SetProgramFolder(QString());
    }
    // Gives a cleaned absolute path for a file or a folder, without checking that it exists.
    QString Path(const char* relative) const { return QDir(m_dir.filePath(QLatin1String(relative))).absolutePath(); }

private:
    void Write(const char* relative, const QByteArray& bytes) {
        QFile file(m_dir.filePath(QLatin1String(relative)));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    // The format has no alpha channel, so the picture is opaque; the file name's ending decides
    // the format it is saved in.
    void Picture(const QByteArray& relative, int width, int height, QRgb color) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        image.save(m_dir.filePath(QString::fromLatin1(relative)));
    }

    QTemporaryDir m_dir;
};
