#pragma once

// The X screen of a whole-client check, kept as a picture in the captures folder.

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QString>

// The whole screen once pending events are handled, saved as VELMO_CAPTURE_DIR/<name>.png.
inline QImage CaptureScreen(const QString& name) {
    QCoreApplication::processEvents();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QStringLiteral(VELMO_CAPTURE_DIR));
    screen.save(QStringLiteral(VELMO_CAPTURE_DIR "/") + name + QStringLiteral(".png"));
    return screen;
}
