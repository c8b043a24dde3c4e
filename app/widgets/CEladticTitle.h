#pragma once

#include <QLabel>

// The title of a collapsible panel: a white text that shows the panel's state either by a skin
// picture (mode 0: "eladtic" collapsed, "eladticck" expanded) or by a small black triangle drawn
// at its right (any other mode: pointing right collapsed, down expanded). A left click on a
// clickable title toggles it.
class CEladticTitle : public QLabel {
    Q_OBJECT
public:
    // A drawn title without text.
    explicit CEladticTitle(QWidget* parent = nullptr);
    CEladticTitle(const QString& text, int mode);

    // Switches to a drawn title with the text in bold, as wide as the text.
    void SetTitleText(const QString& text);
    void SetClickable(bool clickable) { m_bClickable = clickable; }
    bool IsChecked() const { return m_bChecked; }

signals:
    void clicked();
    void checked(bool on);

public slots:
    void setChecked(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_labText;
    bool m_bChecked = false;
    int m_nMode = 1;
    bool m_bClickable = true;
};
