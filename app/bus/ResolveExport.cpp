#include "ResolveExport.h"

#include "DynamicLibrary.h"

#include <QDebug>

void* ResolveExport(void* module, const QString& name) {
    if (!module)
        return nullptr;
    return platform::FindExport(module, name.toUtf8().constData());
}

void TraceExportResult(int result) {
    qDebug("--------%d", result);
}
