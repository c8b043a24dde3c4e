/*
 * Appends start and exit lines to a log and hands out scripted exit codes, both steered by
 * environment variables.
 */
#include "TestHooks.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace TestHooks {
namespace {

void Append(const QByteArray& line) {
    const QByteArray path = qgetenv("VELMO_START_LOG");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

} // namespace

void LogStart(int argc, char* argv[]) {
    QByteArray line("start");
    for (int i = 1; i < argc; ++i)
        line += ' ' + QByteArray(argv[i]);
    Append(line);
}

void LogExit(int code) {
    Append("exit " + QByteArray::number(code));
}

bool TakeExitCode(int* code) {
    QList<QByteArray> codes = qgetenv("VELMO_TEST_EXIT_CODES").split(',');
    // Splitting an unset variable can leave an empty entry, which must not count as a code.
    codes.removeAll(QByteArray());
    if (codes.isEmpty())
        return false;
    bool ok = false;
    *code = codes.takeFirst().trimmed().toInt(&ok);
    // The environment carries the remainder to a child process. With "3,0" the first call yields 3
    // and leaves "0"; the second yields 0 and unsets the variable.
    if (codes.isEmpty())
        qunsetenv("VELMO_TEST_EXIT_CODES");
    else
        qputenv("VELMO_TEST_EXIT_CODES", codes.join(','));
    return ok;
}

} // namespace TestHooks
