/*
 * Checks and normalizes what a user types into network fields: addresses, masks, gateways, host
 * names and ports. IsIpv4 is the gate for the rest, since Ipv4Value turns a text into a number
 * without checking it. The functions ending in Problem return the message of the first rule
 * broken, or null when there is none, so the order of their tests decides which message is shown.
 */
#include "NetworkInputCheck.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

// Takes four decimal parts of one to three digits, each up to 255. Leading zeros pass, so "010"
// counts as 10. The first character must be a digit because toInt would accept a sign, as in "+12"
// or "-1".
bool NetworkInputCheck::IsIpv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool number = false;
        if (part.isEmpty() || part.size() > 3 || part.toInt(&number, 10) > 255 || !number || !part[0].isDigit())
            return false;
    }
    return true;
}

namespace {

// The address as a number, first octet highest; the text must be an IPv4 address.
quint32 Ipv4Value(const QString& text) {
    quint32 value = 0;
    for (const QString& part : text.split(QLatin1Char('.')))
        value = (value << 8) | quint32(part.toInt(nullptr, 10));
    return value;
}

} // namespace

QString NetworkInputCheck::NormalIpv4(const QString& text) {
    if (!IsIpv4(text))
        return text;
    QStringList parts;
    for (const QString& part : text.split(QLatin1Char('.')))
        parts << QString::number(part.toInt(nullptr, 10));
    return parts.join(QLatin1Char('.'));
}

QString NetworkInputCheck::NormalHost(const QString& text) {
    if (IsIpv4(text))
        return NormalIpv4(text);
    if (text.contains(QLatin1Char(':'))) {
        // An IPv6 address has many spellings; parsing it and printing it again gives one form that
        // can be compared.
        const QHostAddress address(text);
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            return address.toString();
    }
    return text;
}

bool NetworkInputCheck::SameHost(const QString& first, const QString& second) {
    return NormalHost(first).compare(NormalHost(second), Qt::CaseInsensitive) == 0;
}

int NetworkInputCheck::MaskPrefix(const QString& text) {
    if (!IsIpv4(text))
        return -1;
    const quint32 mask = Ipv4Value(text);
    // Ones followed by zeros: the inverted mask plus one is a power of two.
    const quint32 host = ~mask;
    if (mask == 0 || (host & (host + 1)) != 0)
        return -1;
    int prefix = 0;
    for (quint32 bit = 0x80000000u; bit != 0 && (mask & bit); bit >>= 1)
        ++prefix;
    return prefix;
}

// Null also stands for a text that is not IPv4, so callers must check the form themselves. A
// loopback address is accepted only when the reported address is loopback too.
const char* NetworkInputCheck::ReservedAddressProblem(const QString& address, const QString& reported) {
    if (!IsIpv4(address))
        return nullptr;
    const quint32 ip = Ipv4Value(address);
    const quint32 first = ip >> 24;
    if (first == 0)
        return "Tip.The IP address is in 0.0.0.0/8 (this network): no device can have it.";
    if (first >= 224 && first <= 239)
        return "Tip.The IP address is a multicast address (224.0.0.0/4): no device can have it.";
    // Must come before the test for 240 and above, which would also catch this address and give
    // the less exact message.
    if (ip == 0xFFFFFFFFu)
        return "Tip.The IP address is the limited broadcast address 255.255.255.255: no device can have it.";
    if (first >= 240)
        return "Tip.The IP address is reserved (240.0.0.0/4): no device can have it.";
    if (first == 127 && !(IsIpv4(reported) && (Ipv4Value(reported) >> 24) == 127))
        return "Tip.The IP address is a loopback address (127.0.0.0/8): the device could no longer be reached.";
    return nullptr;
}

const char* NetworkInputCheck::SubnetProblem(const QString& address, const QString& mask, const QString& gateway,
                                             const QString& reported) {
    if (!IsIpv4(address))
        return "Tip.The IP address is wrong.";
    if (const char* problem = ReservedAddressProblem(address, reported))
        return problem;
    // A device is never sent an empty field: it would take it as 0.0.0.0.
    if (mask.isEmpty())
        return "Tip.The subnet mask cannot be empty.";
    const int prefix = MaskPrefix(mask);
    if (prefix < 0)
        return "Tip.The subnet mask is wrong.";
    if (gateway.isEmpty())
        return "Tip.The gateway cannot be empty (0.0.0.0: no gateway).";
    if (!IsIpv4(gateway))
        return "Tip.The gateway is wrong.";
    // A subnet of the device alone reaches nothing.
    if (prefix == 32)
        return "Tip.The subnet mask leaves no other address in the subnet.";
    const quint32 bits = Ipv4Value(mask);
    const quint32 ip = Ipv4Value(address);
    // A /31 subnet holds two hosts and no network or broadcast address.
    const auto edge = [bits, prefix](quint32 value) {
        return prefix <= 30 && ((value & ~bits) == 0 || (value & ~bits) == ~bits);
    };
    if (edge(ip))
        return "Tip.The IP address is the network or broadcast address of its subnet.";
    const quint32 gw = Ipv4Value(gateway);
    if (gw == 0)
        return nullptr;
    if ((gw & bits) != (ip & bits))
        return "Tip.The gateway is not in the subnet of the IP address.";
    if (edge(gw))
        return "Tip.The gateway is the network or broadcast address of its subnet.";
    if (gw == ip)
        return "Tip.The gateway is the IP address itself.";
    return nullptr;
}

bool NetworkInputCheck::IsHostAddress(const QString& text) {
    static const QRegularExpression digitsAndDots(QStringLiteral("^[0-9.]+$"));
    if (digitsAndDots.match(text).hasMatch())
        return IsIpv4(text);
    if (text.contains(QLatin1Char(':')))
        return QHostAddress(text).protocol() == QAbstractSocket::IPv6Protocol;
    // One to 63 letters, digits or hyphens, with no hyphen at either end.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (text.isEmpty() || text.size() > 253)
        return false;
    // Empty parts are kept, so "a..b" and a trailing dot fail the label test.
    const QStringList parts = text.split(QLatin1Char('.'));
    for (const QString& part : parts) {
        if (!label.match(part).hasMatch())
            return false;
    }
    // The last label of a name is never a number, in decimal or hexadecimal: "0x7f.0.0.1" and
    // "10.1.1.0x1" are addresses mistyped, not names.
    static const QRegularExpression number(QStringLiteral("^([0-9]+|0[xX][0-9A-Fa-f]*)$"));
    return !number.match(parts.last()).hasMatch();
}

// Returns 0 for anything that is not a port. Spaces around it are ignored, so " 8000 " gives 8000.
// "+80" converts but fails the digit test; "99999999999" has only digits but overflows, which
// leaves number false.
int NetworkInputCheck::Port(const QString& text) {
    const QString trimmed = text.trimmed();
    bool number = false;
    const int port = trimmed.toInt(&number, 10);
    // Only digits: no sign, no spaces inside.
    const bool digits = !trimmed.isEmpty() && std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return number && digits && port >= 1 && port <= 65535 ? port : 0;
}

const char* NetworkInputCheck::PortProblem(const QString& text) {
    // An empty field gets its own message, since Port returns 0 for it as for any wrong text.
    if (text.trimmed().isEmpty())
        return "Tip.Port cann't be null";
    return Port(text) == 0 ? "Tip.The port must be a number from 1 to 65535." : nullptr;
}

const char* NetworkInputCheck::HostProblem(const QString& text) {
    return IsHostAddress(text) ? nullptr : "Tip.DomainName or Ip address error";
}
