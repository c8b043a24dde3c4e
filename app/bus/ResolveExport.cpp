#include "ResolveExport.h"

#include "DynamicLibrary.h"

#include <QDebug>

void* ResolveExport(void* module, const QString& name) {
    if (!module)
        return nullptr;
    return platform::FindExport(module, name.toUtf8().constData());
}

bool ExportResultFailed(const char* name, int result) {
    if (qstrcmp(name, "Korv_QueryRecrodFile") == 0)
        return result < 0;
    if (qstrcmp(name, "KORV_SetConfigOverNet") == 0)
        return result != 0 && result != 1;
    return result <= 0;
}

void TraceExportResult(const char* name, int result) {
    // A failed login is logged by the login module with its device and reason, once for a device
    // that keeps failing, not at every attempt.
    if (qstrcmp(name, "Korv_LoginDevice") == 0)
        return;
    if (ExportResultFailed(name, result))
        qDebug("adapter call %s failed: %d", name, result);
}
