#pragma once

#include "FormResizer.h"

#include <QPoint>
#include <QRect>
#include <QVector>

#include <cstdint>

class CMyLabel;
class QToolButton;

// One monitor window of the TV-wall canvas: a title bar with the decoder's name, the division
// button and the close button above 2 x 2 screen cells. Decoders are dropped on it from the device
// tree; in the layout mode it is moved with the mouse and resized with its size handles, in the
// tour mode a press on a screen cell selects that decoder channel.
class CGridPanelItem : public FormResizer {
    Q_OBJECT
public:
    explicit CGridPanelItem(QWidget* parent = nullptr);
    ~CGridPanelItem() override;

    // Shows the decoder's name (its address when the name is empty) and takes its id; an id that
    // names no device gives the title "TVWall.No Device" and the decoder id 0.
    void setDecoder(uint32_t decoderId);
    uint32_t decoderId() const { return m_decoderId; }
    int screenCount() const { return m_screenCount; }
    // 4: four screens, button enabled and checked; 1: one screen, enabled; anything else (the
    // decoder is offline or its division unknown): one screen, button disabled, its tooltip saying
    // why (no decoder, the decoder offline, or its division not read).
    void setScreenDivision(int division);
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // Text of screen cell 0 to 3; other cell numbers change nothing.
    void setScreenText(const QString& text, int cell);

    QString title() const;
    CMyLabel* screenCell(int cell) const { return m_screenCells.value(cell); }
    QToolButton* divisionButton() const { return m_divisionButton; }
    QToolButton* closeButton() const { return m_closeButton; }

public slots:
    void changeScreenNum(bool fourScreens, bool notice);
    void changeScreenNum(bool fourScreens);
    void itemSizeChanged(const QRect& start, const QRect& end);
    void deleteSelfClicked();

signals:
    void needMoveTo(QWidget* item, QRect& rect);
    void itemSizeChanged(QWidget* item, QRect start, QRect geometry);
    void itemRemoved(CGridPanelItem* item);
    void channelFocused(int decoderId, int cell);
    void decoderSeted(ulong decoderId, ulong previousId, CGridPanelItem* item);
    void screenNumChanged(ulong decoderId, int screenCount);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setupUi();
    // Removal asked from inside an event of this window or a child runs once that event is done.
    void queueRemoval();
    // Why the division button is disabled.
    QString divisionUnknownText() const;
    // Takes one dropped decoder; false when the drop ends here.
    bool takeDecoder(uint32_t decoderId);

    uint32_t m_decoderId = 0;
    int m_screenCount = 1;
    bool m_editable = true;
    bool m_dragging = false;
    QPoint m_dragStartPos;
    QPoint m_dragStartMouse;
    CMyLabel* m_titleLabel = nullptr;
    QToolButton* m_divisionButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QVector<CMyLabel*> m_screenCells;
};
