/*
 * Finds the language files, picks the one named in Config.ini and translates keys from it. Init()
 * has to run before LoadLanguage(), which searches only the list that Init() built. LoadLanguage()
 * opens the reader that GetText() uses, and keeps the configured name from which GetLocale()
 * chooses.
 */
#include "CInitLanguage.h"

#include "AppPaths.h"
#include "IniReader.h"

#include <QDir>
#include <QSettings>

CInitLanguage::CInitLanguage() = default;
CInitLanguage::~CInitLanguage() = default;

CInitLanguage* CInitLanguage::GetInstance() {
    // Created during start-up before any other thread exists; lives until the process ends.
    static CInitLanguage* instance = new CInitLanguage();
    return instance;
}

bool CInitLanguage::Init(const QString& appFolder) {
    m_appFolder = appFolder.isEmpty() ? AppPaths::ProgramFolder() : appFolder;

    QDir dir(m_appFolder);
    // No language folder is not an error: the list stays empty and GetText() returns the keys.
    if (!dir.cd(QStringLiteral("../Language")))
        return true;
    // The list is sorted by file name regardless of case, which also decides between two files
    // with the same language name: LoadLanguage() takes the first.
    const QStringList names = dir.entryList(QStringList{QStringLiteral("*ini")}, QDir::Files | QDir::NoSymLinks,
                                            QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        LanguageInfo info;
        info.filePath = m_appFolder + QStringLiteral("/../Language/") + name;
        QSettings settings(info.filePath, QSettings::IniFormat);
        info.name = settings.value(QStringLiteral("Info/Language")).toString();
        info.author = settings.value(QStringLiteral("Info/Author")).toString();
        if (info.name.isEmpty()) {
            // The settings reader does not decode a UTF-16 file; the line reader honours its mark.
            const IniReader lines(info.filePath);
            info.name = lines.GetValue(QStringLiteral("Info/Language"));
            info.author = lines.GetValue(QStringLiteral("Info/Author"));
        }
        // A file without a name could never be chosen by LoadLanguage(), so it is left out.
        if (!info.name.isEmpty())
            m_languages.append(info);
    }
    return true;
}

// On false the file chosen earlier, if any, stays in use, but m_configuredName has already
// changed. With Language=Deutsch and no such file, the texts stay as they were and GetLocale()
// answers for "Deutsch".
bool CInitLanguage::LoadLanguage(const QString& configPath) {
    const QString path =
        configPath.isEmpty() ? AppPaths::ProgramFolder() + QStringLiteral("/../User/Config.ini") : configPath;
    IniReader config(path);
    m_configuredName = config.GetValue(QStringLiteral("Basic/Language"));
    // Without a configured language (no Config.ini, or no Basic/Language in it) the installation's
    // default language is shown rather than the bare keys.
    const QString wanted = m_configuredName.isEmpty() ? QLatin1String(kDefaultLanguage) : m_configuredName;
    for (int i = 0; i < m_languages.size(); ++i) {
        if (m_languages.at(i).name == wanted) {
            m_current = i;
            m_texts = std::make_unique<IniReader>(m_languages.at(i).filePath);
            return true;
        }
    }
    return false;
}

// Before a successful LoadLanguage() there is no reader, and each key is its own text. Afterwards
// "Tip.Success!" is looked up as "String/Tip.Success!".
QString CInitLanguage::GetText(const QString& key) const {
    if (!m_texts)
        return key;
    const QString value = m_texts->GetValue(QStringLiteral("String/") + key);
    return value.isEmpty() ? key : value;
}

// Goes by the configured name, not by the file in use. The comparison is exact, so an unlisted,
// differently spelled or empty name gives US English.
QLocale CInitLanguage::GetLocale() const {
    struct Entry {
        const char* name;
        QLocale::Language language;
        QLocale::Country country;
    };
    static const Entry table[] = {
        {"Chinese", QLocale::Chinese, QLocale::China},        {"TradChinese", QLocale::Chinese, QLocale::Taiwan},
        {"English", QLocale::English, QLocale::UnitedStates}, {"FRANCAIS", QLocale::French, QLocale::France},
        {"Polan", QLocale::Polish, QLocale::Poland},          {"Russian", QLocale::Russian, QLocale::RussianFederation},
        {"Spanish", QLocale::Spanish, QLocale::Spain},
    };
    for (const Entry& e : table) {
        if (m_configuredName == QLatin1String(e.name))
            return QLocale(e.language, e.country);
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Empty until a language has been chosen, as m_current starts at -1.
QString CInitLanguage::GetLanguageFile() const {
    return m_current < 0 ? QString() : m_languages.at(m_current).filePath;
}

QString CInitLanguage::GetCurLanguageFile() const {
    return GetLanguageFile();
}

QString LanguageText(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QLatin1String(key));
}
