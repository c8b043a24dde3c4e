#pragma once

// What the tests of the two PTZ set-up dialogs share over the PTZ panel fixture: a fresh dialog per
// test function, its children by name, opening it for a live pane and handing it answers.

#include "PtzPanelFixture.h"

#include <QCoreApplication>
#include <QtTest>

#include <memory>

template <class Dialog> class PtzSetupFixture : protected PtzPanelFixture {
protected:
    // For init() and cleanup().
    bool InstallDialog() {
        if (!Install())
            return false;
        m_dialog = std::make_unique<Dialog>();
        return true;
    }
    void UninstallDialog() {
        m_dialog.reset();
        Uninstall();
    }

    template <class W> W* Child(const char* name) const {
        return m_dialog->template findChild<W*>(QLatin1String(name));
    }
    // The dialog opened and shown for the channel shown live in the pane.
    void OpenFor(int pane, int deviceId, int channel) {
        SetPane(pane, deviceId, channel);
        m_dialog->Init(pane, deviceId, channel);
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    void Deliver(const CommandMessage& request, int result = 0) {
        m_dialog->OnPtzResponse(request, Answer(request, result));
        QCoreApplication::processEvents();
    }

    std::unique_ptr<Dialog> m_dialog;
};
