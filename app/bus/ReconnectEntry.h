#pragma once

// One device waiting in the login module's reconnect queue.
struct ReconnectEntry {
    int deviceId = 0;
    int attempts = 0; // failed attempts, at most 3
    int passes = 0;   // cycles 1 to 5 for the every-fifth-turn rule once attempts reached 3

    // Counts one failed (or skipped) turn.
    void CountFailure() {
        if (attempts < 3)
            ++attempts;
        if (++passes > 5)
            passes = 1;
    }
    // Whether this turn logs in: the first three tries, then every fifth turn.
    bool TryThisTurn() const { return attempts < 3 || passes % 5 == 0; }
};
