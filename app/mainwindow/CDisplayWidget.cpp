#include "CDisplayWidget.h"

#include "CInitLanguage.h"
#include "CPlayWndInfo.h"
#include "CVideoPane.h"
#include "PaneRecordBinding.h"
#include "RuntimeState.h"

#include <QVBoxLayout>

namespace {
// The live grid's page size until the operator chooses another.
constexpr int kLivePageSize = 4;
} // namespace

CDisplayWidget::CDisplayWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CDisplayWidget"));
    // The grid takes its own texts from the client's language file; it must know it before it exists.
    CVideoPane::SetLanguageFile(CInitLanguage::GetInstance()->GetCurLanguageFile());
    m_grid = new CVideoPane(this, WND_TYPE_MONITOR, RuntimeState::kLivePanes);
    m_grid->setObjectName(QStringLiteral("liveGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);

    BindPaneRecords(m_grid, RuntimeState::kLivePanes, &RuntimeState::BindPreviewWnd);
    RuntimeState* state = RuntimeState::GetInstance();
    setPageNum(kLivePageSize);
    connect(m_grid, &CVideoPane::sig_wndNumberChanged, this, [state](int count) { state->m_nLiveWndCount = count; });
    connect(m_grid, &CVideoPane::sig_activeWnd, this, [state](int pane) { state->m_nActiveLiveWnd = pane; });
}

void CDisplayWidget::setPageNum(int count) {
    m_grid->SetShowWndNo(count);
    RuntimeState::GetInstance()->m_nLiveWndCount = count;
}

void CDisplayWidget::SetVoiceValue(int volume) {
    m_grid->SetVoiceValue(RuntimeState::GetInstance()->m_nActiveLiveWnd, volume);
}

void CDisplayWidget::slot_resetWnd(int pane) {
    m_grid->ResetWnd(pane);
}

// The reconnect timer belongs to the live view grid's own work; this form has no waiting panes.
void CDisplayWidget::slot_startReconnectTimer() {}

void CDisplayWidget::slot_SetWndBtnState(int pane, Btn_type_EX button, int state) {
    m_grid->SetWndBtnState(pane, button, state);
}

void CDisplayWidget::slot_SetMessage(int pane, int kind, QString text) {
    if (kind == 0)
        m_grid->SetMessage(pane, text);
}

void CDisplayWidget::slot_SetWindTitle(int pane, int kind, QString text) {
    if (kind == 0)
        m_grid->SetTitle(pane, text);
}

void CDisplayWidget::refreshWndStatus(CPlayWndInfo* record) {
    if (!record)
        return;
    int pane = 0, recording = 0, sound = 0;
    {
        auto lock = RuntimeState::GetInstance()->LockPlayWnds();
        pane = record->nWndNo;
        recording = record->m_bRecording;
        sound = record->m_bSoundOn;
    }
    m_grid->SetWndBtnState(pane, BTN_RECORD, recording);
    m_grid->SetWndBtnState(pane, BTN_AUDIO, sound);
}

void CDisplayWidget::slot_setActiveWnd(int pane) {
    m_grid->SetActiveWnd(pane);
    RuntimeState::GetInstance()->m_nActiveLiveWnd = pane;
}
