#pragma once

#include <QList>

#include <mutex>

// What a test keeps of the calls it hears: appended from any thread, taken oldest first.
template <class T> class KeptList {
public:
    void Add(const T& value) {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_values.append(value);
    }
    QList<T> Take() {
        std::lock_guard<std::mutex> locker(m_mutex);
        QList<T> taken;
        taken.swap(m_values);
        return taken;
    }

private:
    std::mutex m_mutex;
    QList<T> m_values;
};
