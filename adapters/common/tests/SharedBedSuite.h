#pragma once

// A test suite whose tests share one device bed, started once for the suite. Suite is the test
// class itself; it provides `static bool StartBed(Bed& bed, std::string* error)`.

#include "AdapterLibrary.h"

#include <gtest/gtest.h>

#include <string>

template <typename Bed, typename Suite> class SharedBedSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bed = new Bed;
        startError.clear();
        started = Suite::StartBed(*bed, &startError);
    }
    static void TearDownTestSuite() {
        delete bed;
        bed = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started) << startError; }

    AdapterLibrary& Adapter() { return bed->Adapter(); }
    std::string Command(const std::string& line) { return bed->Command(line); }

    static inline Bed* bed = nullptr;
    static inline bool started = false;
    static inline std::string startError;
};
