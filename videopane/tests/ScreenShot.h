#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

// A capture of the whole X screen for the screen tests, read through the widgets shown on it.
class ScreenShot {
public:
    // Grabs the screen again.
    void Take();
    // Writes the capture beside the program's bin folder under name and names its path in the test log.
    void Save(const QString& name) const;

    const QImage& Image() const { return m_image; }
    // The colour of a point of a widget, in the widget's coordinates.
    QColor At(const QWidget* widget, const QPoint& local) const;
    // The widget's rectangle on the screen.
    static QRect OnScreen(const QWidget* widget);

private:
    QImage m_image;
};
