// A network namespace of the test's own with only loopback up, entered by the calling thread (and
// inherited by the threads and processes it starts afterwards). The library's sockets bind every
// address of the host; inside this namespace that is loopback alone.
#pragma once

namespace consumer {

class PrivateNetwork {
public:
    PrivateNetwork() = default;
    ~PrivateNetwork();
    PrivateNetwork(const PrivateNetwork&) = delete;
    PrivateNetwork& operator=(const PrivateNetwork&) = delete;

    // False when the system allows no namespace here; the thread then stays where it was.
    bool enter();
    // Back to the namespace the thread came from.
    void leave();

private:
    int mOriginal = -1;
};

} // namespace consumer
