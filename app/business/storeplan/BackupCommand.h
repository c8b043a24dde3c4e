#pragma once

#include <QByteArray>
#include <QString>

// The one-line commands between the client and the backup program. Every command and every reply
// is one of these lines, line feed included; nothing else travels on the connection.
enum BackupCommandCode {
    kBackupStart = 0,   // "qprocess::start\n": record (the reply: recording)
    kBackupPause = 1,   // "qprocess::pause\n": pause (the reply: paused)
    kBackupResume = 2,  // "qprocess::resum\n": never sent by the client; the reply means recording
    kBackupQuit = 3,    // "qprocess::quite\n": end the program
    kBackupRestart = 4, // "qprocess::restart\n": reload the plan
};

// Assigns the line of codes 0 to 4 to text; any other code leaves text unchanged.
void BackupCommandText(int code, QString& text);
// Compares the whole text with the five lines, exactly (case and line feed included), and stores
// the code of the one that matches; when none matches, code keeps what the caller put in it.
void ParseBackupCommand(const QString& text, int& code);

// The port the backup program is to listen on, 127.0.0.1 only: key Backup/Port of the given INI
// file (the installation's ../User/Config.ini); 0, a free port of the program's choice, when the key
// is absent, 0 or not a port number. Installations side by side thus never share a port.
quint16 ReadBackupPort(const QString& configFile);

// The line with which the backup program tells the process that started it, on its standard
// output, the port it listens on: "Arkivo3 port: <port>\n".
QByteArray BackupPortLine(quint16 port);
// The port of such a line (line feed optional); 0 when the line is no port line.
quint16 ParseBackupPortLine(const QByteArray& line);
