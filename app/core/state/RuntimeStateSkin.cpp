// RuntimeState: the skin (icons, colours, sizes and style sheets from the Resources folder).
#include "AppPaths.h"
#include "CommonHelpers.h"
#include "RuntimeState.h"
#include "StyleSheetUrls.h"

#include <QDir>
#include <QPixmap>
#include <QSettings>

namespace {

// A value read as text. The INI reader splits an unquoted value at commas (style-sheet texts hold
// them); such a value is joined back.
QString IniText(const QSettings& ini, const QString& key) {
    // An unquoted value such as 255,128,0 arrives as a string list, and toString() on a list of
    // several entries gives empty text, so the entries are joined first. An absent key gives empty
    // text too, so callers treat absent and empty alike.
    const QVariant value = ini.value(key);
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
}

// The absolute path of a folder relative to the program folder, or empty when it does not exist.
QString FolderBesideProgram(const QString& relative) {
    // cd() fails when the target does not exist. With the program in /opt/app/bin,
    // "../Resources/icons/" gives /opt/app/Resources/icons; the result has no trailing slash, so
    // code that builds file names from it adds one.
    QDir dir(AppPaths::ProgramFolder());
    return dir.cd(relative) ? dir.absolutePath() : QString();
}

// Reads values of one group of a skin file.
class SkinFile {
public:
    // A file that does not exist is no error for QSettings: its keys then read as empty text,
    // Int() gives 0 and Size() gives false.
    SkinFile(const QString& folder, const QString& file, const QString& group)
        : m_folder(folder), m_ini(folder + QLatin1Char('/') + file, QSettings::IniFormat), m_group(group) {}
    QString Text(const char* key) const { return IniText(m_ini, m_group + QLatin1Char('/') + QLatin1String(key)); }
    // Absent or non-numeric text converts to 0. A caller that has to tell an absent key from a
    // real 0 tests Text() first, as GetToolBoxButtonStyle does with fontStart.
    int Int(const char* key) const { return Text(key).toInt(); }
    // Folder and slash are put in front even when the key is absent, so an empty result cannot
    // serve as the sign of a missing picture.
    QString Image(const char* key) const { return m_folder + QLatin1Char('/') + Text(key); }
    // A "width:height" value; false (outputs untouched) when absent or without a colon.
    bool Size(const char* key, int* width, int* height) const {
        // The halves go into locals and reach the outputs only after the split succeeds. "80:24"
        // gives 80 and 24; a half that is not a number becomes 0 and still counts as success, so
        // ReadPictureButtonSkin tests for zero as well.
        const QString text = Text(key);
        QString w, h;
        if (text.isEmpty() || SplitColonPair(text, &w, &h) != 0)
            return false;
        *width = w.toInt();
        *height = h.toInt();
        return true;
    }

private:
    QString m_folder;
    // QSettings cannot be copied, so neither can a SkinFile; each method builds a local one for a
    // single file and group.
    QSettings m_ini;
    QString m_group;
};

} // namespace

// Has to run before the other loaders and the getters that read skin files, since they build their
// file names from the three folders set here. A folder that does not exist leaves its member
// empty.
void RuntimeState::LoadSkinFolders() {
    m_buttonsDir = FolderBesideProgram(QStringLiteral("../Resources/buttons/"));
    m_iconsDir = FolderBesideProgram(QStringLiteral("../Resources/icons/"));
    m_resourcesDir = FolderBesideProgram(QStringLiteral("../Resources/"));
    // Reset before the early return below, so that loading again without a user folder does not
    // keep the earlier type.
    m_oemType = 0;
    const QString user = AppPaths::GlobalUserFolder();
    if (user.isEmpty())
        return;
    const QString look = QSettings(user + QStringLiteral("/Config.ini"), QSettings::IniFormat)
                             .value(QStringLiteral("UIStyle/OEMType"))
                             .toString();
    // The match is exact, including case; a missing file, a missing key or another text leaves 0.
    if (look == QLatin1String("OEM_Orrin"))
        m_oemType = 1;
    else if (look == QLatin1String("OEM_Peltra"))
        m_oemType = 2;
}

// Can run again: the old icons are deleted and the table is rebuilt. Pointers into m_treeIcons
// that GetTreeIcon returned earlier dangle afterwards, so callers have to fetch them anew.
void RuntimeState::LoadTreeIcons() {
    qDeleteAll(m_treeIcons);
    m_treeIcons.clear();
    // -1 marks a place without a picture, which GetTreeIcon answers with m_noIcon.
    for (int32_t& index : m_treeIconIndex)
        index = -1;
    // A place is kind * 4 + state, the formula of GetTreeIcon, and a second place of -1 is unused.
    // "alarm" serves kind 5 in states 0 and 1 (places 20 and 21) with one icon, while
    // "CameraConnected" is listed twice and makes two icons, for places 8 and 10. GetTreeIcon can
    // only ask for places 0 to 23.
    static const struct {
        const char* key;
        int places[2];
    } icons[] = {{"Area", {0, -1}},
                 {"DVRConnected", {4, -1}},
                 {"DVRDisConnected", {5, -1}},
                 {"CameraConnected", {8, -1}},
                 {"CamearDisconnected", {9, -1}},
                 {"CameraConnected", {10, -1}},
                 {"CameraRecord", {11, -1}},
                 {"IPC_norm", {12, -1}},
                 {"IPCDiscon", {13, -1}},
                 {"IPC_open", {14, -1}},
                 {"IPC_record", {15, -1}},
                 {"alarm_norm", {17, -1}},
                 {"alarm_open", {16, -1}},
                 {"alarm", {20, 21}}};
    for (const auto& icon : icons) {
        m_treeIcons.append(new QIcon(GetIconPath(QLatin1String(icon.key), QStringLiteral("MainWnd"))));
        for (int place : icon.places) {
            // The icon just appended is the last one, so its index is size() - 1; "Area" puts
            // index 0 in place 0.
            if (place >= 0)
                m_treeIconIndex[place] = m_treeIcons.size() - 1;
        }
    }
}

// The main colour is kept in two forms: the text goes into the sheet of GetToolButtonStyle, the
// number is the default colour of GetToolBoxButtonStyle. Both methods need this loader to have
// run.
void RuntimeState::LoadFontColors() {
    const SkinFile skin(m_resourcesDir, QStringLiteral("OEMStyle.conf"), QStringLiteral("FONT"));
    m_mainFontColor = ParseRgbColor(skin.Text("maincolor"));
    m_mainFontColorText = RgbStyleText(skin.Text("maincolor"));
    m_subSideItemColor = ParseRgbColor(skin.Text("subsideitem_color"));
    m_subSideItemSelColor = ParseRgbColor(skin.Text("subsideitem_selcolor"));
}

void RuntimeState::LoadBorderStyles() {
    const SkinFile skin(m_resourcesDir, QStringLiteral("OEMStyle.conf"), QStringLiteral("BOLDER"));
    // Read before the borderStyle calls below, because the lambda takes the width from this
    // member.
    m_sideBorderWidth = skin.Int("sidewidth");
    m_borderColorText = RgbStyleText(skin.Text("bordercolor"));
    // Left, right, top and bottom border texts for the flags of a four-part value.
    const auto borderStyle = [&](const char* key) {
        int left = 0, top = 0, right = 0, bottom = 0;
        ParseColonQuad(skin.Text(key), &left, &top, &right, &bottom);
        const QString color = RgbStyleText(skin.Text("sideborder_color"));
        // A flag only switches its side on. The width is m_sideBorderWidth for all four, so a flag
        // of 3 draws no thicker than a flag of 1, and four zeros give an empty text.
        const struct {
            int flag;
            const char* side;
        } sides[] = {{left, "left"}, {right, "right"}, {top, "top"}, {bottom, "bottom"}};
        QString style;
        for (const auto& s : sides) {
            if (s.flag != 0)
                style += QStringLiteral("border-%1:%2px solid %3")
                             .arg(QLatin1String(s.side))
                             .arg(m_sideBorderWidth)
                             .arg(color);
        }
        return style;
    };
    m_sideBorderStyle = borderStyle("sideborder");
    m_subSideBorderStyle = borderStyle("subsideborder");
    m_subSideItemBorderWidth = skin.Int("subsideitemborder");
}

// The margin arrays are ordered left, top, right, bottom, although the single keys are read in
// another order; GetMainMargins relies on that order. An absent single key gives 0.
void RuntimeState::LoadLayoutMetrics() {
    const SkinFile skin(m_resourcesDir, QStringLiteral("OEMStyle.conf"), QStringLiteral("MAININTERFACR_SEG"));
    m_mainMargins[0] = skin.Int("marginleft");
    m_mainMargins[2] = skin.Int("marginright");
    m_mainMargins[1] = skin.Int("margintop");
    m_mainMargins[3] = skin.Int("marginbottom");
    m_mainSpacing = skin.Int("space");
    m_leftRight = skin.Int("leftright");
    m_mainSideWidth = skin.Int("mainSideWidth");
    m_playbackSideWidth = skin.Int("playbackSideWidth");
    int32_t* m = m_mainSideMargins;
    ParseColonQuad(skin.Text("mainSideContentMargin"), &m[0], &m[1], &m[2], &m[3]);
    int32_t* p = m_playbackSideMargins;
    ParseColonQuad(skin.Text("playbackSideContentMargin"), &p[0], &p[1], &p[2], &p[3]);
}

// Slots 0 and 1 are width and height, 2 and 3 the outer and inner radius. Without a usable "size"
// the first two keep their earlier values, while an absent radius becomes 0.
void RuntimeState::LoadPtzPadGeometry() {
    const SkinFile skin(m_buttonsDir, QStringLiteral("PicSetting.Conf"), QStringLiteral("PTZ_DIRECTION"));
    skin.Size("size", &m_ptzPad[0], &m_ptzPad[1]);
    m_ptzPad[2] = skin.Int("outRadious");
    m_ptzPad[3] = skin.Int("inRadious");
}

// Slots 0 and 1 hold "size", 2 and 3 "singlesize", 4 the spacing. A pair that cannot be read
// leaves its slots as they were.
void RuntimeState::LoadSysButtonSizes() {
    const SkinFile skin(m_resourcesDir, QStringLiteral("OEMStyle.conf"), QStringLiteral("SYS_BUTTON"));
    skin.Size("size", &m_sysButtons[0], &m_sysButtons[1]);
    skin.Size("singlesize", &m_sysButtons[2], &m_sysButtons[3]);
    m_sysButtons[4] = skin.Int("space");
}

// The result is never null: a bad kind or state, or a place without a picture, gives m_noIcon. The
// icon stays owned by RuntimeState and must not be deleted by the caller.
const QIcon* RuntimeState::GetTreeIcon(int kind, int state) const {
    if (kind < 0 || kind > 5 || state < 0 || state > 3)
        return &m_noIcon;
    // Kind 2 with state 1 is place 9, the "CamearDisconnected" icon; kind 5 with state 2 is place
    // 22, which no row fills, so its -1 leads to m_noIcon.
    const int index = m_treeIconIndex[kind * 4 + state];
    return index >= 0 && index < m_treeIcons.size() ? m_treeIcons[index] : &m_noIcon;
}

QString RuntimeState::GetIconPath(const QString& key, const QString& group) const {
    const QSettings ini(m_iconsDir + QStringLiteral("/IconSetting.Conf"), QSettings::IniFormat);
    return m_iconsDir + QLatin1Char('/') + IniText(ini, group + QLatin1Char('/') + key);
}

// The key goes to the file as given, so a value inside a group needs the group in the key, as in
// "Group/key"; GetIconPath takes the two apart.
QString RuntimeState::GetStyleValue(const QString& key, const QString& file) const {
    // Pictures in a style value are named relative to the program folder.
    return ResolveStyleUrls(IniText(QSettings(m_resourcesDir + QLatin1Char('/') + file, QSettings::IniFormat), key),
                            AppPaths::ProgramFolder());
}

// The picture order is fixed: normal, hover, click, disable, then the same four for the checked
// state. The list has 4 or 8 entries, and entry i + 4 is the checked form of entry i.
PictureButtonSkin RuntimeState::ReadPictureButtonSkin(const QString& group, const QString& file, bool checkable) const {
    const SkinFile skin(m_buttonsDir, file, group);
    PictureButtonSkin out;
    out.images << skin.Image("Normal") << skin.Image("Hover") << skin.Image("Click") << skin.Image("Disable");
    if (checkable)
        out.images << skin.Image("CheckNormal") << skin.Image("CheckHover") << skin.Image("CheckClick")
                   << skin.Image("CheckDisable");
    // FontNormal alone decides whether there are colours, so the list is either empty or has four
    // entries in the order of the pictures.
    if (!skin.Text("FontNormal").isEmpty()) {
        for (const char* key : {"FontNormal", "FontHover", "FontPress", "FontDisable"})
            out.colors << RgbStyleText(skin.Text(key));
    }
    // Zeros stand when "size" is absent. A value of "80:0" still puts 80 in out.width but leaves
    // hasSize false, so readers should check hasSize first.
    int width = 0, height = 0;
    out.hasSize = skin.Size("size", &width, &height) && width != 0 && height != 0;
    out.width = width;
    out.height = height;
    return out;
}

void RuntimeState::GetButtonImages(const QString& group, QString& normal, QString& hover, QString& checked,
                                   QString& disable, const QString& file) const {
    const SkinFile skin(m_buttonsDir, file, group);
    normal = skin.Image("Normal");
    hover = skin.Image("Hover");
    checked = skin.Image("Checked");
    disable = skin.Image("Disable");
}

// The pictures of a disabled button go under Qt's ":disabled" state (":disable" is no state of
// Qt's, and a rule under it never applies).
QString RuntimeState::GetToolButtonStyle(const QString& group, int* width, int* height, bool useCheckImage,
                                         bool withBorder, const QString& file) const {
    const SkinFile skin(m_buttonsDir, file, group);
    const QString normal = skin.Image("Normal");
    const QString hover = skin.Image("Hover");
    // This picture serves both the pressed and the checked rule of the sheet below.
    const QString pressed = skin.Image(useCheckImage ? "Check" : "Click");
    const QString disabled = skin.Image("Disable");
    // colorA colours the normal, hover and disabled rules, colorB the pressed and checked ones.
    // Each falls back to the main font colour when its key is empty.
    QString colorA = m_mainFontColorText;
    QString colorB = m_mainFontColorText;
    if (!skin.Text("FontNormal").isEmpty())
        colorA = RgbStyleText(skin.Text("FontNormal"));
    if (!skin.Text("FontHover").isEmpty())
        colorB = RgbStyleText(skin.Text("FontHover"));
    // Without a usable "size" the caller's width and height stay untouched, so they need values
    // before the call.
    skin.Size("size", width, height);
    // One arg() call takes at most nine texts here, so the first fills %1 to %9 and the second
    // fills the lowest markers left, %10 to %12. Adding a marker means shifting the arguments in
    // both calls.
    return QStringLiteral(" QToolButton{background-image:url(%1);color:%2;border:%3px solid %4;border-radius:4px;}"
                          "QToolButton:hover{background-image:url(%5);color:%6;}QToolButton:pressed{background-image:"
                          "url(%7);color:%8;}QToolButton:disabled{background-image:url(%9);color:%10;}QToolButton:"
                          "checked{background-image:url(%11);color:%12;}")
        .arg(normal, colorA, QString::number(withBorder ? 1 : 0), m_borderColorText, hover, colorA, pressed, colorB,
             disabled)
        .arg(colorA, pressed, colorB);
}

QString RuntimeState::GetToolBoxButtonStyle(const QString& group, int* fontStart, QRgb* normalColor, QRgb* checkedColor,
                                            const QString& file) const {
    const SkinFile skin(m_buttonsDir, file, group);
    const QString normal = skin.Image("Normal");
    *fontStart = skin.Text("fontStart").isEmpty() ? 10 : skin.Int("fontStart");
    *normalColor = m_mainFontColor;
    *checkedColor = m_mainFontColor;
    // The two colours go back through the pointers and are not part of the returned sheet, so the
    // caller has to apply them itself.
    if (!skin.Text("fontNormal").isEmpty())
        *normalColor = ParseRgbColor(skin.Text("fontNormal"));
    if (!skin.Text("fontChecked").isEmpty())
        *checkedColor = ParseRgbColor(skin.Text("fontChecked"));
    // Loaded only for its size: equal minimum and maximum heights pin the button to the picture's
    // height. A picture that cannot be loaded measures 0 by 0. QPixmap needs a running
    // QGuiApplication.
    const QPixmap pixmap(normal);
    return QStringLiteral(" QToolButton{background-image:url(%1);min-width:%2;max-height:%3;min-height:%4;}QToolButton:"
                          "hover{background-image:url(%5);}QToolButton:checked{background-image:url(%6);}QToolButton:"
                          "disabled{background-image:url(%7);}")
        .arg(normal)
        .arg(pixmap.width())
        .arg(pixmap.height())
        .arg(pixmap.height())
        .arg(skin.Image("Hover"), skin.Image("Checked"), skin.Image("Disable"));
}

void RuntimeState::GetMainMargins(int* left, int* top, int* right, int* bottom) const {
    *left = m_mainMargins[0];
    *top = m_mainMargins[1];
    *right = m_mainMargins[2];
    *bottom = m_mainMargins[3];
}

// 0 picks the "sideborder" text and 1 the "subsideborder" text, both built by LoadBorderStyles;
// another number gives an empty text.
QString RuntimeState::GetSideBorderStyle(int which) const {
    if (which == 0)
        return m_sideBorderStyle;
    if (which == 1)
        return m_subSideBorderStyle;
    return QString();
}
