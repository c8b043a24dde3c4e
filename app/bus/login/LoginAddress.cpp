/*
 * Works out the address a device is logged in at and probes it with a short TCP connection.
 */
#include "LoginAddress.h"

#include "DEVICE_INFO.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

namespace {

QString FirstAddressOf(const QString& name) {
    // Blocks until the lookup ends; a failed one yields an empty string.
    const QHostInfo info = QHostInfo::fromName(name);
    return info.addresses().isEmpty() ? QString() : info.addresses().first().toString();
}

} // namespace

QString LoginAddress::Of(const DEVICE_INFO& device) {
    const QString address = QString::fromUtf8(device.Adress);
    return device.bIp == 1 ? FirstAddressOf(address) : address;
}

bool LoginAddress::Answers(const DEVICE_INFO& device, int timeoutMs) {
    if (device.bIp != 0 && device.bIp != 1)
        return false;
    QTcpSocket probe;
    probe.connectToHost(Of(device), quint16(device.Port));
    const bool answers = probe.waitForConnected(timeoutMs);
    // Closes at once, without waiting for an orderly disconnect.
    probe.abort();
    return answers;
}
