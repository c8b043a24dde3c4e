#include "CMainWidget.h"

#include "Startup.h"
#include "TestHooks.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

CMainWidget::CMainWidget(CLanguageManage* languageManager) : CTranslationBase(languageManager) {
    setObjectName(QStringLiteral("CMainWidget"));
    m_labTitle = new QLabel(QCoreApplication::applicationName(), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labTitle);
    resize(1024, 700);

    int scripted = 0;
    if (TestHooks::TakeExitCode(&scripted))
        QTimer::singleShot(0, this, [scripted] { QApplication::exit(scripted); });
}

CMainWidget::~CMainWidget() = default;

void CMainWidget::RestorePreview() {}

void CMainWidget::translation(LanguageType) {}

void CMainWidget::on_closeBtn_clicked(bool restart, bool /*ask*/) {
    QApplication::closeAllWindows();
    QApplication::exit(restart ? kRestartExitCode : 0);
}
