#pragma once

#include <functional>

// Whether the process has descriptors to spare for another device's login: each logged-in device
// holds one or more, and a login that finds none fails although the device answers. While the
// descriptors held come near the process's limit no more devices are logged in (those online stay),
// and the log says so once, naming the limit.
class DescriptorRoom {
public:
    using Count = std::function<long()>;
    // The limit and the descriptors held now (-1: unknown); by default the process's own.
    DescriptorRoom(Count limit = {}, Count open = {});

    // Whether logins may begin now, for a module that holds the given number of devices, of which
    // holding are online, being logged in or probed (the descriptors are counted only when those
    // could come near the limit).
    bool LoginsMayBegin(int devices, int holding);
    // Descriptors kept for everything else than the devices' logins.
    static long Reserve(long limit);

private:
    Count m_limit, m_open;
    bool m_told = false;
};
