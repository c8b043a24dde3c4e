#pragma once

#include "CritSec.h"

// Reference-counted base: created with count 0, the first owner calls AddRef,
// the last Release destroys the object through its virtual destructor.
class AX_IAddRefAble {
public:
    AX_IAddRefAble() = default;
    virtual ~AX_IAddRefAble() = default;
    AX_IAddRefAble(const AX_IAddRefAble&) = delete;
    AX_IAddRefAble& operator=(const AX_IAddRefAble&) = delete;

    virtual int AddRef();
    virtual int Release();

protected:
    int m_refCount = 0;
    CCritSec m_refLock;
};
