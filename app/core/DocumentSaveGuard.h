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

    // Tells the operator that the file could not be read: once per file until ForgetTold (each
    // sign-in starts afresh), however often it is loaded.
    static void TellUnreadable(const QString& path);
    static void ForgetTold();

private:
    bool m_damaged = false;
};
