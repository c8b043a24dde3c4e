#pragma once

// The login fixture over the device simulator: the simulator's demo devices, and the login module
// with the installation's adapters (VELMO_DIST_BIN).

#include "DevsimFixture.h"
#include "LoginFixture.h"

#include <gtest/gtest.h>

#include <string>

class SimLoginFixture : public LoginFixture {
protected:
    // Starts the simulator and the login module; withPlay: the play library must have loaded too.
    // Call it through ASSERT_NO_FATAL_FAILURE.
    void StartWithSimulator(bool withPlay) {
        std::string error;
        ASSERT_TRUE(m_sim.start(&error)) << error;
        m_sim.exportPorts();
        StartModule(VELMO_DIST_BIN);
        ASSERT_TRUE(m_registry->IsNetSdkLoaded(0));
        if (withPlay) {
            ASSERT_TRUE(m_registry->IsPlaySdkLoaded(0));
        }
    }
    void TearDown() override {
        LoginFixture::TearDown();
        m_sim.stop();
    }

    // Adds the simulated device key to the store and queues it for login; its id.
    int AddSimDevice(const std::string& key, const char* password = "admin") {
        const int id = AddDevice("127.0.0.1", m_sim.devicePort(key), "admin", password);
        Notify(kCodeQueueDevice, id);
        return id;
    }

    devsim::DevsimFixture m_sim;
};
