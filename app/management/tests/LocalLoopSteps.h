#pragma once

#include <QTimer>
#include <QtTest>

#include <functional>
#include <vector>

// Starts work from a timer and runs each step from a timer of its own, 100 ms apart: the steps run
// inside the local event loop that the work may be waiting in, where the test's own code cannot
// run. True once the work has returned.
inline bool RunWithSteps(const std::function<void()>& work, const std::vector<std::function<void()>>& steps) {
    bool returned = false;
    QTimer::singleShot(0, [&] {
        work();
        returned = true;
    });
    int delay = 100;
    for (const auto& step : steps) {
        QTimer::singleShot(delay, step);
        delay += 100;
    }
    return QTest::qWaitFor([&] { return returned; }, 3000 + delay);
}
