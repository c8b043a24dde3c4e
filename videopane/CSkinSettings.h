#pragma once

#include <QColor>
#include <QString>

// The library-wide skin settings: folders beside the program and the pane and toolbar looks read from
// OEMStyle.conf. One object for the whole library, created on first use; every grid's destructor
// discards it, so the next use reads the skin files again. GUI thread only.
class CSkinSettings {
public:
    // The one settings object, created and filled when there is none.
    static CSkinSettings* Instance();
    // Deletes the object; the next Instance() reads the skin files again.
    static void Discard();

    // Parses "red:green:blue" into a colour; an empty text, one starting with ':' or one without ':'
    // leaves current. "r:g" gives green and blue both g; a part that is not a number gives 0.
    static QColor ParseColor(const QString& text, const QColor& current);

    const QString& IconsDir() const { return m_iconsDir; }
    const QString& ResourcesDir() const { return m_resourcesDir; }
    const QString& ButtonsDir() const { return m_buttonsDir; }
    const QString& MonitorBarStyle() const { return m_monitorBarStyle; }
    const QString& PaneStyle() const { return m_paneStyle; }
    const QColor& FlushColor() const { return m_flushColor; }
    int BarPlace() const { return m_barPlace; }
    int BarHeight() const { return m_barHeight; }
    int StopBtnHeight() const { return m_stopBtnHeight; }
    int StopBtnMaxWidth() const { return m_stopBtnMaxWidth; }
    int StopBtnMinWidth() const { return m_stopBtnMinWidth; }
    int OneScreenBtnHeight() const { return m_oneScreenBtnHeight; }
    int OneScreenBtnWidth() const { return m_oneScreenBtnWidth; }

private:
    CSkinSettings();
    void Load();

    QString m_iconsDir;
    QString m_resourcesDir;
    QString m_buttonsDir;
    QString m_monitorBarStyle;
    QString m_paneStyle;
    QColor m_flushColor;
    int m_barPlace = 0;
    int m_barHeight = 0;
    int m_stopBtnHeight = 0;
    int m_stopBtnMaxWidth = 0;
    int m_stopBtnMinWidth = 0;
    int m_oneScreenBtnHeight = 0;
    int m_oneScreenBtnWidth = 0;
};
