/*
 * Swaps the application-wide style sheet for one whose font suits the chosen language, then
 * announces the language through a single shared object created on first use.
 */
#include "CLanguageManage.h"

#include <QApplication>

CLanguageManage::CLanguageManage(QObject* parent) : QObject(parent) {}

CLanguageManage* CLanguageManage::GetInstance() {
    static CLanguageManage* instance = new CLanguageManage(nullptr);
    return instance;
}

void CLanguageManage::translationUI(LanguageType type) {
    if (type != LanguageChinese)
        qApp->setStyleSheet(QStringLiteral("QWidget{font-family:arial;font-size:12;}"));
    else
        qApp->setStyleSheet(
            QStringLiteral("QWidget{font-family:\"Noto Sans CJK SC\";font-size:12;}QWidget#checked{font:bold }"));
    // Emitted last, so receivers already run under the new font.
    emit translation(type);
}
