#pragma once

#include <QByteArray>

class XMLChannel;

// What the monitor-scheme runner may do to the live grid. Panes are live panes 0-63.
class IMonitorProjectHandler {
public:
    // True when the pane is not the scheme's to use (the operator's, or no such pane).
    virtual bool IsWindowTaken(int pane) = 0;
    // Closes live panes 0 to count - 1; 0.
    virtual int CloseWindows(int count) = 0;
    // "<device id>:<channel>" of what the pane shows ("0:0" when idle); empty for no such pane.
    virtual QByteArray GetWindowCamera(int pane) = 0;
    // Shows the entry's channel in the pane for the scheme unless the pane already shows it; 0,
    // -1 for no such pane.
    virtual int OpenCameraInWindow(const XMLChannel* entry, int pane) = 0;
    // Kept free; does nothing.
    virtual int Reserved(int a, int b, int c, int d) = 0;
    // Closes the pane unless the operator opened that very channel in it; 0.
    virtual int CloseWindowUnlessUserView(int deviceId, int channel, int pane) = 0;
    // Once the scheme has ended: shows again what the operator had in the panes CloseWindows closed
    // for it, where the operator has not opened something else meanwhile; the panes given back.
    virtual int GiveBackWindows() { return 0; }

protected:
    // Never deleted through the interface.
    ~IMonitorProjectHandler() = default;
};
