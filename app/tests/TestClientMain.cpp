// The client as the whole-program tests run it: the program's own entry, plus switches that the
// shipped client does not have. Each is inert unless its environment variable is set:
//  VELMO_START_LOG        file to which this process appends "<pid> <event>" lines: "start <args>",
//                         "guard" once it holds the single-instance guard, "window <class>" for each
//                         dialog or main window shown, "threads <names>" with the threads other than
//                         the main one that still run when the program's entry returns after a main
//                         window (comma-separated, "-" when none), and "exit <code>"
//  VELMO_TEST_EXIT_CODES  comma-separated exit codes; each main window that opens takes the first
//                         one, quits the event loop with it and leaves the rest to a restarted copy.
//                         A process that quits with 773 keeps running (and holding the guard) after
//                         it has launched its restarted copy, until that copy shows its main window,
//                         as a slow end would.
//  VELMO_TIPS_ANSWER      prompts answer with this result without showing
//  VELMO_TEST_MINIMIZE    the main window is minimised as soon as it is shown; the start log then
//                         holds "state CMainWidget <minimized|normal|...>" for each change of its state
//  VELMO_WINDOW_REPORT    folder into which each dialog and main window is reported once it is on the
//                         screen: <class>.txt holds "title\t<window title>", "window\t<x> <y> <w> <h>"
//                         (screen coordinates) and, per widget with a text or an object name,
//                         "<object>\t<text>\t<x> <y> <w> <h>\t<whole|clipped|hidden>" (window
//                         coordinates); <class>.png is a capture of the screen under the window and
//                         <class>-screen.png one of the whole screen. A dialog is then closed; a main
//                         window takes its scripted exit code only after its report.
//  VELMO_WINDOW_WATCH     folder watched for a file "ask" holding a name: the client then writes
//                         <name>.txt with one line per widget of each shown top-level window,
//                         "<class>\t<object>\t<text>\t<x> <y> <w> <h>\t<whole|clipped|hidden>"
//                         (screen coordinates; a window's own line first, with its window title as
//                         text and "window" in place of the state; a combo box gives its current
//                         text, a tool-box entry its title), and <name>.png, a capture of the whole screen, and removes
//                         "ask". After a tree view's line come its shown rows, "TreeItem\t<view object>\t<texts of
//                         the row and its parents, joined by '/'>\t..."; after a menu's window line its entries,
//                         "QAction\t<object>\t<text>\t...". Nothing is closed or answered: the test drives the
//                         client with the X pointer.
//                         An "ask" whose name starts with "devices" is answered with <name>.txt alone,
//                         one line per device of the store, "<id> <status> <row> <note>": the store's
//                         status (2: online), what the device's row of the live tree shows ("online"
//                         or "offline" by its icon, "other", or "none" without a row) and whether the
//                         row has a note (1: a tooltip, such as why its login failed).
//  VELMO_FRAME_COUNTS     file rewritten once a second with one line per shown video surface,
//                         "<x> <y> <w> <h>\t<frames shown>" (screen coordinates; the surface's own
//                         count of the frame pictures it painted), for the whole-client benchmark
//  VELMO_LOOP_PROBE       file to which the GUI thread's event loop appends the time of the steady
//                         clock (milliseconds, as QElapsedTimer::msecsSinceReference reads it) at each
//                         turn of a 50 ms timer: the gaps tell how long the window did not answer
#include "CMyApplication.h"
#include "CToolBoxItem.h"
#include "DataCenter.h"
#include "QtSingleApplication.h"
#include "RuntimeState.h"
#include "Startup.h"
#include "TipsDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidgetItem>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

bool g_mainWindowShown = false;    // the threads left at the end are logged after a main window only
bool g_lingerAfterRestart = false; // a scripted 773: wait for the restarted copy's main window

void Log(const QByteArray& event) {
    const QByteArray path = qgetenv("VELMO_START_LOG");
    if (path.isEmpty())
        return;
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append))
        file.write(QByteArray::number(::getpid()) + ' ' + event + '\n');
}

// Takes the next scripted exit code; false when none is scripted. The rest stays in the
// environment, which a restarted copy inherits.
bool TakeExitCode(int* code) {
    QList<QByteArray> codes = qgetenv("VELMO_TEST_EXIT_CODES").split(',');
    codes.removeAll(QByteArray());
    if (codes.isEmpty())
        return false;
    bool ok = false;
    *code = codes.takeFirst().trimmed().toInt(&ok);
    if (codes.isEmpty())
        qunsetenv("VELMO_TEST_EXIT_CODES");
    else
        qputenv("VELMO_TEST_EXIT_CODES", codes.join(','));
    return ok;
}

// Waits (at most 30 s) until another process of the start log has shown its main window.
void WaitForRestartedWindow() {
    QFile file(QString::fromLocal8Bit(qgetenv("VELMO_START_LOG")));
    const QByteArray own = QByteArray::number(::getpid()) + ' ';
    for (int i = 0; i < 1500; ++i) {
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.startsWith(own) && line.endsWith(" window CMainWidget"))
                    return;
            }
            file.close();
        }
        QThread::msleep(20);
    }
}

QString VisibleText(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text();
    return QString();
}

QString ClassName(const QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className());
}

// How much of a part of a window is shown: "whole", "clipped" or "hidden".
const char* ShownState(const QWidget* part, const QWidget* window) {
    if (!part->isVisibleTo(window))
        return "hidden";
    return part->visibleRegion() == QRegion(part->rect()) ? "whole" : "clipped";
}

// Writes <class>.txt and <class>.png of a window that is on the screen.
void Report(QWidget* dialog, const QString& folder) {
    const QString name = ClassName(dialog);
    QFile file(QDir(folder).filePath(name + QStringLiteral(".txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    const QRect frame = dialog->geometry();
    out << "title\t" << dialog->windowTitle() << '\n';
    out << "window\t" << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height() << '\n';
    for (QWidget* part : dialog->findChildren<QWidget*>()) {
        const QString text = VisibleText(part);
        const bool named = !part->objectName().isEmpty() && !part->objectName().startsWith(QLatin1String("qt_"));
        if (text.isEmpty() && !named)
            continue;
        const QPoint at = part->mapTo(dialog, QPoint(0, 0));
        const char* state = ShownState(part, dialog);
        out << part->objectName() << '\t' << text << '\t' << at.x() << ' ' << at.y() << ' ' << part->width() << ' '
            << part->height() << '\t' << state << '\n';
    }
    QScreen* screen = dialog->screen();
    screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(QDir(folder).filePath(name + QStringLiteral(".png")));
    screen->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral("-screen.png")));
}

// What a watch report gives as a widget's text.
QString WatchedText(const QWidget* widget) {
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->currentText();
    if (auto* entry = qobject_cast<const CToolBoxItem*>(widget))
        return entry->Title();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return spin->text();
    return VisibleText(widget);
}

// One watch line of something drawn inside a widget, at area (widget coordinates).
void WatchInside(QTextStream& out, const char* kind, const QWidget* widget, const QString& name, const QString& text,
                 const QRect& area) {
    const QRect shown = area.intersected(widget->rect());
    if (shown.isEmpty())
        return;
    const QPoint at = widget->mapToGlobal(area.topLeft());
    out << kind << '\t' << name << '\t' << QString(text).replace(QLatin1Char('\n'), ' ') << '\t' << at.x() << ' '
        << at.y() << ' ' << area.width() << ' ' << area.height() << '\t' << (shown == area ? "whole" : "clipped")
        << '\n';
}

// The shown rows of a tree view under parent, each with the texts of its parents.
void WatchTreeRows(QTextStream& out, const QTreeView* view, const QModelIndex& parent, const QString& path) {
    const QAbstractItemModel* model = view->model();
    if (!model)
        return;
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QString text =
            path.isEmpty() ? index.data().toString() : path + QLatin1Char('/') + index.data().toString();
        WatchInside(out, "TreeItem", view->viewport(), view->objectName(), text, view->visualRect(index));
        if (view->isExpanded(index))
            WatchTreeRows(out, view, index, text);
    }
}

void WatchMenuEntries(QTextStream& out, const QMenu* menu) {
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && !action->isSeparator())
            WatchInside(out, "QAction", menu, action->objectName(), action->text(), menu->actionGeometry(action));
    }
}

// The watch report of every shown top-level window and a capture of the screen, named name.
void WriteWatchReport(const QString& folder, const QString& name) {
    QFile file(QDir(folder).filePath(name + QStringLiteral(".txt.part")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QTextStream out(&file);
    out.setCodec("UTF-8");
    auto line = [&out](const QWidget* w, const QString& text, const char* state) {
        const QRect area(w->mapToGlobal(QPoint(0, 0)), w->size());
        out << ClassName(w) << '\t' << w->objectName() << '\t' << QString(text).replace(QLatin1Char('\n'), ' ') << '\t'
            << area.x() << ' ' << area.y() << ' ' << area.width() << ' ' << area.height() << '\t' << state << '\n';
    };
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() == Qt::ToolTip)
            continue;
        line(window, window->windowTitle(), "window");
        if (auto* menu = qobject_cast<QMenu*>(window))
            WatchMenuEntries(out, menu);
        for (QWidget* part : window->findChildren<QWidget*>()) {
            line(part, WatchedText(part), ShownState(part, window));
            if (auto* view = qobject_cast<QTreeView*>(part); view && view->isVisible())
                WatchTreeRows(out, view, QModelIndex(), QString());
        }
    }
    out.flush();
    file.close();
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(QDir(folder).filePath(name + QStringLiteral(".png")));
    // The text appears whole, after the capture: the test waits for it.
    QFile::remove(QDir(folder).filePath(name + QStringLiteral(".txt")));
    file.rename(QDir(folder).filePath(name + QStringLiteral(".txt")));
}

// What a device's row shows by its icon.
const char* RowState(const QTreeWidgetItem* item, int kind) {
    if (!item)
        return "none";
    const qint64 shown = item->icon(0).cacheKey();
    for (int state : {0, 1}) {
        const QIcon* icon = RuntimeState::GetInstance()->GetTreeIcon(kind, state);
        if (icon && icon->cacheKey() == shown)
            return state == 0 ? "online" : "offline";
    }
    return "other";
}

// The device report of a watch ask (see the switches above), named name.
void WriteDeviceReport(const QString& folder, const QString& name) {
    QByteArray lines;
    DataCenter* store = DataCenter::GetInstance();
    for (const int id : store->GetDeviceIds()) {
        DEVICE_INFO* device = store->GetDevice(id);
        if (!device)
            continue;
        const auto* item = static_cast<const QTreeWidgetItem*>(device->TreeItem);
        const int kind = device->DevType == 2 || device->DevType == 3 ? 3 : 1;
        DataCenter::ReleaseDevice(device);
        lines += QByteArray::number(id) + ' ' + QByteArray::number(store->GetDeviceStatus(id)) + ' ' +
                 RowState(item, kind) + ' ' + (item && !item->toolTip(0).isEmpty() ? '1' : '0') + '\n';
    }
    QFile file(QDir(folder).filePath(name + QStringLiteral(".txt.part")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(lines) != lines.size())
        return;
    file.close();
    QFile::remove(QDir(folder).filePath(name + QStringLiteral(".txt")));
    file.rename(QDir(folder).filePath(name + QStringLiteral(".txt")));
}

// Answers the test's "ask" files of VELMO_WINDOW_WATCH.
class WatchProbe : public QObject {
public:
    WatchProbe(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder) {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            QFile ask(QDir(m_folder).filePath(QStringLiteral("ask")));
            if (!ask.open(QIODevice::ReadOnly))
                return;
            const QString name = QString::fromUtf8(ask.readAll()).trimmed();
            ask.close();
            ask.remove();
            if (name.isEmpty() || name.contains(QLatin1Char('/')))
                return;
            if (name.startsWith(QLatin1String("devices")))
                WriteDeviceReport(m_folder, name);
            else
                WriteWatchReport(m_folder, name);
        });
        m_poll.start(50);
    }

private:
    QString m_folder;
    QTimer m_poll;
};

// Watches the application: the guard, the windows it shows and the scripted answers to them.
class ClientProbe : public QObject {
public:
    explicit ClientProbe(QObject* parent) : QObject(parent) {
        m_reportFolder = QString::fromLocal8Bit(qgetenv("VELMO_WINDOW_REPORT"));
        connect(&m_guardPoll, &QTimer::timeout, this, &ClientProbe::CheckGuard);
        m_guardPoll.start(20);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const bool mainWindow = widget->isWindow() && ClassName(widget) == QLatin1String("CMainWidget");
        if (event->type() == QEvent::WindowStateChange && mainWindow && m_minimize)
            Log("state CMainWidget " + StateName(widget->windowState()));
        if (event->type() != QEvent::Show)
            return false;
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (!widget->isWindow() || (!dialog && !mainWindow))
            return false;
        Log("window " + ClassName(widget).toUtf8());
        g_mainWindowShown = g_mainWindowShown || mainWindow;
        if (mainWindow && m_minimize)
            QTimer::singleShot(0, widget, &QWidget::showMinimized);
        int code = 0;
        const bool scripted = mainWindow && TakeExitCode(&code);
        if (scripted && code == kRestartExitCode)
            g_lingerAfterRestart = true;
        std::function<void()> then;
        if (dialog)
            then = [dialog] { dialog->reject(); };
        else if (scripted)
            then = [code] { QApplication::exit(code); };
        if (!m_reportFolder.isEmpty())
            ReportWhenOnScreen(widget, then);
        else if (scripted)
            QTimer::singleShot(0, qApp, then);
        return false;
    }

private:
    static QByteArray StateName(Qt::WindowStates state) {
        if (state & Qt::WindowMinimized)
            return "minimized";
        if (state & Qt::WindowFullScreen)
            return "fullscreen";
        if (state & Qt::WindowMaximized)
            return "maximized";
        return "normal";
    }

    void CheckGuard() {
        auto* app = qobject_cast<QtSingleApplication*>(qApp);
        if (app && app->holdsGuard()) {
            Log("guard");
            m_guardPoll.stop();
        }
    }

    // Reports the window once the window system shows it and it has painted, then carries on.
    void ReportWhenOnScreen(QWidget* window, const std::function<void()>& then) {
        QPointer<QWidget> guarded(window);
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, [this, guarded, poll, then] {
            if (!guarded) {
                poll->deleteLater();
                return;
            }
            QWindow* window = guarded->windowHandle();
            if (!window || !window->isExposed())
                return;
            poll->deleteLater();
            guarded->repaint();
            Report(guarded, m_reportFolder);
            if (then)
                then();
        });
        poll->start(20);
    }

    QString m_reportFolder;
    QTimer m_guardPoll;
    const bool m_minimize = !qgetenv("VELMO_TEST_MINIMIZE").isEmpty();
};

// Writes the frames each shown video surface has painted, once a second.
void StartFrameCounts(const QString& path) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [path] {
        QByteArray lines;
        for (QWidget* widget : QApplication::allWidgets()) {
            // The pane library keeps its classes hidden: found by class name, read through a property.
            if (!widget->inherits("QMyLabel") || !widget->isVisible())
                continue;
            const QWidget* surface = widget;
            const QRect area(surface->mapToGlobal(QPoint(0, 0)), surface->size());
            lines += QByteArray::number(area.x()) + ' ' + QByteArray::number(area.y()) + ' ' +
                     QByteArray::number(area.width()) + ' ' + QByteArray::number(area.height()) + '\t' +
                     QByteArray::number(surface->property("framesShown").toULongLong()) + '\n';
        }
        QFile file(path + QStringLiteral(".part"));
        if (file.open(QIODevice::WriteOnly) && file.write(lines) == lines.size()) {
            file.close();
            QFile::remove(path);
            file.rename(path);
        }
    });
    timer->start(1000);
}

// Appends the steady clock's time at each turn of a 50 ms timer on the GUI thread.
void StartLoopProbe(const QString& path) {
    auto* file = new QFile(path, qApp);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [file] {
        QElapsedTimer now;
        now.start();
        file->write(QByteArray::number(now.msecsSinceReference()) + '\n');
        file->flush();
    });
    timer->start(50);
}

void InstallProbe() {
    qApp->installEventFilter(new ClientProbe(qApp));
    const QString counts = QString::fromLocal8Bit(qgetenv("VELMO_FRAME_COUNTS"));
    if (!counts.isEmpty())
        StartFrameCounts(counts);
    const QString loop = QString::fromLocal8Bit(qgetenv("VELMO_LOOP_PROBE"));
    if (!loop.isEmpty())
        StartLoopProbe(loop);
    const QString watched = QString::fromLocal8Bit(qgetenv("VELMO_WINDOW_WATCH"));
    if (!watched.isEmpty())
        new WatchProbe(watched, qApp);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)

// The names of the process's threads other than the calling one, comma-separated; "-" for none.
static QStringList Tasks() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

// The names of the threads running besides this one, but for those that ran before the client (the
// thread sanitizer's own background thread, which carries the program's name).
static QByteArray OtherThreads(const QStringList& beforeMain) {
    QList<QByteArray> names;
    const QString self = QString::number(::gettid());
    for (const QString& task : Tasks()) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (task != self && !beforeMain.contains(task) && comm.open(QIODevice::ReadOnly))
            names << comm.readAll().trimmed();
    }
    std::sort(names.begin(), names.end());
    return names.isEmpty() ? QByteArray("-") : names.join(',');
}

int main(int argc, char* argv[]) {
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer starts its background thread with the first thread made: made here, it is
    // among those that ran before the client.
    std::thread([] {}).join();
#endif
    const QStringList beforeMain = Tasks();
    const QByteArray answer = qgetenv("VELMO_TIPS_ANSWER");
    if (!answer.isEmpty())
        TipsDlg::SetTestAnswer(answer.toInt());
    QByteArray start("start");
    for (int i = 1; i < argc; ++i)
        start += ' ' + QByteArray(argv[i]);
    Log(start);
    const int code = VelmoMain(argc, argv, true, [] {
        if (g_lingerAfterRestart)
            WaitForRestartedWindow();
    });
    if (g_mainWindowShown)
        Log("threads " + OtherThreads(beforeMain));
    Log("exit " + QByteArray::number(code));
    return code;
}
