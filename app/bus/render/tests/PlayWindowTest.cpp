// The play-window registry: windows made, played, paused and removed on the GUI thread, frames drawn
// at once on the delivering thread, the paused picture redrawn once a second, the zoom rectangle and the
// renderer choice.
#include "CWndInfo.h"
#include "LayerSwitches.h"
#include "NewPlayer.h"
#include "RecordingRenderer.h"
#include "WindowBinding.h"

#include <QAbstractEventDispatcher>
#include <QTimerEvent>
#include <QWidget>
#include <QtTest>

#include <thread>
#include <vector>

namespace {

// A planar frame of width x height whose luma is value.
std::vector<uint8_t> Frame(int width, int height, uint8_t value) {
    // The chroma planes add half the luma size: 352 x 288 gives 101376 luma bytes and 152064 in
    // all. Whatever follows the luma stays at 128, so the picture is a plain grey.
    std::vector<uint8_t> f(size_t(width * height * 3 / 2), 128);
    std::fill(f.begin(), f.begin() + width * height, value);
    return f;
}

// A window bound by hand, played at once on the GUI thread; removed at the end.
class Window {
public:
    // The new binding's first reference belongs to this object and is given back in the
    // destructor. With play false the window is added but left unplayed.
    explicit Window(void* key, bool play = true) : m_binding(new WindowBinding(key)) {
        NewPlayer::GetInstance()->AddWindow(m_binding);
        if (play)
            NewPlayer::GetInstance()->PlayWnd(m_binding);
    }
    // The binding is released last, because the calls before it still use it and its m_window.
    ~Window() {
        NewPlayer::GetInstance()->StopWindow(m_binding);
        NewPlayer::GetInstance()->RemoveWindow(m_binding);
        RecordingRenderer::Forget(m_binding->m_window);
        m_binding->Release();
    }
    WindowBinding* Binding() const { return m_binding; }
    CWndInfo::Snapshot State() const {
        CWndInfo::Snapshot s;
        // The result of Inspect is not checked here, so a state it did not fill in reads as -1.
        s.state = -1;
        NewPlayer::GetInstance()->Inspect(m_binding, &s);
        return s;
    }
    void Input(const std::vector<uint8_t>& frame) const {
        NewPlayer::GetInstance()->InputFrame(m_binding, frame.data(), int(frame.size()));
    }
    RendererRecord Drawn() const { return RecordingRenderer::Of(m_binding->m_window); }
    CWndInfo* Info() const { return NewPlayer::GetInstance()->WindowOf(m_binding); }

private:
    WindowBinding* m_binding;
};

// Makes a stand-alone pointer value from a number, 0x10010 for 1 and 0x10020 for 2. No object
// lives there, so a key serves as an identity only and must not be dereferenced.
void* Key(int n) {
    return reinterpret_cast<void*>(uintptr_t(0x10000 + 16 * n));
}

} // namespace

// Runs the registry's calls against a recording renderer that counts draws and keeps what was
// drawn last. The registry, the recorder and the first renderer kind are shared by the tests, so
// init() resets the recorder before each one, cleanup() checks that no window is left, and a test
// that changes the renderer kind puts it back.
class PlayWindowTest : public QObject {
    Q_OBJECT

    int m_nextKey = 0;
    // Counts up first, so the first key is Key(1) and no two windows of a run share a key.
    void* NextKey() { return Key(++m_nextKey); }

private slots:
    // As the main window does: the registry is made on the GUI thread.
    void initTestCase() { QCOMPARE(NewPlayer::GetInstance()->thread(), QThread::currentThread()); }
    // Installing again for each test matters after surfaceLayerFailureChoosesQImageRender(), which
    // takes the recorder out. The target of 704 x 576 is twice the 352 x 288 frame, which the zoom
    // rows count on.
    void init() {
        RecordingRenderer::Install();
        RecordingRenderer::SetInitResult(0, 0);
        RecordingRenderer::SetTargetSize(704, 576);
    }
    // Runs after the test's locals are gone, so each Window has already removed itself.
    void cleanup() { QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 0); }

    void handOversFromOtherThreadsWaitForTheGuiThread() {
        auto* binding = new WindowBinding(NextKey());
        const std::vector<uint8_t> frame = Frame(352, 288, 90);
        std::thread module([&] {
            NewPlayer::GetInstance()->AddWindow(binding);
            NewPlayer::GetInstance()->PlayWnd(binding);
            // Before the queued slots have made the window: dropped.
            NewPlayer::GetInstance()->InputFrame(binding, frame.data(), int(frame.size()));
            QCOMPARE(NewPlayer::GetInstance()->StopWindow(binding), -1);
        });
        // The GUI thread waits here without running its event loop, so the hand-overs are
        // certainly still queued when the checks below run.
        module.join();
        CWndInfo::Snapshot s;
        QVERIFY(!NewPlayer::GetInstance()->Inspect(binding, &s));
        // One reference is the test's own, and AddWindow and PlayWnd queued one each. The dropped
        // frame and the failed stop left none behind.
        QCOMPARE(binding->RefCount(), 3); // the two hand-overs hold it
        QCOMPARE(RecordingRenderer::Of(binding->m_window).draws, 0);

        // Delivers the queued calls in the order they were posted, the window being made before it
        // is played. Both references come back, taking the count from 3 to 1.
        QCoreApplication::processEvents();
        QVERIFY(NewPlayer::GetInstance()->Inspect(binding, &s));
        QCOMPARE(s.state, int(CWndInfo::kPlaying));
        QCOMPARE(binding->RefCount(), 1);
        NewPlayer::GetInstance()->InputFrame(binding, frame.data(), int(frame.size()));
        QCOMPARE(RecordingRenderer::Of(binding->m_window).draws, 1);

        std::thread closer([&] {
            // Stopping takes effect at once on the calling thread, as its result of 0 shows, while
            // the removal is queued for the GUI thread.
            QCOMPARE(NewPlayer::GetInstance()->StopWindow(binding), 0);
            NewPlayer::GetInstance()->RemoveWindow(binding);
        });
        closer.join();
        // The test's own reference and that of the queued removal.
        QCOMPARE(binding->RefCount(), 2);
        QCoreApplication::processEvents();
        QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
        QCOMPARE(binding->RefCount(), 1);
        RecordingRenderer::Forget(binding->m_window);
        binding->Release();
    }

    // Hand-overs still queued when the client ends are dropped unrun; each gives its reference back, so
    // the binding of a pane opened just before exit is not left behind.
    void handOversDroppedUnrunGiveTheirReferencesBack() {
        auto* binding = new WindowBinding(NextKey());
        std::thread module([&] {
            NewPlayer::GetInstance()->AddWindow(binding);
            NewPlayer::GetInstance()->PlayWnd(binding);
            NewPlayer::GetInstance()->PauseWnd(binding, true);
            NewPlayer::GetInstance()->RemoveWindow(binding);
        });
        module.join();
        // The test's own reference plus one for each of the four queued calls.
        QCOMPARE(binding->RefCount(), 5);
        // Queued slot calls are MetaCall events; removing them destroys them undelivered. The
        // count must fall from 5 to 1 although no slot ran, and no window is made.
        QCoreApplication::removePostedEvents(NewPlayer::GetInstance(), QEvent::MetaCall);
        QCOMPARE(binding->RefCount(), 1);
        QCOMPARE(NewPlayer::GetInstance()->WindowCount(), 0);
        binding->Release();
    }

    void pauseTogglesAndRedrawsOnceASecond() {
        Window w(NextKey());
        w.Input(Frame(352, 288, 77));
        QCOMPARE(w.Drawn().draws, 1);
        // Asks the dispatcher afresh at each call for the timers registered to this window's
        // CWndInfo.
        const auto timers = [&] { return QAbstractEventDispatcher::instance()->registeredTimers(w.Info()); };
        QVERIFY(timers().isEmpty());

        // Each call with a set flag flips the state, so three calls from playing give paused,
        // playing, paused. The timer exists only in the paused steps.
        const int expected[] = {CWndInfo::kPaused, CWndInfo::kPlaying, CWndInfo::kPaused};
        for (int state : expected) {
            NewPlayer::GetInstance()->PauseWnd(w.Binding(), true);
            QCOMPARE(w.State().state, state);
            QCOMPARE(timers().size(), state == CWndInfo::kPaused ? 1 : 0);
        }
        // A clear flag changes nothing.
        NewPlayer::GetInstance()->PauseWnd(w.Binding(), false);
        QCOMPARE(w.State().state, int(CWndInfo::kPaused));

        // The timer's tick redraws the last frame.
        QCOMPARE(timers().first().interval, 1000);
        const int timerId = w.State().timerId;
        QCOMPARE(timers().first().timerId, timerId);
        // A hand-made event delivered directly spares the test a wait of a second. No new frame
        // came in, so the luma of 77 must be that of the kept one.
        QTimerEvent tick(timerId);
        QCoreApplication::sendEvent(w.Info(), &tick);
        QCOMPARE(w.Drawn().draws, 2);
        QCOMPARE(w.Drawn().luma, 77);

        // Starting play again ends the redraw too.
        NewPlayer::GetInstance()->PlayWnd(w.Binding());
        QCOMPARE(w.State().state, int(CWndInfo::kPlaying));
        QVERIFY(timers().isEmpty());
        NewPlayer::GetInstance()->PauseWnd(w.Binding(), true);
        QCOMPARE(timers().size(), 1);
        // Built while the timer still runs, because stopping ends it. It plays the part of a tick
        // that arrives after the stop.
        QTimerEvent lateTick(w.State().timerId);

        // Stopping ends the redraw; a late tick draws nothing.
        QCOMPARE(NewPlayer::GetInstance()->StopWindow(w.Binding()), 0);
        QCOMPARE(w.State().state, int(CWndInfo::kStopped));
        QVERIFY(timers().isEmpty());
        QCoreApplication::sendEvent(w.Info(), &lateTick);
        // Still the two draws from before: neither playing again, pausing, nor the late tick added
        // one.
        QCOMPARE(w.Drawn().draws, 2);
        // A stopped window stays stopped.
        NewPlayer::GetInstance()->PauseWnd(w.Binding(), true);
        QCOMPARE(w.State().state, int(CWndInfo::kStopped));
    }

    void sizeChangeWhilePausedWaitsForPlay() {
        Window w(NextKey());
        w.Input(Frame(352, 288, 50));
        NewPlayer::GetInstance()->PauseWnd(w.Binding(), true);
        NewPlayer::GetInstance()->SetFrameSize(w.Binding(), 176, 144);
        // The request made while paused leaves the old size in force, with a frame length of
        // 152064 bytes.
        QCOMPARE(w.State().width, 352);
        QCOMPARE(w.State().frameLength, 352 * 288 * 3 / 2);
        // A step after the size change: the smaller frame is kept but not drawn at the old size.
        w.Input(Frame(176, 144, 60));
        // The 176 x 144 frame has 38016 bytes, far short of the 152064 still expected, so the
        // count stays at the first frame's draw.
        QCOMPARE(w.Drawn().draws, 1);
        NewPlayer::GetInstance()->PauseWnd(w.Binding(), true); // plays again
        // Asked for again now that the window plays, and this time the size changes, so the next
        // small frame is drawn.
        NewPlayer::GetInstance()->SetFrameSize(w.Binding(), 176, 144);
        QCOMPARE(w.State().width, 176);
        QCOMPARE(w.State().height, 144);
        w.Input(Frame(176, 144, 61));
        QCOMPARE(w.Drawn().draws, 2);
        QCOMPARE(w.Drawn().width, 176);
        QCOMPARE(w.Drawn().luma, 61);
    }

    // A negative count is refused with -1. An accepted one leaves the frame length as it was,
    // since that depends on the picture size alone.
    void bufferCount() {
        Window w(NextKey());
        QCOMPARE(w.Info()->SetBufferCount(-1), -1);
        QCOMPARE(w.Info()->SetBufferCount(3), 0);
        QCOMPARE(w.State().frameLength, 352 * 288 * 3 / 2);
    }

    void zoomRegion_data() {
        QTest::addColumn<QPoint>("first");
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QRect>("expected"); // left, top, right, bottom as x, y, width, height
        QTest::addColumn<bool>("drawnZoomed");
        // Frame 352 x 288 in a window of 704 x 576: halves.
        QTest::newRow("scaled") << QPoint(100, 60) << QPoint(500, 400) << true << QSize(704, 576)
                                << QRect(50, 30, 250, 200) << true;
        // The negative corner becomes (0, 0), which lies left of and above (50, 30). Such a
        // rectangle has no area, so the whole frame is drawn.
        QTest::newRow("second corner clamped")
            << QPoint(100, 60) << QPoint(-40, -7) << true << QSize(704, 576) << QRect(50, 30, 0, 0) << false;
        // Here x scales to 352 * 352 / 704 = 176 while y is clamped to 0, leaving a rectangle
        // without height.
        QTest::newRow("y clamped only") << QPoint(0, 0) << QPoint(352, -1) << true << QSize(704, 576)
                                        << QRect(0, 0, 176, 0) << false;
        // A width of 0 gives no scale to work with, so the earlier rectangle stays and still zooms
        // the frame.
        QTest::newRow("window of no size keeps the rectangle")
            << QPoint(10, 10) << QPoint(20, 20) << true << QSize(0, 576) << QRect(50, 30, 250, 200) << true;
        // With enable false the corners do not count, although they would make a valid rectangle.
        QTest::newRow("cleared") << QPoint(10, 10) << QPoint(20, 20) << false << QSize(704, 576) << QRect(0, 0, 0, 0)
                                 << false;
    }
    void zoomRegion() {
        QFETCH(QPoint, first);
        QFETCH(QPoint, second);
        QFETCH(bool, enable);
        QFETCH(QSize, target);
        QFETCH(QRect, expected);
        QFETCH(bool, drawnZoomed);
        Window w(NextKey());
        // Every row starts from the first row's rectangle.
        NewPlayer::GetInstance()->SetZoomRegion(w.Binding(), QPoint(100, 60), QPoint(500, 400), true);
        // Changed only after the first rectangle is set, since that one needs the full 704 x 576
        // target to come out as (50, 30, 250, 200).
        RecordingRenderer::SetTargetSize(target.width(), target.height());
        NewPlayer::GetInstance()->SetZoomRegion(w.Binding(), first, second, enable);
        const VideoRect z = w.State().zoom;
        QCOMPARE(QRect(z.left, z.top, z.right, z.bottom), expected);
        w.Input(Frame(352, 288, 1));
        QCOMPARE(w.Drawn().zoomed, drawnZoomed);
        // The expected QRect carries the right edge in its width, 250 in the first row.
        if (drawnZoomed)
            QCOMPARE(w.Drawn().zoom.right, expected.width());
    }

    void drawRectShownOnlyWhenTheCornersDiffer() {
        Window w(NextKey());
        NewPlayer::GetInstance()->SetDrawRect(w.Binding(), QPoint(5, 5), QPoint(40, 30));
        QCOMPARE(w.Drawn().shown, 1);
        NewPlayer::GetInstance()->SetDrawRect(w.Binding(), QPoint(5, 5), QPoint(5, 5));
        QCOMPARE(w.Drawn().shown, 0);
        // A stopped window takes no rectangle.
        NewPlayer::GetInstance()->StopWindow(w.Binding());
        // The flag is already 0 here, so a rectangle wrongly taken would show as 1.
        NewPlayer::GetInstance()->SetDrawRect(w.Binding(), QPoint(5, 5), QPoint(40, 30));
        QCOMPARE(w.Drawn().shown, 0);
    }

    // By default a window draws with QImageRender at once; DirectDraw is tried only when chosen.
    void firstRendererIsQImageUnlessDirectDrawIsChosen() {
        QCOMPARE(CWndInfo::FirstRenderKind(), int(CWndInfo::kQImage));
        {
            Window w(NextKey());
            QCOMPARE(w.State().renderKind, int(CWndInfo::kQImage));
            QCOMPARE(w.Drawn().kind, int(CWndInfo::kQImage));
            QCOMPARE(w.Drawn().renderers, 1);
        }
        // The setting is static and outlives the test. The call returns the earlier kind, which is
        // put back at the end so that later tests start from the default.
        const int before = CWndInfo::SetFirstRenderKind(CWndInfo::kDirectDraw);
        QCOMPARE(before, int(CWndInfo::kQImage));
        {
            Window w(NextKey());
            QCOMPARE(w.State().renderKind, int(CWndInfo::kDirectDraw));
            QCOMPARE(w.Drawn().kind, int(CWndInfo::kDirectDraw));
        }
        CWndInfo::SetFirstRenderKind(before);
    }

    void failedDirectDrawGivesQImageForTheWindowsLife() {
        const int first = CWndInfo::SetFirstRenderKind(CWndInfo::kDirectDraw);
        // The second value is DirectDraw's result, so only that renderer fails.
        RecordingRenderer::SetInitResult(0, -5);
        Window w(NextKey());
        QCOMPARE(w.State().renderKind, int(CWndInfo::kQImage));
        QCOMPARE(w.Drawn().kind, int(CWndInfo::kQImage));
        QCOMPARE(w.Drawn().renderers, 2); // DirectDraw tried first
        // DirectDraw would succeed from here on. The kind staying QImage and the count staying at
        // 2 show that stopping and playing again neither retries it nor makes another renderer.
        RecordingRenderer::SetInitResult(0, 0);
        NewPlayer::GetInstance()->StopWindow(w.Binding());
        NewPlayer::GetInstance()->PlayWnd(w.Binding());
        QCOMPARE(w.State().state, int(CWndInfo::kPlaying));
        QCOMPARE(w.State().renderKind, int(CWndInfo::kQImage));
        QCOMPARE(w.Drawn().renderers, 2);
        CWndInfo::SetFirstRenderKind(first);
    }

    // The real renderers: the surface layer's switch makes DirectDraw fail for one window only.
    void surfaceLayerFailureChoosesQImageRender() {
        RecordingRenderer::Uninstall();
        QWidget top;
        top.resize(400, 200);
        auto* left = new QWidget(&top);
        auto* right = new QWidget(&top);
        left->setGeometry(0, 0, 200, 200);
        right->setGeometry(200, 0, 200, 200);
        top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&top));

        const int first = CWndInfo::SetFirstRenderKind(CWndInfo::kDirectDraw);
        ddlayer::LayerSwitches::SetFailure(ddlayer::SetupFailure::CreateObject);
        // The constructor plays the window and so sets up its renderer while the switch is on.
        // Clearing the switch before the next window confines the failure to this one. Both are
        // declared after top, so they are removed before their panes are destroyed.
        Window failed(left);
        ddlayer::LayerSwitches::SetFailure(ddlayer::SetupFailure::None);
        Window working(right);
        QCOMPARE(failed.State().renderKind, int(CWndInfo::kQImage));
        QCOMPARE(working.State().renderKind, int(CWndInfo::kDirectDraw));
        // The first child object of a CWndInfo is taken to be its renderer, and its class name
        // tells which one was made.
        QVERIFY(failed.Info()->findChild<QObject*>() && failed.Info()->findChild<QObject*>()->inherits("QImageRender"));
        QVERIFY(working.Info()->findChild<QObject*>()->inherits("DDrawRander"));
        // Frames draw through both.
        failed.Input(Frame(352, 288, 120));
        working.Input(Frame(352, 288, 120));
        NewPlayer::GetInstance()->StopWindow(failed.Binding());
        // The failure switch is off by now, so the window keeps QImage by its earlier choice and
        // not through a second failure.
        NewPlayer::GetInstance()->PlayWnd(failed.Binding());
        QCOMPARE(failed.State().renderKind, int(CWndInfo::kQImage));
        ddlayer::LayerSwitches::Reset();
        CWndInfo::SetFirstRenderKind(first);
    }
};

// Supplies main() with a QApplication. The moc output is included below because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_MAIN(PlayWindowTest)
#include "PlayWindowTest.moc"
