/*
 * Shows a tool button through eight state pictures read from an INI group, with optional font
 * colours. LoadPictureGroup has to run first: until then ShowState finds no pictures and returns,
 * so early resize or hover events change nothing. The event handlers keep press and hover in two
 * flags and choose a look from 0 to 3, ShowLook moves it to the checked half when needed, and
 * ShowState applies it by style sheet or background brush.
 */
#include "CVideoPicButton.h"

#include "SkinLookup.h"

#include <QCoreApplication>
#include <QPalette>
#include <QPixmap>
#include <QSettings>

namespace {
// The position is the state number, and each checked key stands four places after its unchecked
// twin: Hover is 1, CheckHover is 5. ShowLook depends on this order.
const char* const kStateKeys[] = {"Normal",      "Hover",      "Click",      "Disable",
                                  "CheckNormal", "CheckHover", "CheckClick", "CheckDisable"};
const char* const kFontKeys[] = {"FontNormal", "FontHover", "FontClick", "FontDisable"};
} // namespace

CVideoPicButton::CVideoPicButton(QWidget* parent) : QToolButton(parent) {
    m_folder = SkinLookup::FolderBesideProgram(QStringLiteral("../Resources/buttons/"));
    if (m_folder.isEmpty())
        m_folder = QCoreApplication::applicationDirPath();
}

void CVideoPicButton::LoadPictureGroup(const QString& group, bool picturesAsStyleSheet,
                                       const QString& configurationFile) {
    QSettings conf(m_folder + QLatin1Char('/') + configurationFile, QSettings::IniFormat);
    conf.beginGroup(group);
    m_pictures.clear();
    for (const char* key : kStateKeys)
        m_pictures.append(m_folder + QLatin1Char('/') + conf.value(QLatin1String(key)).toString());

    // Taken once per load, so setCheckable must be called before the group is loaded; otherwise
    // neither IsCheckedNow nor the toggled connection sees the checked state.
    m_checkable = isCheckable();
    if (m_checkable)
        connect(this, &QToolButton::toggled, this, &CVideoPicButton::on_clicked, Qt::UniqueConnection);
    ShowLook(0);

    if (!conf.value(QLatin1String(kFontKeys[0])).toString().isEmpty()) {
        m_fontColors.clear();
        for (const char* key : kFontKeys)
            m_fontColors.append(conf.value(QLatin1String(key)).toString());
        m_hasFontColors = true;
    }
    m_picturesAsStyleSheet = picturesAsStyleSheet;
}

void CVideoPicButton::SetPictureEnabled(bool enabled) {
    ShowLook(enabled ? 0 : 3);
    setEnabled(enabled);
}

void CVideoPicButton::on_clicked(bool checked) {
    ShowState(checked ? 6 : 2);
}

void CVideoPicButton::resizeEvent(QResizeEvent* event) {
    // The background brush holds a picture scaled to the old size, so it is built again; disabled
    // outranks pressed, and pressed outranks hovered.
    ShowLook(!isEnabled() ? 3 : (m_pressed ? 2 : (m_hovered ? 1 : 0)));
    QToolButton::resizeEvent(event);
}

void CVideoPicButton::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    ShowLook(2);
    QToolButton::mousePressEvent(event);
}

void CVideoPicButton::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    if (isEnabled())
        ShowLook(m_hovered ? 1 : 0);
    // The base class toggles a checkable button in here, so on_clicked has the last word:
    // releasing over an unchecked button shows 1, then 6, which stays until the next event.
    QToolButton::mouseReleaseEvent(event);
}

void CVideoPicButton::enterEvent(QEvent* event) {
    m_hovered = true;
    if (isEnabled())
        ShowLook(1);
    QToolButton::enterEvent(event);
}

void CVideoPicButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    if (isEnabled())
        ShowLook(m_pressed ? 2 : 0);
    QToolButton::leaveEvent(event);
}

bool CVideoPicButton::IsCheckedNow() const {
    return m_checkable && isChecked();
}

void CVideoPicButton::ShowLook(int look) {
    ShowState(IsCheckedNow() ? look + 4 : look);
}

void CVideoPicButton::ShowState(int state) {
    if (m_pictures.size() < 4 || state < 0 || state > 7 || state >= m_pictures.size())
        return;
    m_shownState = state;
    const QString& picture = m_pictures.at(state);
    // Checked and unchecked states share a colour: state 6 uses entry 2, FontClick.
    const QString color = m_fontColors.value(state % 4);
    if (m_picturesAsStyleSheet) {
        if (m_hasFontColors)
            setStyleSheet(QStringLiteral("QToolButton{ color:") + color + QStringLiteral(";background-image:url(") +
                          picture + QStringLiteral(")}"));
        else
            setStyleSheet(QStringLiteral("QToolButton{background-image:url(") + picture + QStringLiteral(")}"));
        return;
    }
    if (m_hasFontColors)
        setStyleSheet(QStringLiteral("QToolButton{ color:") + color + QStringLiteral("}"));
    QPixmap pixmap;
    if (!pixmap.load(picture))
        return;
    QPalette pal = palette();
    pal.setBrush(backgroundRole(), QBrush(pixmap.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    setPalette(pal);
    setAutoFillBackground(true);
}
