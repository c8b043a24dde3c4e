/*
 * Connects to the signals of one CVideoPane and appends a line to log for each emission, so a test
 * can compare a whole sequence at once. Small factories build the slots for the common argument
 * shapes, and a few connections have lambdas of their own. Take() empties the log, which separates
 * one test step from the next.
 */
#include "GridSignals.h"

#include "CVideoPane.h"

namespace {
QString Point(const QPoint& p) {
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}
} // namespace

// As a child of the grid the logger is deleted with it, so a test must not use it once the grid is
// gone.
GridSignals::GridSignals(CVideoPane* grid) : QObject(grid) {
    const auto one = [this](const char* name) {
        // The returned lambda keeps the name pointer, not a copy of the text, so a name must
        // outlive the connection; the string literals passed below do.
        return [this, name](int a) { log << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(a); };
    };
    const auto two = [this](const char* name) {
        return [this, name](int a, int b) { log << QStringLiteral("%1 %2 %3").arg(QLatin1String(name)).arg(a).arg(b); };
    };
    const auto points = [this](const char* name) {
        return [this, name](int pane, QPoint start, QPoint end) {
            log << QStringLiteral("%1 %2 %3 %4").arg(QLatin1String(name)).arg(pane).arg(Point(start), Point(end));
        };
    };
    connect(grid, &CVideoPane::sig_wndNumberChanged, this, one("pages"));
    connect(grid, &CVideoPane::sig_activeWnd, this, one("active"));
    connect(grid, &CVideoPane::sig_OnRightMouseClick, this, one("right"));
    connect(grid, &CVideoPane::sig_OnWndBtnClick, this,
            [this](int pane, Btn_type_EX code) { log << QStringLiteral("button %1 %2").arg(pane).arg(int(code)); });
    // Easily confused with sig_DbClickWnd, which logs as "double".
    connect(grid, &CVideoPane::sig_OnDbWndClick, this, one("dbwnd"));
    connect(grid, &CVideoPane::sig_SliderMoved, this, two("progress"));
    connect(grid, &CVideoPane::sig_SendPtzCommand, this, [this](int pane, int code, int stop) {
        log << QStringLiteral("ptz %1 %2 %3").arg(pane).arg(code).arg(stop);
    });
    connect(grid, &CVideoPane::sig_RectanglePoint, this, points("rect"));
    connect(grid, &CVideoPane::sig_SelectRegion, this, points("region"));
    connect(grid, &CVideoPane::sig_DbClickWnd, this, one("double"));
    connect(grid, &CVideoPane::sig_VoiceChanged, this, two("voice"));
    connect(grid, &CVideoPane::sig_TimerSliderdbClicked, this, one("timerdouble"));
    connect(grid, &CVideoPane::sig_TimerSliderReleased, this, one("timer"));
    connect(grid, &CVideoPane::sig_ChangeViewType, this, one("viewtype"));
    connect(grid, &CVideoPane::sig_ChangeWnd, this, two("exchange"));
}

QStringList GridSignals::Take() {
    QStringList taken = log;
    log.clear();
    return taken;
}
