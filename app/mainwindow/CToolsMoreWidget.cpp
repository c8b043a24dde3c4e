/*
 * Builds a small page of captioned buttons and links it to the main window that holds it. The
 * window is looked up once, at construction, and may be null, so the slots that use it check it
 * first. A click on the plan button acts on the backup state in RuntimeState, not on the button's
 * own look, and then redraws the button from that state. The same redraw runs when the main window
 * signals a backup change and when the active pane is set, so the three paths agree.
 */
#include "CToolsMoreWidget.h"

#include "CEMapDlg.h"
#include "CInitLanguage.h"
#include "CMainWidget.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "RuntimeState.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace {
// The user's rights to the recording plan, alarm linkage and e-map.
constexpr int kRecordPlanRight = 3;
constexpr int kAlarmLinkRight = 6;
constexpr int kEMapRight = 7;
// Backup states: not running, recording.
constexpr int kBackupStopped = 0;
constexpr int kBackupRecording = 2;

// Climbs the parent chain, starting with the widget itself, and returns the nearest CMainWidget.
// The result is null when the chain ends without one or when the widget is null.
CMainWidget* MainWindowAbove(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* window = qobject_cast<CMainWidget*>(w))
            return window;
    }
    return nullptr;
}

QString Text(const char* key) {
    return CInitLanguage::GetInstance()->GetText(QLatin1String(key));
}
} // namespace

// SetupForm must come first, because the steps after it use the labels and buttons it creates.
CToolsMoreWidget::CToolsMoreWidget(QWidget* parent) : QWidget(parent), m_window(MainWindowAbove(parent)) {
    SetupForm();
    SetTexts();
    DataCenter* store = DataCenter::GetInstance();
    m_btnEmap->setEnabled(store->HasRight(kEMapRight));
    m_btnAlarm->setEnabled(store->HasRight(kAlarmLinkRight));
    // The first look comes from the saved setting, not from the backup state. It holds until
    // slot_ChangeBackUpBtn next runs; CToolsWidget triggers that through SetActiveWnd right after
    // making the page.
    m_btnStoragePlan->setChecked(store->GetSystemSettings().StartRecordPlan);
    ApplySkin();
    m_btnStoragePlan->SetEnabled(store->HasRight(kRecordPlanRight));

    // The fourth row has no function.
    m_lbSVAC->hide();
    m_btnShowType->hide();

    connect(m_btnEmap, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ShowEmap);
    connect(m_btnAlarm, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ShowAlarmVideoPane);
    // The signal is clicked, not toggled: setChecked from code emits no clicked, so redrawing the
    // button can't start or pause a recording.
    connect(m_btnStoragePlan, &QToolButton::clicked, this, &CToolsMoreWidget::slot_ChangeStoragePlan);
    if (m_window)
        connect(m_window, &CMainWidget::sig_BackStatusChange, this, &CToolsMoreWidget::slot_ChangeBackUpBtn);
}

// Creates the widgets without texts, icons or connections. The grid sits in a child placed by
// hand: 30 + 171 = 201 of the 241 wide and 20 + 99 = 119 of the 130 high.
void CToolsMoreWidget::SetupForm() {
    setObjectName(QStringLiteral("CToolsMoreWidget"));
    resize(241, 130);
    setMinimumHeight(115);
    layoutWidget = new QWidget(this);
    layoutWidget->setObjectName(QStringLiteral("layoutWidget"));
    layoutWidget->setGeometry(30, 20, 171, 99);
    gridLayout = new QGridLayout(layoutWidget);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    const auto label = [this](const char* name) {
        auto* l = new QLabel(layoutWidget);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    const auto button = [this](const char* name) {
        auto* b = new QToolButton(layoutWidget);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_lbEMap = label("m_lbEMap");
    m_btnEmap = button("m_btnEmap");
    m_btnEmap->setFixedSize(31, 20);
    m_lbAlarmLink = label("m_lbAlarmLink");
    m_btnAlarm = button("m_btnAlarm");
    m_btnAlarm->setFixedSize(31, 20);
    m_lbRdPlan = label("m_lbRdPlan");
    m_btnStoragePlan = new CPictureButton(layoutWidget);
    m_btnStoragePlan->setObjectName(QStringLiteral("m_btnStoragePlan"));
    m_btnStoragePlan->setFixedSize(31, 17);
    m_btnStoragePlan->setCheckable(true);
    m_lbSVAC = label("m_lbSVAC");
    m_btnShowType = button("m_btnShowType");
    m_btnShowType->setMinimumSize(31, 20);
    // Each entry becomes one grid row, caption in column 0 and button in column 1, so the order
    // here is the order on screen.
    const struct {
        QLabel* caption;
        QWidget* button;
    } rows[] = {
        {m_lbEMap, m_btnEmap}, {m_lbAlarmLink, m_btnAlarm}, {m_lbRdPlan, m_btnStoragePlan}, {m_lbSVAC, m_btnShowType}};
    int row = 0;
    for (const auto& r : rows) {
        gridLayout->addWidget(r.caption, row, 0);
        gridLayout->addWidget(r.button, row, 1);
        ++row;
    }
}

void CToolsMoreWidget::SetTexts() {
    m_lbEMap->setText(Text("Tools.E-Map"));
    m_lbAlarmLink->setText(Text("Tools.AlarmLink:"));
    m_lbRdPlan->setText(Text("Tools.TimeRecord"));
    m_lbSVAC->setText(Text("Tools.ShowType"));
}

void CToolsMoreWidget::ApplySkin() {
    RuntimeState* state = RuntimeState::GetInstance();
    // This type gets its own pair of pictures and a larger button, 97 by 27, which replaces the 31
    // by 17 set in SetupForm. Other types take the picture from the skin configuration.
    if (state->GetOEMType() == 2) {
        setStyleSheet(QStringLiteral("color:rgb(255,255,255);"));
        const QString off = QDir(state->m_buttonsDir).filePath(QStringLiteral("off.png"));
        const QString on = QDir(state->m_buttonsDir).filePath(QStringLiteral("on.png"));
        m_btnStoragePlan->setStyleSheet(QStringLiteral("QToolButton{border:0px;border-radius:5px;}"));
        m_btnStoragePlan->setFixedSize(97, 27);
        // The list is ordered: four off pictures first, then four on pictures.
        m_btnStoragePlan->SetImages({off, off, off, off, on, on, on, on});
    } else {
        state->ApplyPictureButtonSkin(m_btnStoragePlan, QStringLiteral("MainWig_onOFF_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
    }
    int left = 0, top = 0, right = 0, bottom = 0;
    state->GetMainSideMargins(&left, &top, &right, &bottom);
    // The page fills the side column between its margins: a side width of 260 with margins of 5
    // and 5 gives 250. A result of zero or less is not applied, and the width then stays unfixed.
    const int width = state->GetMainSideWidth() - left - right;
    if (width > 0)
        setFixedWidth(width);
    m_btnEmap->setIcon(QIcon(state->GetIconPath(QStringLiteral("map"), QStringLiteral("MainWnd"))));
    m_btnAlarm->setIcon(QIcon(state->GetIconPath(QStringLiteral("alarm"), QStringLiteral("MainWnd"))));
}

// The pane number is ignored, since the backup state is one value for the whole program and not
// one per pane.
void CToolsMoreWidget::SetActiveWnd(int) {
    slot_ChangeBackUpBtn();
}

void CToolsMoreWidget::slot_ShowEmap() {
    // The dialog comes from the main window, so without a window, or when it returns null, the
    // click does nothing.
    CEMapDlg* map = m_window ? m_window->EnsureEMapDlg() : nullptr;
    if (!map)
        return;
    map->resize(m_window->size());
    map->show();
}

void CToolsMoreWidget::slot_ShowAlarmVideoPane() {
    emit sig_showAlarmVideoPane();
}

void CToolsMoreWidget::slot_ChangeStoragePlan(bool) {
    // The state is read once before any request, so a change made by the request can't lead to a
    // second branch in the same click.
    const int state = RuntimeState::GetInstance()->m_nBackupState;
    if (m_window) {
        // State 0 starts, 2 pauses, 1 and 3 resume; another value asks for nothing.
        if (state == kBackupStopped)
            m_window->StartBackupProgram(true);
        else if (state == kBackupRecording)
            m_window->PauseBackupRecording();
        else if (state == 1 || state == 3)
            m_window->ResumeBackupRecording();
    }
    // The click has turned the button over; it shows the backup state again whatever was asked.
    slot_ChangeBackUpBtn();
}

// Checked means state 2 and nothing else. If a click during recording leaves the state at 2 for
// the moment, the button goes back to checked here, and it clears when the main window's signal
// runs this slot after the state has changed.
void CToolsMoreWidget::slot_ChangeBackUpBtn() {
    m_btnStoragePlan->setChecked(RuntimeState::GetInstance()->m_nBackupState == kBackupRecording);
}
