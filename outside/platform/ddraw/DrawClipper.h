#pragma once

#include "DDrawTypes.h"
#include "LayerObject.h"

#include <atomic>

namespace ddlayer {

// Keeps a primary surface's pictures inside one window.
class DrawClipper : public LayerObject {
public:
    DrawClipper() = default;

    HRESULT SetHWnd(uint32_t flags, HWND window);
    HRESULT GetHWnd(HWND* window) const;

private:
    std::atomic<HWND> m_window{0};
};

} // namespace ddlayer
