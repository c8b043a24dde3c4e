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
    // These failures are logged by their callers with the device or stream and the reason (a login
    // that keeps failing once, not at every attempt); a line here could name neither.
    for (const char* told : {"Korv_LoginDevice", "Korv_StartRealPlay", "Korv_StartTalk"})
        if (qstrcmp(name, told) == 0)
            return;
    if (ExportResultFailed(name, result))
        qDebug("adapter call %s failed: %d", name, result);
}
