#pragma once

#include <atomic>
#include <cstdint>

// An atomic id source: the first id is 1; ids wrap like any 32-bit counter.
class IdCounter {
public:
    int32_t Next() { return int32_t(uint32_t(m_value.fetch_add(1)) + 1u); }

private:
    std::atomic<int32_t> m_value{0};
};
