#pragma once

#include "AddRefAble.h"

#include <deque>

class CThreadMutex;
class DataRowPool;

// One queued send: points into the sender's buffer, which is not copied and must
// stay valid until the row has been sent or dropped.
class DataRow : public AX_IAddRefAble {
public:
    explicit DataRow(DataRowPool* pool = nullptr) : m_pool(pool) {}

    // A pooled row goes back to its pool when the count reaches 0.
    int Release() override;

    int m_remaining = 0;
    int m_tag = 0;
    int m_sock = -1;
    int m_sendId = 0;
    int m_progress = 0;
    const unsigned char* m_data = nullptr;

private:
    DataRowPool* m_pool;
};

// Free rows for reuse, so that steady traffic allocates nothing.
class DataRowPool {
public:
    DataRowPool();
    ~DataRowPool();
    DataRowPool(const DataRowPool&) = delete;
    DataRowPool& operator=(const DataRowPool&) = delete;

    DataRow* Take();
    void Put(DataRow* row);
    int FreeCount();

private:
    CThreadMutex* m_mutex;
    std::deque<DataRow*> m_rows;
};
