#include "CDeviceManagePage.h"

#include "PageNameLabel.h"

CDeviceManagePage::CDeviceManagePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CDeviceManagePage"));
    ShowPageName(this);
}

void CDeviceManagePage::OnChangeDevInfoResult(const CommandMessage& request, const CommandMessage& response) {
    m_calls.Add({QStringLiteral("OnChangeDevInfoResult"), {request.code, request.requestId, response.result}, {}});
}

void CDeviceManagePage::OnChangeOverNetDevInfoResult(const CommandMessage& request, const CommandMessage& response) {
    m_calls.Add(
        {QStringLiteral("OnChangeOverNetDevInfoResult"), {request.code, request.requestId, response.result}, {}});
}

void CDeviceManagePage::OnSearchResult(int result, int param1, int param2) {
    m_calls.Add({QStringLiteral("OnSearchResult"), {result, param1, param2}, {}});
}
