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
    // in dot-separated labels of at most 63 characters, 253 in all, the last not a number). A
    // text of digits and dots only is an IPv4 address or nothing; a name whose last label is a
    // number ("0x7f.0.0.1") is a mistyped address, which resolvers may read as one.
    static bool IsHostAddress(const QString& text);
    // The dotted IPv4 text in its normal form ("127.000.000.001" gives "127.0.0.1"); the text
    // itself when it is no IPv4 address.
    static QString NormalIpv4(const QString& text);
    // A device address in its normal form: an IPv4 address as NormalIpv4, an IPv6 address as Qt
    // writes it; a host name as it is written.
    static QString NormalHost(const QString& text);
    // Whether two device addresses name the same host: equal in their normal forms, host names
    // compared without regard to case.
    static bool SameHost(const QString& first, const QString& second);
    // The prefix length of a subnet mask text, 1 to 32; -1 when the text is no mask (not an IPv4
    // address, not ones followed by zeros, or 0.0.0.0).
    static int MaskPrefix(const QString& text);
    // The port in text, a decimal number 1 to 65535; 0 when it is none.
    static int Port(const QString& text);

    // The prompt for a port text that is no port: empty, or not a number from 1 to 65535.
    static const char* PortProblem(const QString& text);
    // The prompt for an address, subnet mask and gateway that a device could not use together;
    // nullptr when they fit. The address must be an IPv4 address; neither mask nor gateway may be
    // empty (the gateway 0.0.0.0 stands for none); a mask must be contiguous and leave the address
    // at least one other address (/32 does not); neither the address nor the gateway may be the
    // subnet's network or broadcast address (a /31 subnet has none), and the gateway must be
    // another address of the address's subnet.
    // The address must also be one a device can have (ReservedAddressProblem).
    static const char* SubnetProblem(const QString& address, const QString& mask, const QString& gateway,
                                     const QString& reported = QString());
    // The prompt for an IPv4 address no device can be given: one of 0.0.0.0/8 ("this network"), a
    // multicast address (224.0.0.0/4), a reserved one (240.0.0.0/4), the limited broadcast
    // 255.255.255.255, or a loopback address (127.0.0.0/8) unless the device reported one itself
    // (reported: the address it answered with); nullptr otherwise and for a text that is no IPv4
    // address.
    static const char* ReservedAddressProblem(const QString& address, const QString& reported);
    // The prompt for a device address that is none.
    static const char* HostProblem(const QString& text);
};
