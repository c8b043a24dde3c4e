#pragma once

#include "Configure.h"

#include <QMap>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

// The panel the library shows in the host: the device's counts, read at each refresh, and one
// configuration block shown as hexadecimal bytes, read and written on the operator's demand. Each
// read or write is one call of the host's callbacks; the panel makes no other while one runs.
class ConfigurePanel : public QWidget {
    Q_OBJECT
public:
    ConfigurePanel(QWidget* host, const QMap<QString, QString>& texts);

    void SetCallbacks(ConfigureGetConfigFunc get, ConfigureSetConfigFunc set, void* user);
    void Refresh();
    bool Busy() const { return m_busy; }

    int CallGet(int command, int channel, void* input, void* output, int extra);
    int CallSet(int command, int channel, void* input, int extra);

public slots:
    void slot_ReadBlock();
    void slot_WriteBlock();

private:
    QString Text(const char* key, const char* fallback) const;
    void SetBusy(bool busy);
    void ShowOutcome(bool ok);
    // The block the text gives, or why it gives none: the reason shown to the operator.
    QString ParseBlock(const QString& text, QByteArray* bytes) const;

    QMap<QString, QString> m_texts;
    ConfigureGetConfigFunc m_get = nullptr;
    ConfigureSetConfigFunc m_set = nullptr;
    void* m_user = nullptr;
    bool m_busy = false;
    QLabel* m_labCounts;
    QLineEdit* m_edBlock;
    QPushButton* m_btnRead;
    QPushButton* m_btnWrite;
    QLabel* m_labState;
};
