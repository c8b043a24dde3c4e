/*
 * Recycles send rows between their users and a pool. A pooled row whose count drops to 0 clears
 * itself and joins the free queue, from which Take serves the oldest first.
 */
#include "DataRow.h"

#include "NewMutex.h"

#include <mutex>

int DataRow::Release() {
    if (!m_pool)
        return AX_IAddRefAble::Release();
    int count;
    {
        std::lock_guard<std::mutex> guard(m_refLock);
        count = --m_refCount;
        if (count <= 0)
            m_refCount = 0;
    }
    if (count > 0)
        return count;
    // Cleared before Put, since another thread may Take the row as soon as it is in the queue.
    m_progress = 0;
    m_data = nullptr;
    m_pool->Put(this);
    return 0;
}

DataRowPool::DataRowPool() : m_mutex(new CThreadMutex) {
    m_mutex->AddRef();
}

DataRowPool::~DataRowPool() {
    for (DataRow* row : m_rows)
        delete row;
    m_mutex->Release();
}

DataRow* DataRowPool::Take() {
    CNewMutexGuard guard(m_mutex);
    if (m_rows.empty())
        return new DataRow(this);
    DataRow* row = m_rows.front();
    m_rows.pop_front();
    return row;
}

void DataRowPool::Put(DataRow* row) {
    CNewMutexGuard guard(m_mutex);
    m_rows.push_back(row);
}

int DataRowPool::FreeCount() {
    CNewMutexGuard guard(m_mutex);
    return static_cast<int>(m_rows.size());
}
