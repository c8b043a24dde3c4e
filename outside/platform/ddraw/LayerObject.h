#pragma once

#include <atomic>

namespace ddlayer {

// A reference-counted object of the layer: created with one reference, deleted by the last Release.
class LayerObject {
public:
    LayerObject() = default;
    LayerObject(const LayerObject&) = delete;
    LayerObject& operator=(const LayerObject&) = delete;

    unsigned long AddRef() { return ++m_references; }
    unsigned long Release() {
        const unsigned long left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    virtual ~LayerObject() = default;

private:
    std::atomic<unsigned long> m_references{1};
};

} // namespace ddlayer
