#include "CVideoPicButton.h"

#include "SkinLookup.h"

#include <QCoreApplication>
#include <QPalette>
#include <QPixmap>
#include <QSettings>

namespace {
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

    m_checkable = isCheckable();
    if (m_checkable)
        connect(this, &QToolButton::toggled, this, &CVideoPicButton::on_clicked, Qt::UniqueConnection);
    ShowState(m_checkable && isChecked() ? 4 : 0);

    if (!conf.value(QLatin1String(kFontKeys[0])).toString().isEmpty()) {
        m_fontColors.clear();
        for (const char* key : kFontKeys)
            m_fontColors.append(conf.value(QLatin1String(key)).toString());
        m_hasFontColors = true;
    }
    m_picturesAsStyleSheet = picturesAsStyleSheet;
}

void CVideoPicButton::SetPictureEnabled(bool enabled) {
    if (IsCheckedNow())
        ShowState(enabled ? 4 : 7);
    else
        ShowState(enabled ? 0 : 3);
    setEnabled(enabled);
}

void CVideoPicButton::on_clicked(bool checked) {
    ShowState(checked ? 6 : 2);
}

void CVideoPicButton::resizeEvent(QResizeEvent* event) {
    const bool disabled = !isEnabled();
    const int base = disabled ? 3 : (m_pressed ? 2 : (m_hovered ? 1 : 0));
    ShowState(IsCheckedNow() ? base + 4 : base);
    QToolButton::resizeEvent(event);
}

void CVideoPicButton::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    ShowState(IsCheckedNow() ? 6 : 2);
    QToolButton::mousePressEvent(event);
}

void CVideoPicButton::mouseReleaseEvent(QMouseEvent* event) {
    m_pressed = false;
    if (isEnabled()) {
        const int base = m_hovered ? 1 : 0;
        ShowState(IsCheckedNow() ? base + 4 : base);
    }
    QToolButton::mouseReleaseEvent(event);
}

void CVideoPicButton::enterEvent(QEvent* event) {
    m_hovered = true;
    if (isEnabled())
        ShowState(IsCheckedNow() ? 5 : 1);
    QToolButton::enterEvent(event);
}

void CVideoPicButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    if (isEnabled()) {
        const int base = m_pressed ? 2 : 0;
        ShowState(IsCheckedNow() ? base + 4 : base);
    }
    QToolButton::leaveEvent(event);
}

bool CVideoPicButton::IsCheckedNow() const {
    return m_checkable && isChecked();
}

void CVideoPicButton::ShowState(int state) {
    if (m_pictures.size() < 4 || state < 0 || state > 7 || state >= m_pictures.size())
        return;
    m_shownState = state;
    const QString& picture = m_pictures.at(state);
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
