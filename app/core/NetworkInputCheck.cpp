/*
 * Validates typed text by pure string checks, without any name lookup or connection. IsHostAddress
 * picks one of three forms from the characters present, and the two Problem methods turn the
 * results of the checks into prompt keys.
 */
#include "NetworkInputCheck.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

bool NetworkInputCheck::IsIpv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool number = false;
        // The length limit comes before toInt, and the first-character test refuses signs: "-1"
        // converts and is below 255, so only isDigit stops it.
        if (part.isEmpty() || part.size() > 3 || part.toInt(&number, 10) > 255 || !number || !part[0].isDigit())
            return false;
    }
    return true;
}

bool NetworkInputCheck::IsHostAddress(const QString& text) {
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    // Decided here because "1.2.3" would otherwise pass as a host name of three labels.
    if (digitsAndDots.match(text).hasMatch())
        return IsIpv4(text);
    // No host name contains a colon, so "host:80" is refused here as a failed IPv6 address.
    if (text.contains(QLatin1Char(':')))
        return QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (text.isEmpty() || text.size() > 253)
        return false;
    // split keeps empty parts, so "a..b" and a trailing dot fail on the empty label.
    for (const QString& part : text.split(QLatin1Char('.'))) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return true;
}

int NetworkInputCheck::Port(const QString& text) {
    const QString trimmed = text.trimmed();
    bool number = false;
    const int port = trimmed.toInt(&number, 10);
    // Only digits: no sign, no spaces inside.
    const bool digits = !trimmed.isEmpty() && std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    // "70000" converts but fails the range, and a number too large for int clears the number flag;
    // both give 0.
    return number && digits && port >= 1 && port <= 65535 ? port : 0;
}

const char* NetworkInputCheck::PortProblem(const QString& text) {
    if (text.trimmed().isEmpty())
        return "Tip.Port cann't be null";
    return Port(text) == 0 ? "Tip.The port must be a number from 1 to 65535." : nullptr;
}

const char* NetworkInputCheck::HostProblem(const QString& text) {
    return IsHostAddress(text) ? nullptr : "Tip.DomainName or Ip address error";
}
