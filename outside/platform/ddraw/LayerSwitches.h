#pragma once

#include "DDrawTypes.h"

#include <QRect>
#include <QSize>

#include <vector>

namespace ddlayer {

// A step of setting up a renderer that a test can make fail.
enum class SetupFailure {
    None,
    CreateObject,
    CooperativeLevel,
    PrimarySurface,
    Caps,
    DisplayMode,
    RgbSurface,
    Clipper,
};

// Switches that let tests put the layer into the states a display driver can be in, and a journal of
// what was asked of it. The shipped client never sets them; by default the layer offers everything.
class LayerSwitches {
public:
    // Back to the defaults and an empty journal; a scripted monitor layout stays.
    static void Reset();

    static void SetCapsWithoutFourCCBlit(bool on);
    static void SetCapsWithoutStretch(bool on);
    // The FourCC formats devices accept for off-screen surfaces (by default UYVY, YUY2 and YV12).
    static void SetAcceptedFourCCs(const std::vector<uint32_t>& formats);
    // The step fails until the switch is set back to None.
    static void SetFailure(SetupFailure step);
    // The next Lock of any surface finds the surfaces of its device lost.
    static void LoseSurfacesAtNextLock();
    // The next Restore of a primary surface answers DDERR_WRONGMODE.
    static void WrongModeAtNextPrimaryRestore();
    // The monitors, the first the primary (desktop coordinates); empty follows the screens again.
    static void SetMonitorLayout(const std::vector<QRect>& monitors);

    struct SurfaceRequest {
        uint32_t caps = 0;
        uint32_t fourCC = 0; // 0 for RGB and primary surfaces
        QSize size;
        HRESULT result = kOk;
    };
    static std::vector<SurfaceRequest> SurfaceRequests();
    static int ObjectsCreated();

    // Read by the layer.
    static bool Fails(SetupFailure step);
    static bool CapsWithoutFourCCBlit();
    static bool CapsWithoutStretch();
    static bool Accepts(uint32_t fourCC);
    static bool TakeLoseSurfacesAtNextLock();
    static bool TakeWrongModeAtNextPrimaryRestore();
    static void NoteSurfaceRequest(const SurfaceRequest& request);
    static void NoteObjectCreated();
};

} // namespace ddlayer
