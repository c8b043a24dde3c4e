// The playback page's stand-in: it installs itself in the facade, hands the facade the answers to 403
// and 404 and the progress events, turns the facade's reports into its signals, and shows the active
// pane's day timeline in the playback grid's time bar.
#include "CPlayBackDlg.h"

#include "CInitLanguage.h"
#include "CPlayBackMdl.h"
#include "CPlaybackHandle.h"
#include "CVideoPane.h"
#include "MainWindowHost.h"
#include "PlaybackStore.h"
#include "RuntimeState.h"

#include <QFrame>
#include <QSignalSpy>
#include <QtTest>

class PlayBackDlgTest : public QObject {
    Q_OBJECT

    PlaybackStore m_store;
    QList<CommandMessage> m_posted;

    // The main window as the facade sees it: posts are kept here.
    class KeepingHost : public MainWindowHost {
    public:
        explicit KeepingHost(QList<CommandMessage>* posted) : m_posted(posted) {}
        int Post(CommandMessage* m) override {
            RuntimeState::GetInstance()->RegisterRequest(m);
            m_posted->append(*m);
            return 0;
        }

    private:
        QList<CommandMessage>* m_posted;
    } m_host{&m_posted};

    std::unique_ptr<CPlaybackHandle> Facade() { return std::make_unique<CPlaybackHandle>(nullptr, nullptr, &m_store); }
    static CommandMessage Answer(const CommandMessage& request, int result) {
        CommandMessage answer = request;
        answer.kind = 1;
        answer.result = result;
        return answer;
    }

private slots:
    void initTestCase() { MainWindowHost::Install(&m_host); }
    void cleanupTestCase() { MainWindowHost::Install(nullptr); }
    void init() {
        m_posted.clear();
        m_store.Clear();
    }

    void installsItselfInTheFacade() {
        auto facade = Facade();
        auto first = std::make_unique<CPlayBackDlg>(nullptr, facade.get());
        QCOMPARE(facade->Page(), static_cast<IPlaybackPage*>(first.get()));
        CPlayBackDlg second(nullptr, facade.get());
        QCOMPARE(facade->Page(), static_cast<IPlaybackPage*>(&second));
        first.reset(); // no longer the facade's page: leaves the second in place
        QCOMPARE(facade->Page(), static_cast<IPlaybackPage*>(&second));
    }

    void answersAndEventsReachTheFacade() {
        auto facade = Facade();
        CPlayBackDlg page(nullptr, facade.get());
        QSignalSpy states(&page, &CPlayBackDlg::sig_FlushDownLoadStatus);
        QSignalSpy resets(&page, &CPlayBackDlg::sig_ResetWndBtnStatus);

        Series_Play_Info_t record;
        record.vecFiles.resize(1);
        QVERIFY(facade->DownloadFile(record, QStringLiteral("/nonexistent/folder/file.h264")));
        QCOMPARE(m_posted.size(), 1);
        QCOMPARE(page.OnResponse(m_posted[0], Answer(m_posted[0], -1)), 0);
        QCOMPARE(states.size(), 1);
        QCOMPARE(states[0][0].toInt(), int(record.nPlayId));
        QCOMPARE(states[0][1].toInt(), 0);
        QCOMPARE(states[0][2].toString(), CInitLanguage::GetInstance()->GetText(QStringLiteral("Playback.Waiting")));

        // A stop answer of a file playback resets the buttons of its pane and its linked pane.
        CommandMessage stop;
        stop.code = CPlayBackMdl::kCodeStop;
        stop.param1 = 5;
        stop.param8 = 3;
        stop.param4 = -1;
        QCOMPARE(page.OnResponse(stop, Answer(stop, 0)), 0);
        QCOMPARE(resets.size(), 2);
        QCOMPARE(resets[0][0].toInt(), 3);
        QCOMPARE(resets[1][0].toInt(), -1);

        // Other answers are the page's own: the facade does nothing with them.
        for (int code : {402, 405, 406, 408}) {
            CommandMessage other = stop;
            other.code = code;
            page.OnResponse(other, Answer(other, -1));
        }
        QCOMPARE(states.size(), 1);
        QCOMPARE(resets.size(), 2);
        QSignalSpy progress(&page, &CPlayBackDlg::sig_PlaybackProgress);
        CommandMessage event;
        event.code = 7;
        event.kind = 2;
        event.param1 = 3;
        event.deviceId = 12;
        event.param7 = 10000;
        QCOMPARE(page.OnEvent(event), 0);
        event.code = 6; // not the page's
        QCOMPARE(page.OnEvent(event), 0);
        QCOMPARE(progress.size(), 1);
        QCOMPARE(progress[0][0].toInt(), 12);
        QCOMPARE(progress[0][1].toInt(), 3);
        QCOMPARE(progress[0][2].toInt(), 10000);
    }

    // The facade's active pane reaches the time bar with that pane's day.
    void activePaneShowsItsDayInTheTimeBar() {
        auto facade = Facade();
        CPlayBackDlg page(nullptr, facade.get());
        CVideoPane grid(nullptr, WND_TYPE_PLAYBACK, 9);
        grid.resize(720, 470);
        grid.show();
        page.SetGrid(&grid);
        std::vector<uint32_t> day(CPlayWndInfo::kTimelineEntries, qRgb(128, 128, 128));
        std::fill(day.begin(), day.end(), 0xFFFF0000u);
        {
            RuntimeState* state = RuntimeState::GetInstance();
            auto lock = state->LockPlayWnds();
            state->GetPlaybackWndInfo(4)->SaveLastFrame(day.data());
        }
        auto* dayScale = grid.findChild<QWidget*>(QStringLiteral("m_dayWidget"));
        QVERIFY(dayScale);
        auto* strip = dayScale->findChild<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(strip);
        const auto middle = [strip] {
            strip->repaint();
            return QColor(strip->grab().toImage().pixel(strip->width() / 2, strip->height() / 2));
        };
        QVERIFY(middle() != QColor(Qt::red));
        emit facade->sig_activeWnd(4);
        QCOMPARE(middle(), QColor(Qt::red));
        // A pane without a day leaves the bar as it is.
        emit facade->sig_activeWnd(5);
        QCOMPARE(middle(), QColor(Qt::red));
    }
};

QTEST_MAIN(PlayBackDlgTest)
#include "PlayBackDlgTest.moc"
