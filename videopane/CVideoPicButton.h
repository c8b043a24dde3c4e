#pragma once

#include <QStringList>
#include <QToolButton>

// A tool button that shows one of eight state pictures of a picture group in the skin's
// PicSetting.Conf: 0 normal, 1 hover, 2 click, 3 disabled, 4 to 7 the same while checked.
class CVideoPicButton : public QToolButton {
    Q_OBJECT

public:
    explicit CVideoPicButton(QWidget* parent = nullptr);

    // Reads the pictures and font colours of group from the INI file configurationFile in the buttons
    // folder and shows the button's current state. picturesAsStyleSheet shows the pictures through the
    // style sheet instead of the background brush.
    void LoadPictureGroup(const QString& group, bool picturesAsStyleSheet, const QString& configurationFile);
    // Shows the enabled or disabled picture, then enables or disables the button.
    void SetPictureEnabled(bool enabled);

    // The state last shown, -1 before the first one.
    int ShownState() const { return m_shownState; }
    // The picture path of a state, empty before a group was loaded.
    QString StatePicture(int state) const { return m_pictures.value(state); }

public slots:
    void on_clicked(bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool IsCheckedNow() const;
    // Shows look 0 to 3 (normal, hover, click, disabled), or its checked state 4 to 7 while checked.
    void ShowLook(int look);
    void ShowState(int state);

    QStringList m_pictures;
    QStringList m_fontColors;
    QString m_folder;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_checkable = false;
    bool m_hasFontColors = false;
    bool m_picturesAsStyleSheet = false;
    int m_shownState = -1;
};
