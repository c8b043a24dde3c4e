// The DirectDraw surface layer on its own: monitors, window geometry, surfaces and their losses,
// conversion, presentation into a window and the GDI lines.
#include "DirectDrawApi.h"
#include "DisplayLayout.h"
#include "LayerSwitches.h"
#include "ScalerSetups.h"
#include "WindowPictures.h"

#include <QtTest>

#include <cstring>

using namespace ddlayer;

namespace {

// The scripted desktop: kLeft lies at negative x and starts 100 below the primary's top, so a
// point such as (-500, 50) is off every monitor.
const QRect kPrimary(0, 0, 1280, 800);
const QRect kLeft(-1024, 100, 1024, 600);
const QRect kBelow(0, 800, 800, 600);

// Runs the event loop several times, so that functions posted while handling earlier events get
// their turn before a test looks at the result.
void Settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Releases its interface pointer at scope end. Locals are destroyed in reverse order, so a device
// declared before its surfaces is released after them. Code that releases p by hand must null it,
// or it is released twice.
template <class T> struct Held {
    T* p = nullptr;
    ~Held() {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
};

SurfaceDesc YuvDesc(uint32_t fourCC, int width, int height) {
    SurfaceDesc d;
    d.flags = kDescCaps | kDescWidth | kDescHeight | kDescPixelFormat;
    d.caps = kSurfaceOffscreenPlain | kSurfaceVideoMemory;
    d.width = uint32_t(width);
    d.height = uint32_t(height);
    d.pixelFormat.flags = kPixelFourCC;
    d.pixelFormat.fourCC = fourCC;
    return d;
}

// Takes size and caps from YuvDesc and replaces the FourCC flag by the RGB one. Passing 0xFF as
// redMask makes red and blue claim the same bits, a layout the surfaces test expects to be
// refused.
SurfaceDesc RgbDesc(int width, int height, uint32_t redMask = 0xFF0000) {
    SurfaceDesc d = YuvDesc(0, width, height);
    d.pixelFormat.flags = kPixelRgb;
    d.pixelFormat.rgbBitCount = 32;
    d.pixelFormat.redMask = redMask;
    d.pixelFormat.greenMask = 0xFF00;
    d.pixelFormat.blueMask = 0xFF;
    return d;
}

SurfaceDesc PrimaryDesc() {
    SurfaceDesc d;
    d.flags = kDescCaps;
    d.caps = kSurfacePrimary;
    return d;
}

struct Listed {
    bool hasGuid;
    Guid guid;
    HMONITOR monitor;
};

// Enumeration callback: context is the vector to fill. The GUID is copied, with hasGuid recording
// whether one was given, since the primary comes with a null pointer. Returning true asks for the
// next device.
bool Collect(Guid* guid, const wchar_t*, const wchar_t*, void* context, HMONITOR monitor) {
    static_cast<std::vector<Listed>*>(context)->push_back({guid != nullptr, guid ? *guid : Guid(), monitor});
    return true;
}

// A packed YUY2 surface filled with one colour (studio-range samples).
void FillYuy2(DrawSurface* surface, int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    SurfaceDesc locked;
    QCOMPARE(surface->Lock(nullptr, &locked, kLockWait), kOk);
    for (int row = 0; row < height; ++row) {
        auto* p = static_cast<uint8_t*>(locked.memory) + row * locked.pitch;
        // Two pixels share four bytes, Y U Y V, so x moves by 2 and the byte offset is x * 2:
        // pixels 2 and 3 fill bytes 4 to 7. The width must be even, or the last pair would write
        // past the row's pixels.
        for (int x = 0; x < width; x += 2) {
            p[x * 2] = y;
            p[x * 2 + 1] = u;
            p[x * 2 + 2] = y;
            p[x * 2 + 3] = v;
        }
    }
    QCOMPARE(surface->Unlock(nullptr), kOk);
}

} // namespace

// A fresh top-level window is built before each test, with a child, m_surface, as the window drawn
// into. init also resets the switches and the journal, so counts such as ObjectsCreated start
// again from zero.
class DDrawLayerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;
    // Owned by m_window and gone with it, so a test that destroys the window must take Hwnd()
    // first.
    QWidget* m_surface = nullptr;

    HWND Hwnd() const { return m_surface->winId(); }

private slots:
    // Once is enough, because the Reset in init keeps the monitor layout.
    void initTestCase() { LayerSwitches::SetMonitorLayout({kPrimary, kLeft, kBelow}); }
    void init() {
        LayerSwitches::Reset();
        m_window = std::make_unique<QWidget>();
        m_window->setGeometry(200, 150, 400, 300);
        m_surface = new QWidget(m_window.get());
        m_surface->setGeometry(10, 20, 320, 240);
        // Asking for the id makes the child a native window, so that it has a handle of its own to
        // look up.
        m_surface->winId();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        Settle();
    }
    void cleanup() { m_window.reset(); }

    void monitors() {
        const std::vector<Monitor> monitors = DisplayLayout::Monitors();
        QCOMPARE(int(monitors.size()), 3);
        const auto at = [](int x, int y, uint32_t flags) {
            return DisplayLayout::MonitorFromPoint(Point{x, y}, flags);
        };
        // Right and bottom edges are exclusive: (-1, 150) is in the last column of kLeft and (799,
        // 1399) is the last pixel of kBelow, whose rectangle ends at (800, 1400).
        QCOMPARE(at(10, 10, kMonitorDefaultToNull), monitors[0].handle);
        QCOMPARE(at(-1, 150, kMonitorDefaultToNull), monitors[1].handle);
        QCOMPARE(at(799, 1399, kMonitorDefaultToNull), monitors[2].handle);
        // Off every monitor: none, the primary, or the nearest.
        QCOMPARE(at(-500, 50, kMonitorDefaultToNull), HMONITOR(0));
        QCOMPARE(at(-500, 50, kMonitorDefaultToPrimary), monitors[0].handle);
        // (-500, 50) is 50 above kLeft but 500 left of the primary, so kLeft is nearest.
        QCOMPARE(at(-500, 50, kMonitorDefaultToNearest), monitors[1].handle);
        QCOMPARE(at(500, 1450, kMonitorDefaultToNearest), monitors[2].handle);
        QCOMPARE(DisplayLayout::GetSystemMetrics(kMetricScreenWidth), 1280);
        QCOMPARE(DisplayLayout::GetSystemMetrics(kMetricScreenHeight), 800);
        QCOMPARE(DisplayLayout::GetSystemMetrics(42), 0);

        // The monitor functions are found by name, as from a system library.
        const auto fromPoint = reinterpret_cast<MonitorFromPointFunc>(FindSystemFunction("USER32", "MonitorFromPoint"));
        QVERIFY(fromPoint);
        QCOMPARE(fromPoint(Point{-10, 200}, kMonitorDefaultToNull), monitors[1].handle);
        const auto fromWindow =
            reinterpret_cast<MonitorFromWindowFunc>(FindSystemFunction("user32", "MonitorFromWindow"));
        QCOMPARE(fromWindow(Hwnd(), kMonitorDefaultToNearest), monitors[0].handle);
        QVERIFY(FindSystemFunction("USER32", "GetSystemMetrics"));
        QVERIFY(!FindSystemFunction("USER32", "GetCursorPos"));
        QVERIFY(!FindSystemFunction("GDI32", "MonitorFromPoint"));
    }

    void enumeration() {
        const std::vector<Monitor> monitors = DisplayLayout::Monitors();
        std::vector<Listed> all;
        QCOMPARE(DirectDrawEnumerateExW(&Collect, &all, kEnumAttachedSecondaryDevices), kOk);
        QCOMPARE(int(all.size()), 3);
        QVERIFY(!all[0].hasGuid);
        QCOMPARE(all[0].monitor, monitors[0].handle);
        QVERIFY(all[1].hasGuid && all[2].hasGuid);
        QVERIFY(!(all[1].guid == all[2].guid));
        QCOMPARE(all[2].monitor, monitors[2].handle);
        std::vector<Listed> primaryOnly;
        QCOMPARE(DirectDrawEnumerateExW(&Collect, &primaryOnly, 0), kOk);
        QCOMPARE(int(primaryOnly.size()), 1);

        Held<DirectDraw7> listed;
        QCOMPARE(DirectDrawCreateEx(&all[1].guid, &listed.p), kOk);
        Guid unknown = all[1].guid;
        // Flipping the low 16 bits of data1 turns a listed GUID into one expected to match no
        // device; the refused call must leave none null and is not counted as an object.
        unknown.data1 ^= 0xFFFF;
        DirectDraw7* none = nullptr;
        QCOMPARE(DirectDrawCreateEx(&unknown, &none), kInvalidArg);
        QVERIFY(!none);
        QCOMPARE(LayerSwitches::ObjectsCreated(), 1);
    }

    void windowGeometry() {
        Rect r;
        QVERIFY(GetWindowRect(Hwnd(), &r));
        // The child sits at (10, 20) in a window at (200, 150), so its corner is (210, 170);
        // adding 320 by 240 gives the exclusive corner (530, 410).
        QCOMPARE(r, (Rect{210, 170, 530, 410}));
        QVERIFY(GetClientRect(Hwnd(), &r));
        QCOMPARE(r, (Rect{0, 0, 320, 240}));
        Point p{5, 6};
        QVERIFY(ClientToScreen(Hwnd(), &p));
        QCOMPARE(QPoint(p.x, p.y), QPoint(215, 176));

        // Hidden or minimised: wholly at negative coordinates, the size kept.
        m_surface->hide();
        QVERIFY(GetWindowRect(Hwnd(), &r));
        QVERIFY(r.right < 0 && r.bottom < 0);
        QCOMPARE(QSize(r.Width(), r.Height()), QSize(320, 240));
        // The child is shown again first, so that the negative rectangle below comes from the
        // minimised top-level window and not from the earlier hide.
        m_surface->show();
        m_window->showMinimized();
        Settle();
        QVERIFY(GetWindowRect(Hwnd(), &r));
        QVERIFY(r.right < 0 && r.bottom < 0);
        m_window->showNormal();
        Settle();
        QVERIFY(GetWindowRect(Hwnd(), &r));
        QCOMPARE(r.left, 210);

        // A moved ancestor moves the window.
        m_window->setGeometry(-900, 300, 400, 300);
        // The window system may apply the move later, so the check waits. The expected x is about
        // -900 + 10 = -890; the rectangle is then compared with what Qt reports instead of fixed
        // numbers.
        QTRY_VERIFY(m_surface->mapToGlobal(QPoint(0, 0)).x() < -800);
        QVERIFY(GetWindowRect(Hwnd(), &r));
        QCOMPARE(QPoint(r.left, r.top), m_surface->mapToGlobal(QPoint(0, 0)));
        QCOMPARE(DisplayLayout::MonitorFromWindow(Hwnd(), kMonitorDefaultToNull), DisplayLayout::Monitors()[1].handle);

        // Unknown and destroyed windows.
        QVERIFY(!GetWindowRect(0, &r));
        QVERIFY(!GetWindowRect(HWND(0x7fff1234), &r));
        // Taken before the reset, which destroys m_surface too. The watch goes with the widget, so
        // the look-up finds nothing of the old geometry.
        const HWND gone = Hwnd();
        m_window.reset();
        QVERIFY(!GetWindowRect(gone, &r));
    }

    void surfaces() {
        Held<DirectDraw7> dd;
        QCOMPARE(DirectDrawCreateEx(nullptr, &dd.p), kOk);
        QCOMPARE(dd->SetCooperativeLevel(Hwnd(), 1), kInvalidArg);
        QCOMPARE(dd->SetCooperativeLevel(Hwnd(), kCooperativeNormal), kOk);

        DriverCaps caps;
        QCOMPARE(dd->GetCaps(&caps, nullptr), kOk);
        QCOMPARE(caps.caps & (kCapsBlit | kCapsBlitFourCC), kCapsBlit | kCapsBlitFourCC);
        QCOMPARE(caps.effectCaps, kEffectShrinkX | kEffectStretchX | kEffectShrinkY | kEffectStretchY);
        DriverCaps wrong;
        wrong.size = 100;
        QCOMPARE(dd->GetCaps(&wrong, nullptr), kInvalidArg);
        SurfaceDesc mode;
        QCOMPARE(dd->GetDisplayMode(&mode), kOk);
        QCOMPARE(QSize(int(mode.width), int(mode.height)), QSize(1280, 800));
        QCOMPARE(mode.pixelFormat.rgbBitCount, 32u);

        // Formats: the three FourCCs at even sizes, RGB with the one mask layout.
        Held<DrawSurface> yv12, uyvy, rgb;
        SurfaceDesc d = YuvDesc(kFourCCYv12, 64, 48);
        QCOMPARE(dd->CreateSurface(&d, &yv12.p), kOk);
        d = YuvDesc(kFourCCUyvy, 64, 48);
        QCOMPARE(dd->CreateSurface(&d, &uyvy.p), kOk);
        DrawSurface* refused = nullptr;
        // YUY2 shares its colour samples between two pixels, so width 63 is refused as a format,
        // while the zero width further down is refused as an argument.
        d = YuvDesc(kFourCCYuy2, 63, 48);
        QCOMPARE(dd->CreateSurface(&d, &refused), kUnsupportedFormat);
        d = YuvDesc(MakeFourCC('I', '4', '2', '0'), 64, 48);
        QCOMPARE(dd->CreateSurface(&d, &refused), kUnsupportedFormat);
        d = RgbDesc(64, 48, 0xFF);
        QCOMPARE(dd->CreateSurface(&d, &refused), kUnsupportedFormat);
        d = RgbDesc(0, 48);
        QCOMPARE(dd->CreateSurface(&d, &refused), kInvalidArg);
        QVERIFY(!refused);
        d = RgbDesc(64, 48);
        QCOMPARE(dd->CreateSurface(&d, &rgb.p), kOk);

        // Lock: the layout's pitch, one lock at a time.
        SurfaceDesc locked;
        QCOMPARE(yv12->Lock(nullptr, &locked, kLockWait), kOk);
        QVERIFY(locked.memory);
        // YV12 holds one luma byte per pixel, hence 64 at least; its chroma rows are half as long,
        // hence an even pitch. UYVY below takes two bytes per pixel, so 128.
        QVERIFY(locked.pitch >= 64 && locked.pitch % 2 == 0);
        QCOMPARE(locked.pixelFormat.fourCC, kFourCCYv12);
        SurfaceDesc again;
        QCOMPARE(yv12->Lock(nullptr, &again, kLockWait), kFailed);
        QCOMPARE(yv12->Unlock(nullptr), kOk);
        QCOMPARE(yv12->Unlock(nullptr), kFailed);
        QCOMPARE(uyvy->Lock(nullptr, &locked, kLockWait), kOk);
        QVERIFY(locked.pitch >= 128);
        QCOMPARE(uyvy->Unlock(nullptr), kOk);
        const Rect outside{0, 0, 65, 48};
        QCOMPARE(rgb->Lock(&outside, &locked, kLockWait), kInvalidArg);

        // A loss hits every surface of the device, not those of another device.
        Held<DirectDraw7> other;
        QCOMPARE(DirectDrawCreateEx(nullptr, &other.p), kOk);
        Held<DrawSurface> otherRgb;
        d = RgbDesc(16, 16);
        QCOMPARE(other->CreateSurface(&d, &otherRgb.p), kOk);
        // The switch is used up by the next lock, which itself answers lost; yv12 and rgb share
        // its device and are lost with it without being locked.
        LayerSwitches::LoseSurfacesAtNextLock();
        QCOMPARE(uyvy->Lock(nullptr, &locked, kLockWait), kSurfaceLost);
        QCOMPARE(yv12->IsLost(), kSurfaceLost);
        QCOMPARE(rgb->Blt(nullptr, yv12.p, nullptr, kBlitWait), kSurfaceLost);
        QCOMPARE(otherRgb->IsLost(), kOk);
        for (DrawSurface* s : {uyvy.p, yv12.p, rgb.p})
            QCOMPARE(s->Restore(), kOk);
        QCOMPARE(uyvy->Lock(nullptr, &locked, kLockWait), kOk);
        QCOMPARE(uyvy->Unlock(nullptr), kOk);

        // A changed display mode: nothing of the device can be restored.
        Held<DrawSurface> primary;
        d = PrimaryDesc();
        QCOMPARE(dd->CreateSurface(&d, &primary.p), kOk);
        QCOMPARE(primary->Lock(nullptr, &locked, kLockWait), kFailed);
        // The primary meets the wrong mode, but it holds for the whole device: rgb was restored
        // and usable until then, and afterwards it is lost and cannot be restored.
        LayerSwitches::WrongModeAtNextPrimaryRestore();
        QCOMPARE(primary->Restore(), kWrongMode);
        QCOMPARE(rgb->Restore(), kWrongMode);
        QCOMPARE(rgb->IsLost(), kSurfaceLost);

        // The journal, in order of asking.
        const std::vector<LayerSwitches::SurfaceRequest> requests = LayerSwitches::SurfaceRequests();
        // Refused requests are noted as well: yv12, uyvy, the four refused ones, rgb, otherRgb of
        // the second device and primary make 9. Index 2 is the odd-width YUY2 and index 8 the
        // primary.
        QCOMPARE(int(requests.size()), 9);
        QCOMPARE(requests[0].fourCC, kFourCCYv12);
        QCOMPARE(requests[2].result, kUnsupportedFormat);
        QCOMPARE(requests[8].caps, kSurfacePrimary);
    }

    // YUY2 into RGB, scaled up and converted; a source rectangle picks part of the frame.
    void conversion() {
        Held<DirectDraw7> dd;
        QCOMPARE(DirectDrawCreateEx(nullptr, &dd.p), kOk);
        Held<DrawSurface> yuy2, rgb;
        SurfaceDesc d = YuvDesc(kFourCCYuy2, 32, 16);
        QCOMPARE(dd->CreateSurface(&d, &yuy2.p), kOk);
        d = RgbDesc(96, 48);
        QCOMPARE(dd->CreateSurface(&d, &rgb.p), kOk);
        // Studio-range red: 81, 90, 240.
        FillYuy2(yuy2.p, 32, 16, 81, 90, 240);
        QCOMPARE(rgb->Blt(nullptr, yuy2.p, nullptr, kBlitWait), kOk);
        SurfaceDesc locked;
        QCOMPARE(rgb->Lock(nullptr, &locked, kLockWait), kOk);
        const QImage pixels(static_cast<const uchar*>(locked.memory), 96, 48, locked.pitch, QImage::Format_RGB32);
        // Two opposite corners and the middle: a scaled frame of one colour must keep it up to the
        // edges. The limit of 3 leaves room for rounding.
        for (const QPoint& p : {QPoint(0, 0), QPoint(47, 23), QPoint(95, 47)}) {
            const QColor c = pixels.pixelColor(p);
            QVERIFY2(c.red() >= 252 && c.green() <= 3 && c.blue() <= 3, qPrintable(c.name()));
        }
        QCOMPARE(rgb->Unlock(nullptr), kOk);
        const Rect outside{0, 0, 33, 16};
        QCOMPARE(rgb->Blt(nullptr, yuy2.p, &outside, kBlitWait), kInvalidArg);
        QCOMPARE(yuy2->Blt(nullptr, rgb.p, nullptr, kBlitWait), kFailed);
    }

    // Frames blitted again and again into a surface of odd width: the scaler is set up once for the pair of
    // sizes, not for every blit, and again for another pair; the colours stay.
    void conversionKeepsItsScaler() {
        Held<DirectDraw7> dd;
        QCOMPARE(DirectDrawCreateEx(nullptr, &dd.p), kOk);
        Held<DrawSurface> yuy2, rgb;
        SurfaceDesc d = YuvDesc(kFourCCYuy2, 32, 16);
        QCOMPARE(dd->CreateSurface(&d, &yuy2.p), kOk);
        d = RgbDesc(97, 61);
        QCOMPARE(dd->CreateSurface(&d, &rgb.p), kOk);
        FillYuy2(yuy2.p, 32, 16, 81, 90, 240);
        ScalerSetups setups;
        QCOMPARE(rgb->Blt(nullptr, yuy2.p, nullptr, kBlitWait), kOk);
        // Take counts from the previous call on, so each check covers just the blits since the one
        // before.
        QVERIFY(setups.Take() > 0);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(rgb->Blt(nullptr, yuy2.p, nullptr, kBlitWait), kOk);
        QCOMPARE(setups.Take(), 0);
        // The destination rectangle sets the size: 32 x 16 to 47 x 31 is a new pair, though both
        // surfaces are the same.
        const Rect part{0, 0, 47, 31};
        QCOMPARE(rgb->Blt(&part, yuy2.p, nullptr, kBlitWait), kOk);
        QVERIFY(setups.Take() > 0);
        SurfaceDesc locked;
        QCOMPARE(rgb->Lock(nullptr, &locked, kLockWait), kOk);
        const QImage pixels(static_cast<const uchar*>(locked.memory), 97, 61, locked.pitch, QImage::Format_RGB32);
        // (46, 30) is the last pixel of the partial blit. (96, 60) lies outside it and still shows
        // the last full one; with 97 columns it is also the unpaired pixel at the end of its row.
        for (const QPoint& p : {QPoint(0, 0), QPoint(46, 30), QPoint(96, 60)}) {
            const QColor c = pixels.pixelColor(p);
            QVERIFY2(c.red() >= 252 && c.green() <= 3 && c.blue() <= 3, qPrintable(c.name()));
        }
        QCOMPARE(rgb->Unlock(nullptr), kOk);
    }

    // A blit to the primary surface lands inside the clipper's window, clipped to it, and is shown over
    // the window by a child that takes no mouse input.
    void presentation() {
        Held<DirectDraw7> dd;
        QCOMPARE(DirectDrawCreateEx(nullptr, &dd.p), kOk);
        QCOMPARE(dd->SetCooperativeLevel(Hwnd(), kCooperativeNormal), kOk);
        Held<DrawSurface> primary, rgb;
        SurfaceDesc d = PrimaryDesc();
        QCOMPARE(dd->CreateSurface(&d, &primary.p), kOk);
        d = RgbDesc(100, 100);
        QCOMPARE(dd->CreateSurface(&d, &rgb.p), kOk);
        SurfaceDesc locked;
        QCOMPARE(rgb->Lock(nullptr, &locked, kLockWait), kOk);
        QImage(static_cast<uchar*>(locked.memory), 100, 100, locked.pitch, QImage::Format_RGB32)
            .fill(QColor(10, 200, 30));
        QCOMPARE(rgb->Unlock(nullptr), kOk);

        const Rect dest{160, 120, 260, 220}; // the window's client area starts at (210, 170)
        QCOMPARE(primary->Blt(&dest, rgb.p, nullptr, kBlitWait), kFailed); // no clipper yet
        DrawClipper* clipper = nullptr;
        QCOMPARE(dd->CreateClipper(0, &clipper), kOk);
        QCOMPARE(clipper->SetHWnd(0, Hwnd()), kOk);
        QCOMPARE(primary->SetClipper(clipper), kOk);
        // The test gives up its own reference; the blit below still works through the clipper set
        // on the primary.
        clipper->Release();
        // The destination overlaps the window from (210, 170) to (260, 220), so the lower right 50
        // by 50 of the source is shown, at (0, 0) of the window.
        QCOMPARE(primary->Blt(&dest, rgb.p, nullptr, kBlitWait), kOk);
        WindowPictures::Presented latest = WindowPictures::Latest(Hwnd());
        QCOMPARE(latest.count, 1);
        QCOMPARE(latest.position, QPoint(0, 0));
        QCOMPARE(latest.picture.size(), QSize(50, 50)); // the part inside the window
        QCOMPARE(latest.sourceSize, QSize(100, 100));

        // The picture is recorded during the blit, but the overlay is made by a function handed to
        // the GUI thread, which needs the event loop to run.
        Settle();
        QWidget* overlay = WindowPictures::Overlay(Hwnd());
        QVERIFY(overlay);
        QCOMPARE(overlay->parentWidget(), m_surface);
        QCOMPARE(overlay->geometry(), m_surface->rect());
        const QImage seen = m_surface->grab().toImage();
        QCOMPARE(seen.pixelColor(10, 10), QColor(10, 200, 30));
        QVERIFY(seen.pixelColor(60, 60) != QColor(10, 200, 30));
        // Mouse input goes to the window beneath the picture.
        QVERIFY(!m_surface->childAt(10, 10));

        // Scaled into a larger destination; wholly outside the window is no error and shows nothing new.
        const Rect large{210, 170, 410, 370};
        QCOMPARE(primary->Blt(&large, rgb.p, nullptr, kBlitWait), kOk);
        QCOMPARE(WindowPictures::Latest(Hwnd()).picture.size(), QSize(200, 200));
        const Rect away{900, 600, 1000, 700};
        QCOMPARE(primary->Blt(&away, rgb.p, nullptr, kBlitWait), kOk);
        // The count stays at 2: a blit that misses the window is not presented.
        QCOMPARE(WindowPictures::Latest(Hwnd()).count, 2);

        // The picture goes with the primary surface.
        primary->Release();
        // Held would otherwise release it again at the end of the test.
        primary.p = nullptr;
        QVERIFY(WindowPictures::Latest(Hwnd()).picture.isNull());
        Settle();
        // The overlay is hidden, not deleted, so the pointer still holds.
        QVERIFY(overlay->isHidden());
    }

    void lines() {
        QImage pixels(8, 8, QImage::Format_RGB32);
        pixels.fill(Qt::black);
        DeviceContext dc(&pixels);
        HPEN pen = CreatePen(kPenSolid, 1, 0x0000FF); // red in 0x00BBGGRR
        HGDIOBJ stock = SelectObject(&dc, pen);
        QVERIFY(stock);
        QVERIFY(MoveToEx(&dc, 1, 1, nullptr));
        QVERIFY(LineTo(&dc, 5, 1));
        // Starts at (5, 1), where the first line stopped, and so draws the corner that line left
        // out.
        QVERIFY(LineTo(&dc, 5, 4));
        for (int x = 1; x <= 5; ++x)
            QCOMPARE(pixels.pixelColor(x, 1), QColor(255, 0, 0));
        QCOMPARE(pixels.pixelColor(5, 3), QColor(255, 0, 0));
        QCOMPARE(pixels.pixelColor(5, 4), QColor(0, 0, 0)); // the last point is not drawn
        QCOMPARE(pixels.pixelColor(0, 1), QColor(0, 0, 0));
        // The pen goes out of the context before it is deleted, as GDI demands; the stock object
        // put back in is not the caller's to delete.
        QCOMPARE(SelectObject(&dc, stock), pen);
        QVERIFY(DeleteObject(pen));
        QVERIFY(!DeleteObject(stock));
        QVERIFY(!CreatePen(3, 1, 0));
    }
};

QTEST_MAIN(DDrawLayerTest)
#include "DDrawLayerTest.moc"
