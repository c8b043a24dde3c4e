/*
 * Records a pane's calls and emissions as text lines for a test to compare. The constructor
 * connects the three signals to lambdas that append to log, while the slots append to it directly.
 * Emitted on the object's own thread, a signal runs its lambda before the emit returns, so both
 * kinds of line keep their true order.
 */
#include "GridDouble.h"

namespace {
QString Point(const QPoint& p) {
    return QStringLiteral("%1,%2").arg(p.x()).arg(p.y());
}
} // namespace

GridDouble::GridDouble(QWidget* parent) : QWidget(parent) {
    connect(this, &GridDouble::sig_SendPtzCommand, this, [this](int pane, int code, int stop) {
        log << QStringLiteral("ptz %1 %2 %3").arg(pane).arg(code).arg(stop);
    });
    connect(this, &GridDouble::sig_RectanglePoint, this, [this](int pane, QPoint start, QPoint end) {
        log << QStringLiteral("rect %1 %2 %3").arg(pane).arg(Point(start), Point(end));
    });
    connect(this, &GridDouble::sig_SelectRegion, this, [this](int pane, QPoint start, QPoint end) {
        // A region from (3,4) to (10,20) in pane 0 gives "region 0 3,4 10,20".
        log << QStringLiteral("region %1 %2 %3").arg(pane).arg(Point(start), Point(end));
    });
}

QStringList GridDouble::Take() {
    QStringList taken = log;
    log.clear();
    return taken;
}

void GridDouble::slot_setActiveWnd(int paneNo) {
    log << QStringLiteral("active %1").arg(paneNo);
}

void GridDouble::slot_OnWndBtnClicked(int paneNo, Btn_type_EX code) {
    log << QStringLiteral("button %1 %2").arg(paneNo).arg(static_cast<int>(code));
}

void GridDouble::slot_dbWndClick(int paneNo, int regionZoom) {
    log << QStringLiteral("double %1 %2").arg(paneNo).arg(regionZoom);
}

void GridDouble::slot_OnRightMouseClick(int paneNo) {
    log << QStringLiteral("right %1").arg(paneNo);
}
