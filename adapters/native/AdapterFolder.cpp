#include "AdapterFolder.h"

#include <QFileInfo>
#include <QString>

#include <dlfcn.h>

std::string AdapterFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&AdapterFolder), &info) || !info.dli_fname)
        return ".";
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath().toStdString();
}
