#pragma once

#include <QDialog>
#include <QPoint>

class QFrame;
class QLabel;
class QToolButton;
class QVBoxLayout;

// Frameless dialog base: a thin title bar with the title and a close button above a bordered
// content area; the window is dragged by its upper band. Subclasses add their form to
// ContentLayout().
class CTitleDialog : public QDialog {
    Q_OBJECT
public:
    // Height of the band from the top edge by which the window is dragged.
    static constexpr int kDragBand = 50;

    explicit CTitleDialog(QWidget* parent = nullptr);
    ~CTitleDialog() override;

    // Shows the text in the title bar (callers pass translated text); the native title stays.
    void SetWndTitle(const QString& title);
    void SetCloseBtnVisible(bool visible);

public slots:
    // Hides the dialog; a modal run then ends rejected.
    virtual void slot_Closewindow();

protected:
    QVBoxLayout* ContentLayout() const { return m_contentLayout; }
    // Adds a form panel whose children are placed by coordinates to the content layout. Such a
    // panel has no size of its own to offer the layout; it asks for the room its children take,
    // and at least the room the dialog's least height leaves for it. Call after setting that.
    void AddForm(QWidget* form);
    // A form added with AddForm whose children moved or grew: it is made as large again as they
    // and the dialog's least size need, so that nothing of it lies outside what is shown.
    void RefitForm(QWidget* form);
    // Gives the dialog the height its contents ask for at its present width, within its least and
    // greatest height, so that nothing is squeezed and no empty band is left below the contents.
    // Call after rows were shown, hidden or have grown.
    void FitHeightToContents();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Border colour, backgrounds and the close icon from the skin.
    void ApplySkin();

    QFrame* m_frameTitleBar;
    QLabel* m_labTitle;
    QToolButton* m_btnClose;
    QFrame* m_frameBackground;
    QVBoxLayout* m_contentLayout;

    bool m_bDragging = false;
    QPoint m_windowAtPress;
    QPoint m_pointerAtPress;
};
