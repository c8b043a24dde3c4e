#pragma once

// Reading a pane's picture off a capture of the X screen: colours sampled on a grid of its surface, how
// many differ, and whether the pane shows video rather than the picture it had while idle.

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QVector>
#include <QWidget>

#include <set>

namespace ScreenSamples {

// Captures the X screen into <name>.png beside the test program's bin folder and returns it.
inline QImage CaptureScreen(const QString& name) {
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QString path =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name + QStringLiteral(".png");
    screen.save(path);
    qInfo("capture: %s", qPrintable(QDir::cleanPath(path)));
    return screen;
}

// Samples of an area of the screen (screen coordinates), on a grid 4 pixels inside its edges.
inline QVector<QRgb> Samples(const QImage& screen, const QRect& area) {
    QVector<QRgb> samples;
    for (int y = 4; y < area.height() - 4; y += 6)
        for (int x = 4; x < area.width() - 4; x += 6)
            samples << screen.pixel(area.topLeft() + QPoint(x, y));
    return samples;
}

inline QRect OnScreen(const QWidget* surface) {
    return QRect(surface->mapToGlobal(QPoint(0, 0)), surface->size());
}

inline QVector<QRgb> Samples(const QImage& screen, const QWidget* surface) {
    return Samples(screen, OnScreen(surface));
}

// Samples of the top band of a surface (from 2 % to fraction of its height), where a simulated
// stream writes its device, channel and stream; the band keeps still while the picture moves below.
inline QVector<QRgb> BandSamples(const QImage& screen, const QWidget* surface, double fraction) {
    QVector<QRgb> samples;
    const QPoint origin = surface->mapToGlobal(QPoint(0, 0));
    for (int y = surface->height() / 50; y < int(surface->height() * fraction); y += 2)
        for (int x = 4; x < surface->width() - 4; x += 3)
            samples << screen.pixel(origin + QPoint(x, y));
    return samples;
}

inline int Distinct(const QVector<QRgb>& samples) {
    return int(std::set<QRgb>(samples.begin(), samples.end()).size());
}

inline int Differing(const QVector<QRgb>& a, const QVector<QRgb>& b) {
    int n = 0;
    for (int i = 0; i < a.size() && i < b.size(); ++i)
        n += a[i] != b[i];
    return n;
}

// Many colours, and most samples changed from the idle capture.
inline bool ShowsVideo(const QImage& screen, const QImage& idle, const QWidget* surface) {
    const QVector<QRgb> now = Samples(screen, surface);
    return Distinct(now) > 20 && Differing(now, Samples(idle, surface)) > now.size() / 2;
}

// Enough samples changed between two captures for the picture to have moved.
inline bool Moved(const QImage& first, const QImage& second, const QRect& area) {
    const QVector<QRgb> a = Samples(first, area);
    return Differing(a, Samples(second, area)) > a.size() / 50;
}

inline bool Moved(const QImage& first, const QImage& second, const QWidget* surface) {
    return Moved(first, second, OnScreen(surface));
}

// The mean luminance (0-255) of the samples of a surface.
inline double MeanLuminance(const QImage& screen, const QWidget* surface) {
    const QVector<QRgb> samples = Samples(screen, surface);
    double sum = 0;
    for (QRgb c : samples)
        sum += 0.299 * qRed(c) + 0.587 * qGreen(c) + 0.114 * qBlue(c);
    return samples.isEmpty() ? 0.0 : sum / samples.size();
}

} // namespace ScreenSamples
