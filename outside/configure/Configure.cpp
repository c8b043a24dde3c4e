/*
 * Keeps the process's single ConfigurePanel and the host callbacks it works with in the one
 * Library that Lib() returns. Callbacks may be set before the panel exists: Configure_Init hands
 * the stored ones to the new panel, while a later Configure_SetCallbackFunc passes them on at
 * once. Texts must be loaded before Configure_Init, since the panel copies them when it is built.
 * Configure_UnInit drops the panel, the host and the callbacks but leaves the texts.
 */
#include "Configure.h"

#include "ConfigurePanel.h"

#include <QPointer>
#include <QSettings>

namespace {

struct Library {
    // QPointer turns null when the widget is destroyed. If the host goes first and takes its child
    // panel along, panel reads null here and nothing is deleted twice.
    QPointer<QWidget> host;
    QPointer<ConfigurePanel> panel;
    QMap<QString, QString> texts;
    ConfigureGetConfigFunc get = nullptr;
    ConfigureSetConfigFunc set = nullptr;
    void* user = nullptr;
    bool keepCalls = false;
    QStringList calls; // kept only while a test asks
    void Keep(const QString& call) {
        if (keepCalls)
            calls << call;
    }
};

Library& Lib() {
    static Library library;
    return library;
}

} // namespace

bool Configure_Language(const QString& languageFile) {
    Library& lib = Lib();
    lib.Keep(QStringLiteral("Language ") + languageFile);
    // Keys that the new file lacks must not keep the text of the previous language.
    lib.texts.clear();
    QSettings file(languageFile, QSettings::IniFormat);
    file.setIniCodec("UTF-8");
    file.beginGroup(QStringLiteral("String"));
    for (const QString& key : file.childKeys())
        if (key.startsWith(QLatin1String("Remote.")))
            lib.texts.insert(key, file.value(key).toString());
    return true;
}

bool Configure_Init(QWidget* host) {
    Library& lib = Lib();
    lib.Keep(QStringLiteral("Init"));
    // A second Init is refused while a panel lives; it works again after Configure_UnInit or once
    // the host has destroyed the panel.
    if (!host || lib.panel)
        return false;
    lib.host = host;
    lib.panel = new ConfigurePanel(host, lib.texts);
    lib.panel->SetCallbacks(lib.get, lib.set, lib.user);
    return true;
}

bool Configure_SetCallbackFunc(ConfigureGetConfigFunc get, ConfigureSetConfigFunc set, void* user) {
    Library& lib = Lib();
    lib.Keep(QStringLiteral("SetCallbackFunc"));
    lib.get = get;
    lib.set = set;
    lib.user = user;
    if (lib.panel)
        lib.panel->SetCallbacks(get, set, user);
    return true;
}

bool Configure_Refresh() {
    Library& lib = Lib();
    lib.Keep(QStringLiteral("Refresh"));
    // While a callback runs, the panel's CallGet would answer -2 and the counts would be shown as
    // failed, so the refresh is refused before anything is cleared.
    if (!lib.panel || lib.panel->Busy())
        return false;
    lib.panel->Refresh();
    return true;
}

bool Configure_MoveWindow(QRect* hostGeometry, bool show) {
    Library& lib = Lib();
    // Tested here as well as in Keep, so the text is not built when nobody keeps it.
    if (lib.keepCalls)
        lib.Keep(hostGeometry ? QStringLiteral("MoveWindow %1,%2 %3x%4")
                                    .arg(hostGeometry->x())
                                    .arg(hostGeometry->y())
                                    .arg(hostGeometry->width())
                                    .arg(hostGeometry->height())
                              : QStringLiteral("MoveWindow"));
    if (!lib.panel || !hostGeometry)
        return false;
    // The panel is the host's child: it covers the host from the host's own corner.
    lib.panel->setGeometry(QRect(QPoint(0, 0), hostGeometry->size()));
    lib.panel->setVisible(show);
    lib.panel->raise();
    return true;
}

bool Configure_UnInit() {
    Library& lib = Lib();
    lib.Keep(QStringLiteral("UnInit"));
    // Deleting null does nothing, so UnInit without a panel also returns true.
    delete lib.panel.data();
    lib.panel = nullptr;
    lib.host = nullptr;
    lib.get = nullptr;
    lib.set = nullptr;
    lib.user = nullptr;
    return true;
}

void Configure_TestKeepCalls(bool keep) {
    Lib().keepCalls = keep;
    if (!keep)
        Lib().calls.clear();
}

QStringList Configure_TestTakeCalls() {
    QStringList taken;
    taken.swap(Lib().calls);
    return taken;
}

int Configure_TestCallGet(int command, int channel, void* input, void* output, int extra) {
    const Library& lib = Lib();
    // With a panel the call takes its way, so the busy rule holds for tests too; without one the
    // stored callback is called directly.
    if (lib.panel)
        return lib.panel->CallGet(command, channel, input, output, extra);
    return lib.get ? lib.get(command, channel, input, output, lib.user, extra) : -2;
}

int Configure_TestCallSet(int command, int channel, void* input, int extra) {
    const Library& lib = Lib();
    if (lib.panel)
        return lib.panel->CallSet(command, channel, input, extra);
    return lib.set ? lib.set(command, channel, input, lib.user, extra) : -2;
}

void Configure_TestCallbacks(ConfigureGetConfigFunc* get, ConfigureSetConfigFunc* set, void** user) {
    const Library& lib = Lib();
    if (get)
        *get = lib.get;
    if (set)
        *set = lib.set;
    if (user)
        *user = lib.user;
}

QWidget* Configure_TestPanel() {
    return Lib().panel;
}
