/*
 * Builds one download row from Qt labels, two buttons and a thin bar, and keeps their look in step
 * with what its owner writes into it. The constructor lays the widgets out once. After that
 * SetProgress and SetStatusText share the percentage label and the bar, while SetData turns a task
 * state into the stop button's state and the bar's colour. User actions leave the row as signals
 * that carry the row itself: the stop button sends pause and start, a left press on the delete
 * button sends remove.
 */
#include "CDownloadListItem.h"

#include "CInitLanguage.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QIcon MainIcon(const char* key) {
    return QIcon(RuntimeState::GetInstance()->GetIconPath(QLatin1String(key), QStringLiteral("MainWnd")));
}

const char* const kButtonStyle = "QToolButton{border:0px;}"
                                 "QToolButton:hover{border:1px solid rgb(200,200,200);border-radius:3px;}"
                                 "QToolButton:pressed{border-style:inset;}";

} // namespace

// SetupForm has to come first, because the lines after it use the label and buttons that it
// creates.
CDownloadListItem::CDownloadListItem(QWidget* parent) : CMyListItem(parent) {
    SetupForm();
    setStyleSheet(RuntimeState::GetInstance()->GetStyleValue(QStringLiteral("/MultiView/download_item"),
                                                             QStringLiteral("OEMStyle.conf")));
    m_lbComplete->setText(LanguageText("Playback.Has Completed:"));
    // Stays off until SetData brings state 1, 2 or 4.
    m_btnStop->setEnabled(false);
    // The delete button has no clicked connection here; eventFilter sees its mouse press and emits
    // remove.
    m_btnDelete->installEventFilter(this);
    // Finds the child named "m_btnStop" and connects its clicked(bool) to on_m_btnStop_clicked. It
    // works on object names, so it must run after SetupForm, and renaming the button or the slot
    // cuts the link without a compile error.
    QMetaObject::connectSlotsByName(this);
}

// The name becomes the object name, which connectSlotsByName needs to match a button to its slot.
QToolButton* CDownloadListItem::MakeButton(const char* name, const char* icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(20, 20);
    button->setIcon(MainIcon(icon));
    button->setStyleSheet(QLatin1String(kButtonStyle));
    return button;
}

void CDownloadListItem::SetupForm() {
    setObjectName(QStringLiteral("CDownloadListItem"));
    resize(254, 70);
    setFixedHeight(70);
    QFont small;
    small.setPointSize(9);
    m_vItemLayout = new QVBoxLayout(this);
    m_vItemLayout->setObjectName(QStringLiteral("m_vItemLayout"));
    m_vItemLayout->setSpacing(0);
    m_vItemLayout->setContentsMargins(0, 0, 0, 0);

    auto* horizontalLayout = new QHBoxLayout;
    horizontalLayout->setContentsMargins(6, 0, 6, 0);
    m_lbIcon = new QLabel(this);
    m_lbIcon->setObjectName(QStringLiteral("m_lbIcon"));
    m_lbIcon->setFixedSize(20, 20);
    m_lbIcon->setPixmap(MainIcon("camera_gray").pixmap(20, 20));
    m_lbCamera = new QLabel(this);
    // Plain text keeps a camera name that contains markup characters from being rendered as rich
    // text.
    m_lbCamera->setTextFormat(Qt::PlainText);
    m_lbCamera->setObjectName(QStringLiteral("m_lbCamera"));
    m_lbCamera->setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    m_btnStop = MakeButton("m_btnStop", "stop");
    // Checked means paused: the click then hands the new check state to the slot.
    m_btnStop->setCheckable(true);
    m_btnDelete = MakeButton("m_btnDelete", "close_gray");
    horizontalLayout->addWidget(m_lbIcon);
    horizontalLayout->addWidget(m_lbCamera);
    horizontalLayout->addWidget(m_btnStop);
    horizontalLayout->addWidget(m_btnDelete);
    m_vItemLayout->addLayout(horizontalLayout);

    auto* horizontalLayout_2 = new QHBoxLayout;
    horizontalLayout_2->setContentsMargins(6, 6, 6, 6);
    m_lbSartTime = new QLabel(this);
    m_lbSartTime->setObjectName(QStringLiteral("m_lbSartTime"));
    m_lbTo = new QLabel(QStringLiteral(" -  "), this);
    m_lbTo->setObjectName(QStringLiteral("m_lbTo"));
    m_lbTo->setMaximumWidth(15);
    m_lbEndTime = new QLabel(this);
    m_lbEndTime->setObjectName(QStringLiteral("m_lbEndTime"));
    for (QLabel* label : {m_lbSartTime, m_lbTo, m_lbEndTime}) {
        label->setFont(small);
        horizontalLayout_2->addWidget(label);
    }
    // The expanding spacer takes the spare width, so the labels stay together on the left.
    horizontalLayout_2->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_vItemLayout->addLayout(horizontalLayout_2);

    auto* horizontalLayout_3 = new QHBoxLayout;
    horizontalLayout_3->setContentsMargins(6, 6, 6, 6);
    m_lbComplete = new QLabel(this);
    m_lbComplete->setObjectName(QStringLiteral("m_lbComplete"));
    m_lbPercentage = new QLabel(this);
    m_lbPercentage->setObjectName(QStringLiteral("m_lbPercentage"));
    for (QLabel* label : {m_lbComplete, m_lbPercentage}) {
        label->setFont(small);
        horizontalLayout_3->addWidget(label);
    }
    horizontalLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_vItemLayout->addLayout(horizontalLayout_3);

    m_ProgressBar = new QProgressBar(this);
    m_ProgressBar->setObjectName(QStringLiteral("m_ProgressBar"));
    m_ProgressBar->setMaximumHeight(4);
    // One step is a tenth of a percent, the unit SetProgress takes: 455 stands for 45.5%.
    m_ProgressBar->setRange(0, 1000);
    m_ProgressBar->setValue(0);
    m_ProgressBar->setTextVisible(false);
    SetBarColour(false);
    m_vItemLayout->addWidget(m_ProgressBar);
}

void CDownloadListItem::SetBarColour(bool failed) {
    // A failed download keeps how far it came, in red: never the green of one going on or done.
    const QString style = failed ? QStringLiteral("QProgressBar{border:0px;}"
                                                  "QProgressBar::chunk{background-color:rgb(200,40,40);}")
                                 : QStringLiteral("QProgressBar{border:0px;}"
                                                  "QProgressBar::chunk{background-color:rgb(0,190,0);}");
    // Setting a style sheet makes Qt restyle the widget, so a state that repeats with the same
    // colour costs nothing.
    if (m_ProgressBar->styleSheet() != style)
        m_ProgressBar->setStyleSheet(style);
}

void CDownloadListItem::SetCameraText(const QString& text) {
    m_lbCamera->setText(text);
}

void CDownloadListItem::SetStartTime(const QString& text) {
    m_lbSartTime->setText(text);
}

void CDownloadListItem::SetEndTime(const QString& text) {
    m_lbEndTime->setText(text);
}

// Expects 0 to 1000. Position 455 becomes 45.5 and the text "45.5%"; the 'g' format drops trailing
// zeros, so 500 reads "50%" and 1000 reads "100%". QProgressBar keeps its old value when given one
// outside its range.
void CDownloadListItem::SetProgress(int position) {
    m_lbComplete->setVisible(true);
    m_lbPercentage->setText(QStringLiteral("%1%").arg(position / 10.0, 0, 'g'));
    m_ProgressBar->setValue(position);
}

void CDownloadListItem::SetStatusText(const QString& text) {
    // "Completed:" stands only before a share of the file, never before a state.
    const bool whole = text == QLatin1String("100%");
    // Undone by the next SetProgress, which shows the caption again.
    m_lbComplete->setVisible(whole);
    m_lbPercentage->setText(text);
    // Any other text leaves the bar where it was, so a stopped or failed task still shows how far
    // it came.
    if (whole)
        m_ProgressBar->setValue(m_ProgressBar->maximum());
}

// Role kRoleState also drives the widgets: states 1 and 2 enable the stop button with a green bar,
// state 4 enables it as a retry button with a red bar, and any other number, such as 3, disables
// it with a green bar. Other roles, or a value that can't become an int, go straight to the base
// class.
void CDownloadListItem::SetData(int role, const QVariant& value) {
    if (role == kRoleState && value.canConvert<int>()) {
        const int state = value.toInt();
        // A failed download offers to be tried again: the button stands as for a paused one.
        const bool failed = state == 4;
        m_btnStop->setEnabled(state == 1 || state == 2 || failed);
        if (failed) {
            // setChecked does not raise clicked, so no pause signal goes out here. The user's next
            // click unchecks the button and the slot then sends start(true), which is the retry.
            m_btnStop->setChecked(true);
            m_btnStop->setIcon(MainIcon("block"));
        }
        m_btnStop->setToolTip(failed ? LanguageText("Playback.Retry") : QString());
        SetBarColour(failed);
    }
    CMyListItem::SetData(role, value);
}

QString CDownloadListItem::StatusText() const {
    return m_lbPercentage->text();
}

int CDownloadListItem::ProgressValue() const {
    return m_ProgressBar->value();
}

// Each click sends both signals with opposite values: checking the button gives pause(true) and
// then start(false), unchecking it gives pause(false) and then start(true). A receiver of pause
// must not delete the row directly, since start is still to be emitted from it.
void CDownloadListItem::on_m_btnStop_clicked(bool checked) {
    m_btnStop->setIcon(MainIcon(checked ? "block" : "stop"));
    emit pause(checked, this);
    emit start(!checked, this);
}

bool CDownloadListItem::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, as only a mouse event may be read as QMouseEvent.
    // Returning true swallows the press, so the button itself never goes down; other mouse buttons
    // pass through.
    if (watched == m_btnDelete && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        emit remove(this);
        return true;
    }
    return CMyListItem::eventFilter(watched, event);
}

// A plain tool button: no close box, no press report of the list entry.
void CDownloadListItem::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
}

// The mouse handlers name QToolButton explicitly, as paintEvent does; calling CMyListItem here
// would bring back the list entry's own handling.
void CDownloadListItem::mousePressEvent(QMouseEvent* event) {
    QToolButton::mousePressEvent(event);
}

void CDownloadListItem::mouseReleaseEvent(QMouseEvent* event) {
    QToolButton::mouseReleaseEvent(event);
}

void CDownloadListItem::mouseMoveEvent(QMouseEvent* event) {
    QToolButton::mouseMoveEvent(event);
}
