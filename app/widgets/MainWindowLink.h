#pragma once

class QObject;

// The main window as the widget kit sees it: the object whose device signals sig_AddDevice(long),
// sig_DelDevice(long,long) and sig_UpdateDevice(long) the kit's device models follow. The main
// window registers itself while it exists; widgets created meanwhile connect to it.
class MainWindowLink {
public:
    static QObject* Window();
    static void SetWindow(QObject* window);
};
