#pragma once

#include <QByteArray>
#include <QString>

// Protects a file that did not load cleanly (unparsable, no root, a missing attribute) from being
// replaced by what little was read of it. The first save over such a file keeps a copy of it as
// "<file>.bad"; saving a document that holds nothing is refused while the file is damaged. Every
// document the client rewrites holds one.
class DocumentSaveGuard {
public:
    // Records the result of a load of path (0 is clean; -101 and a missing file are not damage).
    void NoteLoad(const QByteArray& path, int result);
    // Before saving to path: false when the save must be refused; otherwise keeps the damaged file
    // aside (once) and returns true.
    bool BeforeSave(const QByteArray& path, bool hasContent);
    bool Damaged() const { return m_damaged; }
    void Reset() { m_damaged = false; }
    // Why the last save of path failed, as the operator reads it: what BeforeSave refused, or what
    // kept the file from being written (its folder, the file itself, a full disk).
    QString WhyNotSaved(const QByteArray& path) const;
    // The prompt text of a save of path that failed: the file and why.
    QString NotSavedText(const QByteArray& path) const;

    // Tells the operator that the file could not be read (with partlyRead, that what lies before the
    // damage was read): once per file until ForgetTold (each sign-in starts afresh), however often it
    // is loaded.
    static void TellUnreadable(const QString& path, bool partlyRead = false);
    static void ForgetTold();

private:
    enum class Refusal { None, NothingRead, NotKeptAside };

    bool m_damaged = false;
    Refusal m_refusal = Refusal::None;
};
