#include "CMainWidget.h"

#include "CAudioCollection.h"
#include "CLogicMdl.h"
#include "CMyApplication.h"
#include "CMyDeviceListModel.h"
#include "CTipMessageWidget.h"
#include "DataCenter.h"
#include "DecodeChannelManager.h"
#include "MainWindowLink.h"
#include "NewPlayer.h"
#include "RecordStorageManager.h"
#include "RuntimeState.h"
#include "SdkRegistry.h"
#include "UiEventCallback.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

CMainWidget::CMainWidget(CLanguageManage* languageManager) : CTranslationBase(languageManager) {
    setObjectName(QStringLiteral("CMainWidget"));
    m_labTitle = new QLabel(QCoreApplication::applicationName(), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_labTitle);
    resize(1024, 700);
    // The play-window registry lives in the GUI thread: its first use is here.
    NewPlayer::GetInstance();
    RecordStorageManager::GetInstance();
    // The microphone capture service exists from here on; nothing in the client starts it.
    CAudioCollection::GetInstance();
    ConnectDeviceModel();
    InitLogic();
    connect(this, &CMainWidget::sig_showTipMessage, this, &CMainWidget::slot_showTipMessage);
}

void CMainWidget::ConnectDeviceModel() {
    MainWindowLink::SetWindow(this);
    CMyDeviceListModel* model = CMyDeviceListModel::GetInstance();
    connect(this, &CMainWidget::sig_AddDevice, model, &CMyDeviceListModel::slot_AddDevice);
    connect(this, &CMainWidget::sig_DelDevice, model, &CMyDeviceListModel::slot_DelDevice);
    connect(this, &CMainWidget::sig_UpdateDevice, model, &CMyDeviceListModel::slot_UpDateDevice);
    connect(this, &CMainWidget::sig_DelGroupOrg, model, &CMyDeviceListModel::slot_DelGroup);
    connect(this, &CMainWidget::sig_EditGroupOrg, model, &CMyDeviceListModel::slot_UpDateGroup);
}

CMainWidget::~CMainWidget() {
    MainWindowLink::SetWindow(nullptr);
    CMyDeviceListModel::ReleaseInstance();
    // The bus threads end before the window they report to; the data store goes last, writing
    // what it still had to write.
    RuntimeState::GetInstance()->ReleaseLogicMdl();
    DecodeChannelManager::ReleaseInstance();
    SdkRegistry::GetInstance()->Release();
    RecordStorageManager::ReleaseInstance();
    RuntimeState::ReleaseInstance();
    DataCenter::ReleaseInstance();
}

int CMainWidget::PostRequest(CommandMessage* message) {
    RuntimeState::GetInstance()->PostFromUi(message);
    return 0;
}

void CMainWidget::InitLogic() {
    SdkRegistry::GetInstance()->LoadAll();
    DecodeChannelManager::GetInstance()->CreateChannels(DecodeChannelManager::kChannels);
    // The user value only has to be non-null: the callback reaches the queue, not this window.
    RuntimeState::GetInstance()->GetLogicMdl()->SetUiCallback(UiEventCallback, this);
}

void CMainWidget::RestorePreview() {}

void CMainWidget::translation(LanguageType) {}

void CMainWidget::slot_showTipMessage(QString text) {
    auto* notice = new CTipMessageWidget(this);
    notice->SetTipText(text);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    notice->move(area.right(), area.bottom());
    notice->show();
}

void CMainWidget::on_closeBtn_clicked(bool restart, bool /*ask*/) {
    DataCenter::GetInstance()->SaveDeviceFile();
    QApplication::closeAllWindows();
    QApplication::exit(restart ? kRestartExitCode : 0);
}
