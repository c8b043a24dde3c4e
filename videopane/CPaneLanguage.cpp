/*
 * Answers text lookups from one language file held in process-wide variables.
 */
#include "CPaneLanguage.h"

#include "IniReader.h"

#include <QCoreApplication>

#include <memory>

namespace {
QString g_path;
std::unique_ptr<IniReader> g_reader; // lives until the process ends
} // namespace

void CPaneLanguage::SetLanguageFile(const QString& path) {
    // An empty path does not count as stored, so a later call can still replace it.
    if (!g_path.isEmpty())
        return;
    g_path = path;
    g_reader = std::make_unique<IniReader>(path);
}

QString CPaneLanguage::LanguageFile() {
    return g_path;
}

QString CPaneLanguage::Text(const QString& key) {
    if (!g_reader)
        return key;
    // "VideoPane.Stop" is looked up as "String/VideoPane.Stop".
    const QString value = g_reader->GetValue(QCoreApplication::translate("CPaneLanguage", "String/%1").arg(key));
    return value.isEmpty() ? key : value;
}
