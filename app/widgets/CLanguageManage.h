#pragma once

#include <QObject>

// 0 selects the Chinese interface; any other value a Latin-script one.
enum LanguageType { LanguageChinese = 0, LanguageLatin = 1 };

// Sender of the language-change signal; one object for the program.
class CLanguageManage : public QObject {
    Q_OBJECT
public:
    explicit CLanguageManage(QObject* parent = nullptr);
    static CLanguageManage* GetInstance();

signals:
    void translation(LanguageType type);

public slots:
    void translationUI(LanguageType type);
};
