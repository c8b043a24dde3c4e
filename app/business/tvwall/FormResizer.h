#pragma once

#include <QVector>
#include <QWidget>

class QFrame;
class SizeHandleRect;

// A widget with an inner frame holding one form window and eight size handles on the frame's
// corners and edge middles. Dragging a handle resizes the FormResizer itself, within its minimum
// size hint, minimum and maximum sizes; the end of a drag that changed the size is announced with
// formWindowSizeChanged, so that an owner can check or correct the result.
class FormResizer : public QWidget {
    Q_OBJECT
public:
    explicit FormResizer(QWidget* parent = nullptr);

    // Replaces the widget held in the inner frame (the old one is taken out, not deleted).
    void setFormWindow(QWidget* window);
    QWidget* formWindow() const { return m_formWindow; }
    // Every handle to state 0 (hidden), 1 (inactive) or 2 (active).
    void setState(int state);
    // Places the handles on the inner frame's corners and edge middles.
    void updateGeometry();
    // The handle of a direction (SizeHandleRect::HandleDirection).
    SizeHandleRect* handle(int direction) const { return m_handles.value(direction); }

signals:
    void formWindowSizeChanged(const QRect& start, const QRect& end);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QFrame* m_frame;
    QVector<SizeHandleRect*> m_handles;
    QWidget* m_formWindow = nullptr;
};
