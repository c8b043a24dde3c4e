/*
 * Watches the video surface and the message strip through one event filter and turns their mouse
 * events into signals. A left press starts a PTZ command or a region selection according to the
 * mode flags, moves change it, and the release ends it; wheel zoom has no release, so a timer ends
 * it. The sizes kept by SetHalfSizes supply the centre, the dead zone and the bounds for these
 * steps. Separately, messages and notes pass to the surface, whose picture signals lead back to
 * UpdateMessageStrip, which decides whether the strip lies over the video.
 */
#include "QSubWidget.h"

#include "CSkinSettings.h"
#include "FramePicture.h"
#include "PaneClock.h"
#include "PtzDirection.h"
#include "QMyLabel.h"
#include "SkinLookup.h"

#include <QCursor>
#include <QDebug>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Codes 9 and 10 are sent as PTZ commands by the wheel, above the direction codes; 11 and 12 serve
// only as cursor kinds.
const int kZoomIn = 9;
const int kZoomOut = 10;
const int kDragCursor = 11;
const int kDragEndCursor = 12;
// Pixels beside the text of a note shown alone.
const int kNotePadding = 12;

// Cursor picture names of the direction codes 0 to 8.
const char* const kDirectionCursors[] = {"ptzcenter", "ptzup",       "ptzdown",    "ptzleft",     "ptzright",
                                         "ptzleftup", "ptzleftdown", "ptzrightup", "ptzrightdown"};

// The hot spot is the middle of the picture, so the picture is centred on the position from which
// the direction is computed.
QCursor PictureCursor(const char* name) {
    const QPixmap picture(SkinLookup::CursorPicturePath(QLatin1String(name)));
    return QCursor(picture, picture.width() / 2, picture.height() / 2);
}

// The first video area of the process tries to load the background picture; no second attempt.
void LoadBackgroundOnce() {
    static bool tried = false;
    if (tried)
        return;
    tried = true;
    const QString path = CSkinSettings::Instance()->ResourcesDir() + QStringLiteral("/wndBackGround.png");
    // Without the file the shared picture stays null, and idle surfaces show just their background
    // colour.
    if (QFile::exists(path))
        QMyLabel::BackgroundPicture().load(path);
}

} // namespace

QSubWidget::QSubWidget(QWidget* parent, int paneNo)
    : QFrame(parent), m_paneNo(paneNo), m_surface(nullptr), m_strip(nullptr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMaximumSize);
    m_surface = new QMyLabel(this);
    m_surface->setAlignment(Qt::AlignCenter);
    LoadBackgroundOnce();
    QPalette pal = m_surface->palette();
    pal.setColor(m_surface->backgroundRole(), CSkinSettings::Instance()->FlushColor());
    m_surface->setPalette(pal);
    m_surface->setAutoFillBackground(true);
    layout->addWidget(m_surface);
    m_surface->installEventFilter(this);
    // The surface paints its message under the video; over video the message, and the note on the
    // picture, show in this strip along the bottom, where they stay until they change.
    m_strip = new QLabel(this);
    m_strip->setObjectName(QStringLiteral("MessageStrip"));
    m_strip->setTextFormat(Qt::PlainText);
    m_strip->setAlignment(Qt::AlignCenter);
    m_strip->setWordWrap(true);
    m_strip->setAutoFillBackground(true);
    QPalette strip = m_strip->palette();
    strip.setColor(QPalette::Window, QColor(16, 16, 16));
    strip.setColor(QPalette::WindowText, QColor(255, 40, 40));
    m_strip->setPalette(strip);
    m_strip->hide();
    m_strip->installEventFilter(this);
    // For a first picture the surface emits sig_pictureChanged before sig_newPicture, so the strip
    // may be shown with a message that OnNewPicture then clears at once.
    connect(m_surface, &QMyLabel::sig_pictureChanged, this, &QSubWidget::UpdateMessageStrip);
    connect(m_surface, &QMyLabel::sig_newPicture, this, &QSubWidget::OnNewPicture);
    // The slot is looked up by name at run time, so the parent's class need not be known here;
    // renaming slot_dbVideoWidget there breaks the link with no compile error.
    if (parent)
        connect(this, SIGNAL(DoubleClickVideoWidget(int, int)), parent, SLOT(slot_dbVideoWidget(int, int)));
}

// At most one of the two flags is on at a time, so OnPress and OnMove may test PTZ first without
// hiding an active region zoom.
void QSubWidget::SetFunctionMode(int mode) {
    switch (mode) {
    case 0:
    case -1:
        m_ptzOn = false;
        m_regionZoomOn = false;
        break;
    case 1:
        m_ptzOn = true;
        m_regionZoomOn = false;
        break;
    case 2:
        m_ptzOn = false;
        m_regionZoomOn = true;
        break;
    default:
        break;
    }
}

// The kind is stored even when it is no direction; OnMove therefore puts the direction back to 0
// after asking for the arrow with -1.
void QSubWidget::SetCursorKind(int kind) {
    m_currentDirection = kind;
    if (kind >= 0 && kind <= 8)
        m_surface->setCursor(PictureCursor(kDirectionCursors[kind]));
    else if (kind == kDragCursor)
        m_surface->setCursor(PictureCursor("window_Drag"));
    else if (kind == kDragEndCursor)
        m_surface->setCursor(Qt::PointingHandCursor);
    else
        m_surface->setCursor(Qt::ArrowCursor);
}

// The colour changes with the next paintEvent; no repaint is requested here.
void QSubWidget::SetFrameHighlight(bool on) {
    m_frameHighlight = on;
}

void QSubWidget::SetMessageUntilPicture(const QString& text) {
    SetMessage(text);
    // Set after SetMessage, which clears the flag. An empty text leaves nothing for a picture to
    // remove.
    m_messageUntilPicture = !text.isEmpty();
}

// Runs for each frame, but the flag lets only the first picture after SetMessageUntilPicture clear
// the message, since SetMessage resets it.
void QSubWidget::OnNewPicture() {
    if (m_messageUntilPicture)
        SetMessage(QString());
}

// A plain message ends both special roles; the callers that want one set its flag after this call.
void QSubWidget::SetMessage(const QString& text) {
    m_messageWithoutPicture = false;
    m_messageUntilPicture = false;
    if (text == m_surface->Message())
        return;
    m_surface->SetMessage(text);
    m_surface->update();
    UpdateMessageStrip();
}

// The surface gets its own copy of the note only when it is bare at this moment, while m_note
// feeds the strip in both cases. Repeating the same note does not make that choice again.
void QSubWidget::SetNote(const QString& text) {
    if (text == m_note)
        return;
    m_note = text;
    // Given over a picture, it speaks of that picture: the bare surface does not show it once it goes.
    m_surface->SetNote(m_surface->ShowsPicture() ? QString() : m_note);
    UpdateMessageStrip();
}

// The note goes first because DropPicture can signal a picture change, which runs
// UpdateMessageStrip while this method is still under way. The flag has to follow SetMessage,
// which clears it, and the last update then works with the final state.
void QSubWidget::SetPictureGone(const QString& text) {
    m_note.clear();
    m_surface->SetNote(QString());
    m_surface->DropPicture();
    SetMessage(text);
    m_messageWithoutPicture = true;
    UpdateMessageStrip();
}

void QSubWidget::Reset() {
    SetFunctionMode(0);
    m_messageWithoutPicture = false;
    m_note.clear();
    m_surface->SetNote(QString());
    m_surface->SetMessage(QString());
    m_surface->update();
    UpdateMessageStrip();
}

// Rebuilds the strip from the current state, so it can be called after any change of message,
// note, picture or surface geometry.
void QSubWidget::UpdateMessageStrip() {
    // A message about the gone picture says nothing of a picture that comes (a stream opened again, whose
    // open is yet to be told): it shows only while there is none.
    const QString message = m_messageWithoutPicture ? QString() : m_surface->Message();
    QStringList lines;
    for (const QString& line : {message, m_note})
        if (!line.isEmpty())
            lines << line;
    const QString text = lines.join(QLatin1Char('\n'));
    // Without a picture the surface paints the text itself, and the strip would show it twice.
    if (text.isEmpty() || !m_surface->ShowsPicture()) {
        m_strip->hide();
        return;
    }
    m_strip->setText(text);
    QFont font = m_strip->font();
    // A twelfth of the surface height, kept within 10 to 28 pixels: 240 high gives 20, while 480
    // would give 40 and is cut to 28.
    font.setPixelSize(qBound(10, m_surface->height() / 12, 28));
    m_strip->setFont(font);
    const QRect area = m_surface->geometry();
    // A message and a note keep to the bottom left corner, no wider than a third of the picture unless a
    // word is: what the camera burns into its picture along the bottom (its clock) stays readable.
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s")), Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    int longest = 0;
    for (const QString& line : lines)
        longest = qMax(longest, metrics.horizontalAdvance(line));
    // For a surface 400 wide the limit is 120. A longest line of 300 with a widest word of 80
    // wraps at 120, giving a strip of 132 with the padding; a word of 150 widens it to 162, so
    // that the word is not cut.
    const int wanted = qMax(widest, qMin(longest, area.width() * 3 / 10));
    const int width = qMin(area.width(), wanted + kNotePadding);
    // heightForWidth measures the label's present text and font, so both must be set before this
    // line.
    const int height = qMin(area.height(), m_strip->heightForWidth(width) + 6);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. For a surface from y =
    // 1 with height 100, a strip 20 high starts at 81 and ends on row 100 with it.
    m_strip->setGeometry(area.x(), area.bottom() + 1 - height, width, height);
    // Over a surface with a window of its own, the strip needs one too to lie above it.
    if (m_surface->internalWinId() && !m_strip->internalWinId())
        m_strip->winId();
    m_strip->show();
    m_strip->raise();
}

// Only stores the view for paintEvent; no repaint is requested here.
void QSubWidget::slot_BufferChange(ulong buffer, int width, int height) {
    if (buffer == 0)
        return;
    m_frame = FramePicture::Over(buffer, width, height);
}

bool QSubWidget::eventFilter(QObject* watched, QEvent* event) {
    // A press on the message strip makes the pane current and opens its menu as on the surface.
    if (watched == m_strip && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton)
            emit sig_rightBtnClick();
        else if (press->button() == Qt::LeftButton)
            emit action(this);
        // A left press here makes the pane current but does not reach OnPress, so it starts
        // neither a PTZ command nor a selection.
        return false;
    }
    if (watched == m_surface) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            OnPress(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseButtonRelease:
            OnRelease(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove:
            OnMove(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::Wheel:
            OnWheel(static_cast<QWheelEvent*>(event));
            break;
        case QEvent::Enter:
            // Without tracking Qt delivers moves only while a button is held, and the PTZ cursor
            // could not follow a free mouse.
            m_surface->setMouseTracking(true);
            m_surface->setCursor(Qt::PointingHandCursor);
            break;
        case QEvent::Leave:
            m_surface->setMouseTracking(false);
            break;
        case QEvent::Resize:
            SetHalfSizes(static_cast<QResizeEvent*>(event)->size());
            UpdateMessageStrip();
            break;
        case QEvent::Move:
            UpdateMessageStrip();
            break;
        default:
            break;
        }
    }
    // The base class returns false, so the surface still handles the events observed here.
    return QFrame::eventFilter(watched, event);
}

void QSubWidget::OnPress(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        emit sig_rightBtnClick();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_leftHeld = true;
    // Goes out before any PTZ command, so receivers learn which pane is meant first.
    emit action(this);
    if (m_ptzOn) {
        // The direction comes from the last move, not from the position of this press.
        m_commandInProgress = m_currentDirection;
        emit sig_sendPtzCommand(m_commandInProgress, 0);
    } else if (m_regionZoomOn) {
        m_selectionStart = event->pos();
        // Marks a selection without an end yet: timerEvent reports no rectangle until a move has
        // replaced it.
        m_selectionEnd = QPoint(-1, -1);
        StopTimer(m_selectionTimer);
        // The rectangle is reported at the timer's pace rather than once per mouse move. Stopping
        // the old timer first keeps its id from being lost.
        m_selectionTimer = startTimer(10);
    }
}

void QSubWidget::OnRelease(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_leftHeld = false;
    StopTimer(m_selectionTimer);
    if (m_ptzOn) {
        // The code is 0 when the command was already stopped, for example by dragging off the
        // surface.
        emit sig_sendPtzCommand(m_commandInProgress, 1);
        m_commandInProgress = 0;
    }
    if (m_regionZoomOn) {
        // A click without a move is reported too, with the end still at (-1, -1).
        emit sig_selectRegion(m_paneNo, m_selectionStart, m_selectionEnd);
        m_selectionStart = QPoint(0, 0);
        m_selectionEnd = QPoint(0, 0);
        // The timer is already stopped, so this one signal tells receivers that the rectangle has
        // gone back to (0, 0).
        emit sig_RectanglePoint(m_paneNo, m_selectionStart, m_selectionEnd);
    } else {
        emit sig_mouseRelease();
    }
}

void QSubWidget::OnMove(QMouseEvent* event) {
    const QPoint pos = event->pos();
    if (m_ptzOn) {
        // While a button is held Qt keeps sending moves to the surface, so positions outside it,
        // even negative ones, arrive here.
        const bool inside = pos.x() >= 0 && pos.x() <= 2 * m_halfWidth && pos.y() >= 0 && pos.y() <= 2 * m_halfHeight;
        if (!inside) {
            // Dragged out of the surface: the command in progress stops, also when there is none.
            SetCursorKind(-1);
            emit sig_sendPtzCommand(m_commandInProgress, 1);
            m_commandInProgress = 0;
            // Replaces the -1 that SetCursorKind has just stored, which must not be sent as a
            // command by a later press.
            m_currentDirection = 0;
            return;
        }
        const int direction =
            PtzDirection::FromOffset(pos.x() - m_halfWidth, pos.y() - m_halfHeight, m_deadHalfWidth, m_deadHalfHeight);
        SetCursorKind(direction);
        if (!m_leftHeld || (m_commandInProgress != 0 && direction == m_commandInProgress))
            return;
        // The old command is stopped before the new one starts. Dragging from up to right and up
        // sends (1, 1), then (7, 0); dragging from up into the centre sends only (1, 1) and leaves
        // no command in progress.
        if (m_commandInProgress > 0) {
            emit sig_sendPtzCommand(m_commandInProgress, 1);
            m_commandInProgress = m_currentDirection;
        }
        if (m_currentDirection > 0) {
            emit sig_sendPtzCommand(m_currentDirection, 0);
            m_commandInProgress = m_currentDirection;
        }
    } else if (m_regionZoomOn && m_leftHeld) {
        // A drag past an edge keeps selecting, with its end held at the surface's bounds.
        m_selectionEnd = QPoint(qBound(0, pos.x(), 2 * m_halfWidth), qBound(0, pos.y(), 2 * m_halfHeight));
    }
}

// The first wheel step starts the zoom and its timer. Later steps in the same direction only renew
// the time, which puts off the stop sent by timerEvent.
void QSubWidget::OnWheel(QWheelEvent* event) {
    if (!m_ptzOn)
        return;
    const int delta = event->angleDelta().y();
    m_lastWheelTime = PaneClock::NowMs();
    qDebug() << "mousewheel" << delta << m_lastWheelTime;
    const int command = delta < 1 ? kZoomOut : kZoomIn;
    if (m_wheelTimer != 0) {
        // On a reversal the running zoom is stopped before the opposite one starts; the timer
        // keeps the interval it was started with.
        if (m_wheelCommand != command) {
            emit sig_sendPtzCommand(m_wheelCommand, 1);
            emit sig_sendPtzCommand(command, 0);
            m_wheelCommand = command;
        }
        return;
    }
    emit sig_sendPtzCommand(command, 0);
    m_wheelCommand = command;
    qDebug() << (command == kZoomOut ? "gozoomout" : "gozoomin");
    // The interval sets when the stop is first considered: zooming out runs for about a second
    // even after a single step, zooming in for about 10 ms.
    m_wheelTimer = startTimer(command == kZoomOut ? 1000 : 10);
}

void QSubWidget::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_selectionTimer && m_selectionTimer != 0) {
        if (m_leftHeld && m_selectionEnd.x() > 0 && m_selectionEnd.y() > 0)
            emit sig_RectanglePoint(m_paneNo, m_selectionStart, m_selectionEnd);
        return;
    }
    if (event->timerId() == m_wheelTimer && m_wheelTimer != 0) {
        // With the last step at 5000 ms, a tick at 5008 lets the zoom run on and one at 5010 stops
        // it.
        if (PaneClock::NowMs() - m_lastWheelTime < 10)
            return;
        qDebug() << m_wheelCommand;
        emit sig_sendPtzCommand(m_wheelCommand, 1);
        StopTimer(m_wheelTimer);
        m_wheelCommand = 0;
        return;
    }
    QFrame::timerEvent(event);
}

// Takes the member by reference and zeroes it, since 0 means "no timer" to the callers; a second
// call does nothing.
void QSubWidget::StopTimer(int& timer) {
    if (timer != 0)
        killTimer(timer);
    timer = 0;
}

// The filter does not act on double clicks and the surface's label ignores them, so Qt passes them
// up to this widget. The second press comes as this event, without another OnPress.
void QSubWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        emit DoubleClickVideoWidget(m_paneNo, m_regionZoomOn ? 1 : 0);
    QFrame::mouseDoubleClickEvent(event);
}

void QSubWidget::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    // The 4 pixels taken off leave 2 on each side; qMax keeps a tiny area from giving a negative
    // size.
    if (!m_frame.isNull())
        painter.drawImage(
            2, 2,
            m_frame.scaled(qMax(0, width() - 4), qMax(0, height() - 4), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    // The layout's margins of 1 pixel leave only the outer half of these 2 pixel lines visible
    // around the surface.
    painter.setPen(QPen(m_frameHighlight ? Qt::cyan : Qt::gray, 2, Qt::SolidLine));
    painter.drawLine(1, 0, 1, height());
    painter.drawLine(width() - 1, 0, width() - 1, height());
    painter.drawLine(0, 1, width(), 1);
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

void QSubWidget::resizeEvent(QResizeEvent* event) {
    // Positions are those of the surface, which the layout has already sized: the area's own size,
    // 2 pixels larger, would move the centre and the selection bounds off the surface.
    SetHalfSizes(m_surface->size());
    QFrame::resizeEvent(event);
}

// A surface of 400 x 300 gives halves of 200 and 150 and a dead zone of 40 and 30: a cursor at
// (230, 130), offset (30, -20), counts as centre, one at (300, 150) as right.
void QSubWidget::SetHalfSizes(const QSize& size) {
    m_halfWidth = size.width() / 2;
    m_halfHeight = size.height() / 2;
    m_deadHalfWidth = m_halfWidth / 5;
    m_deadHalfHeight = m_halfHeight / 5;
}
