/*
 * Helpers for the frame of a page: they skin and size the system buttons, hide tabs the user has
 * no right to, and reveal panels at the window's edges. They keep no state and work on the widgets
 * passed in, with skin and rights read from the two singletons.
 */
#include "PageFrame.h"

#include "CPictureButton.h"
#include "DataCenter.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QPoint>

namespace PageFrame {

void ApplySystemButtons(QWidget* strip, QHBoxLayout* layout, CPictureButton* minimise, CPictureButton* maximise,
                        CPictureButton* close) {
    RuntimeState* state = RuntimeState::GetInstance();
    const QString pictures = QStringLiteral("PicSetting.Conf");
    state->ApplyPictureButtonSkin(minimise, QStringLiteral("MainWig_Min_Btn"), pictures);
    state->ApplyPictureButtonSkin(close, QStringLiteral("MainWig_Close_Btn"), pictures);
    state->ApplyPictureButtonSkin(maximise, QStringLiteral("MainWig_MaxNorm_Chk"), pictures);
    const int32_t* sizes = state->m_sysButtons; // width, height, single width, single height, spacing
    strip->setFixedSize(sizes[0], sizes[1]);
    for (CPictureButton* button : {minimise, maximise, close})
        button->setFixedSize(sizes[2], sizes[3]);
    layout->setSpacing(sizes[4]);
}

void ApplyTabRights(QWidget* users, QWidget* playback, QWidget* devices, QWidget* business) {
    DataCenter* store = DataCenter::GetInstance();
    // An administrator's tabs are left as they are, not shown again if hidden before.
    if (store->IsAdmin())
        return;
    users->setVisible(false);
    playback->setVisible(store->HasRight(1));
    devices->setVisible(store->HasRight(4));
    // Any one of these four rights is enough to show the tab.
    business->setVisible(store->HasRight(0) || store->HasRight(3) || store->HasRight(6) || store->HasRight(7));
}

void RevealAtEdge(const QPoint& at, int windowWidth, bool sideOnRight, QWidget* titleBand, QWidget* sidePanel) {
    constexpr int kRevealEdge = 3;
    if (at.y() < kRevealEdge)
        titleBand->show();
    // In a window 1000 wide the right edge reacts from x 998, the left one up to x 2. Panels are
    // only shown here; hiding them is up to the caller.
    if (sideOnRight ? at.x() > windowWidth - kRevealEdge : at.x() < kRevealEdge)
        sidePanel->show();
}

} // namespace PageFrame
