#pragma once

#include <QString>

// Checks of addresses and ports typed by the operator, made before anything is stored or sent to
// a device. Each check names what is wrong by the translation key of its own prompt, or gives
// nullptr when the text is fit.
class NetworkInputCheck {
public:
    // A dotted IPv4 address: four decimal numbers 0 to 255.
    static bool IsIpv4(const QString& text);
    // A device's address: an IPv4 or IPv6 address, or a host name (letters, digits and hyphens
    // in dot-separated labels of at most 63 characters, 253 in all). A text of digits and dots
    // only is an IPv4 address or nothing.
    static bool IsHostAddress(const QString& text);
    // The port in text, a decimal number 1 to 65535; 0 when it is none.
    static int Port(const QString& text);

    // The prompt for a port text that is no port: empty, or not a number from 1 to 65535.
    static const char* PortProblem(const QString& text);
    // The prompt for a device address that is none.
    static const char* HostProblem(const QString& text);
};
