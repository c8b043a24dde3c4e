/*
 * Keeps one capture of the primary screen, which Save and At read; Take must run first and again
 * after each repaint.
 */
#include "ScreenShot.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

void ScreenShot::Take() {
    m_image = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void ScreenShot::Save(const QString& name) const {
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name);
    m_image.save(path);
    qInfo("capture: %s", qPrintable(path));
}

QColor ScreenShot::At(const QWidget* widget, const QPoint& local) const {
    // Global coordinates serve directly as image pixels, so the screen must start at (0, 0) and be
    // unscaled.
    return m_image.pixelColor(widget->mapToGlobal(local));
}

QRect ScreenShot::OnScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}
