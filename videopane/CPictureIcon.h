#pragma once

#include <QToolButton>

// A tool button showing one icon of the skin's IconSetting.Conf (group "VideoPane").
class CPictureIcon : public QToolButton {
    Q_OBJECT

public:
    explicit CPictureIcon(QWidget* parent = nullptr);

    // Looks up "VideoPane/" + name in the INI file configurationFile of the icons folder. asBackground
    // makes the picture the button's background image; otherwise it becomes the icon, at its own size.
    void SetIconFromConf(const QString& name, bool asBackground, const QString& configurationFile);

private:
    QString m_folder;
};
