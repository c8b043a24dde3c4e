#include "WindowPictures.h"

#include "GuiHandOver.h"
#include "PictureOverlay.h"
#include "WindowWatch.h"

#include <QPainter>
#include <QPointer>

#include <cstring>
#include <map>
#include <mutex>

namespace ddlayer {

namespace {

struct Entry {
    WindowPictures::Presented presented;
    QImage spare[2]; // the pictures presented last, written again once nobody else holds them
    bool handOverPending = false;
};

// Copies part of source into picture, reusing its pixels when it has the size and is held nowhere else.
void CopyInto(QImage& picture, const QImage& source, const QRect& part) {
    if (picture.size() != part.size() || picture.format() != source.format() || !picture.isDetached()) {
        picture = source.copy(part);
        return;
    }
    const int bytes = part.width() * source.depth() / 8;
    for (int row = 0; row < part.height(); ++row)
        std::memcpy(picture.scanLine(row), source.constScanLine(part.top() + row) + part.left() * source.depth() / 8,
                    size_t(bytes));
}

struct Pictures {
    std::mutex mutex;
    std::map<HWND, Entry> windows;
};

Pictures& All() {
    static Pictures* pictures = new Pictures; // lives as long as the process
    return *pictures;
}

// The children that show the pictures; GUI thread only.
std::map<HWND, QPointer<PictureOverlay>>& Overlays() {
    static auto* overlays = new std::map<HWND, QPointer<PictureOverlay>>;
    return *overlays;
}

} // namespace

void WindowPictures::Present(HWND window, const QImage& source, const QRect& part, const QPoint& position,
                             const QSize& sourceSize) {
    {
        Pictures& p = All();
        std::lock_guard<std::mutex> lock(p.mutex);
        Entry& e = p.windows[window];
        // The presented picture is held here too: drop that hold before asking who else holds a spare.
        e.presented.picture = QImage();
        QImage& target = e.spare[0].isNull() || e.spare[0].isDetached() ? e.spare[0] : e.spare[1];
        CopyInto(target, source, part);
        e.presented.picture = target;
        e.presented.position = position;
        e.presented.sourceSize = sourceSize;
        ++e.presented.count;
    }
    Hand(window);
}

void WindowPictures::Withdraw(HWND window) {
    {
        Pictures& p = All();
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.windows.find(window);
        if (it == p.windows.end() || it->second.presented.picture.isNull())
            return;
        it->second.presented.picture = QImage();
        it->second.spare[0] = it->second.spare[1] = QImage();
    }
    Hand(window);
}

WindowPictures::Presented WindowPictures::Latest(HWND window) {
    Pictures& p = All();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto it = p.windows.find(window);
    return it == p.windows.end() ? Presented() : it->second.presented;
}

QWidget* WindowPictures::Overlay(HWND window) {
    auto it = Overlays().find(window);
    return it == Overlays().end() ? nullptr : it->second.data();
}

QImage WindowPictures::Composed(HWND window, const QSize& windowSize) {
    QImage composed(windowSize, QImage::Format_ARGB32);
    composed.fill(Qt::transparent);
    const Presented latest = Latest(window);
    if (!latest.picture.isNull()) {
        QPainter painter(&composed);
        painter.drawImage(latest.position, latest.picture);
    }
    return composed;
}

void WindowPictures::Hand(HWND window) {
    {
        Pictures& p = All();
        std::lock_guard<std::mutex> lock(p.mutex);
        Entry& e = p.windows[window];
        if (e.handOverPending)
            return; // the GUI thread has not shown the last one yet and will take the newest
        e.handOverPending = true;
    }
    PostToGui([window] { Show(window); });
}

void WindowPictures::Show(HWND window) {
    QImage picture;
    QPoint position;
    {
        Pictures& p = All();
        std::lock_guard<std::mutex> lock(p.mutex);
        Entry& e = p.windows[window];
        e.handOverPending = false;
        picture = e.presented.picture;
        position = e.presented.position;
    }
    QPointer<PictureOverlay>& overlay = Overlays()[window];
    if (!overlay && !picture.isNull()) {
        QWidget* widget = WindowWatch::Widget(window);
        if (!widget)
            return;
        overlay = new PictureOverlay(widget);
    }
    if (overlay)
        overlay->Show(picture, position);
}

} // namespace ddlayer
