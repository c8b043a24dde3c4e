#pragma once

class CPictureButton;
class QHBoxLayout;
class QPoint;
class QWidget;

// What the main window and the playback page, which repeats the main window's frame, share of it.
namespace PageFrame {

// The system buttons' pictures (minimise, maximise/restore, close) and the sizes of their strip
// from the skin.
void ApplySystemButtons(QWidget* strip, QHBoxLayout* layout, CPictureButton* minimise, CPictureButton* maximise,
                        CPictureButton* close);

// The page tabs the signed-in user may see: every tab for the system manager; otherwise no users tab,
// the playback tab with right 1, the devices tab with right 4, the business tab with one of the
// rights 0, 3, 6 and 7. The other tabs are always shown.
void ApplyTabRights(QWidget* users, QWidget* playback, QWidget* devices, QWidget* business);

// Full screen: the pointer at a window point within 3 pixels of the top edge shows the title band, at
// the side panel's edge (right or left) the side panel.
void RevealAtEdge(const QPoint& at, int windowWidth, bool sideOnRight, QWidget* titleBand, QWidget* sidePanel);

} // namespace PageFrame
