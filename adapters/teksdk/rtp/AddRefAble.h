#pragma once

#include <mutex>

// Reference-counted base with its own lock: the count starts at 0; the Release that takes it to
// 0 or below destroys the object.
class AddRefAble {
public:
    AddRefAble() = default;
    virtual ~AddRefAble() = default;
    AddRefAble(const AddRefAble&) = delete;
    AddRefAble& operator=(const AddRefAble&) = delete;

    virtual int AddRef();
    virtual int Release();

protected:
    int m_refCount = 0;
    std::mutex m_refLock;
};
