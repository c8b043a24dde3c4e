#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <memory>

class IniReader;

// One language file found in ../Language.
struct LanguageInfo {
    QString filePath;
    QString name;
    QString author;
};

// Program-wide translation service. Keys ("Category.English text") are looked up in the chosen
// language file's [String] section; a missing or empty entry shows the key itself.
class CInitLanguage {
public:
    // The program's service; tests may build their own with the constructor.
    static CInitLanguage* GetInstance();
    CInitLanguage();
    ~CInitLanguage();

    // Remembers the program folder and lists the language files; an empty folder means Qt's
    // application directory. Always true.
    bool Init(const QString& appFolder);
    // The language an installation ships and shows when Config.ini names none.
    static constexpr const char* kDefaultLanguage = "English";

    // Selects the language named by Basic/Language of the given Config.ini (empty: the default
    // ../User/Config.ini); without that key, the default language. False when no listed language
    // has that exact name.
    bool LoadLanguage(const QString& configPath);

    QString GetText(const QString& key) const;
    QLocale GetLocale() const;
    QString GetLanguageFile() const;
    QString GetCurLanguageFile() const;
    const QList<LanguageInfo>& GetLanguageList() const { return m_languages; }

private:
    CInitLanguage(const CInitLanguage&) = delete;
    CInitLanguage& operator=(const CInitLanguage&) = delete;

    QString m_appFolder;
    QString m_configuredName;
    QList<LanguageInfo> m_languages;
    int m_current = -1;
    std::unique_ptr<IniReader> m_texts;
};

// The current language's text for a key written in the source (ASCII).
QString LanguageText(const char* key);
