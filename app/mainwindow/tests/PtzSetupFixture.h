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

    // Pixels of the named section title, as the dialog shows it, dark enough to read on the dialog's
    // light background (grey level below 128).
    int DarkTitlePixels(const char* name) const {
        QWidget* title = Child<QWidget>(name);
        if (!title)
            return -1;
        const QImage shot = m_dialog->grab().toImage();
        const QRect area(title->mapTo(m_dialog.get(), QPoint(0, 0)), title->size());
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
        return dark;
    }

    std::unique_ptr<Dialog> m_dialog;
};
