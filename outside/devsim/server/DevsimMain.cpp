// velmo-devsim: serves the simulated devices of an INI file on 127.0.0.1 and on each device's own
// loopback address.
// Usage: velmo-devsim DEVICES.ini
// Prints "device KEY PORT ADDRESS", "control PORT", "search PORT" and then "ready" on standard output;
// ends on SIGTERM or SIGINT.
#include "ControlPort.h"
#include "DeviceServer.h"
#include "LanResponder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>

using namespace devsim;

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: velmo-devsim DEVICES.ini\n");
        return 2;
    }
    SimConfig config;
    std::string error;
    if (!loadSimConfig(argv[1], config, error)) {
        fprintf(stderr, "velmo-devsim: %s\n", error.c_str());
        return 1;
    }
    av_log_set_level(AV_LOG_ERROR);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // every thread inherits the mask
    signal(SIGPIPE, SIG_IGN);

    // Shared by every device: one encoder per stream shape, one recording loop.
    StreamShape mainShape(config.mainWidth, config.mainHeight, config.frameRate, config.mainBitrate);
    StreamShape subShape(config.subWidth, config.subHeight, config.frameRate, config.subBitrate);
    RecordingStore recordings(config.subWidth, config.subHeight, config.frameRate);
    SimShapes shapes{&mainShape, &subShape, &recordings};

    std::vector<std::unique_ptr<SimDevice>> devices;
    std::vector<std::unique_ptr<DeviceServer>> servers;
    std::vector<SimDevice*> all;
    for (const DeviceConfig& dc : config.devices) {
        devices.push_back(std::make_unique<SimDevice>(dc, shapes));
        servers.push_back(std::make_unique<DeviceServer>(*devices.back()));
        // A port given again (the same site started anew) may be held for a moment by a client's
        // outgoing connection that the system gave that number: it is tried for a while.
        bool listening = servers.back()->start(dc.port);
        for (int tries = 0; !listening && dc.port != 0 && tries < 100; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            listening = servers.back()->start(dc.port);
        }
        if (!listening) {
            fprintf(stderr, "velmo-devsim: cannot listen on 127.0.0.1:%d and %s:%d for %s\n", dc.port,
                    addressText(dc.address).c_str(), dc.port, dc.key.c_str());
            std::_Exit(1); // the servers started already serve on their own threads
        }
        all.push_back(devices.back().get());
        printf("device %s %d %s\n", dc.key.c_str(), servers.back()->port(), addressText(dc.address).c_str());
    }
    ControlPort control(all);
    LanResponder lan(all);
    if (!control.start(config.controlPort) || !lan.start(config.searchPort)) {
        fprintf(stderr, "velmo-devsim: cannot listen on the control port %d or the search port %d\n",
                config.controlPort, config.searchPort);
        std::_Exit(1);
    }
    printf("control %d\nsearch %d\n", control.port(), lan.port());
    recordings.ready();
    printf("ready\n");
    fflush(stdout);
    int sig = 0;
    sigwait(&signals, &sig);
    fflush(stdout);
    std::_Exit(0); // connection threads are detached; the process ends with them
}
