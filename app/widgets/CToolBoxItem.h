#pragma once

#include <QColor>
#include <QPointer>
#include <QToolButton>

// The title button of one CMyToolBox entry, styled from the skin group "ItemTitle_type<style>".
// A left press only reports pressed(this); the box opens the entry through SetSelected.
class CToolBoxItem : public QToolButton {
    Q_OBJECT
public:
    CToolBoxItem(const QString& title, QWidget* page, int styleType);

    // Stores the page the entry opens and hides it.
    void SetPage(QWidget* page);
    QWidget* Page() const { return m_page; }
    // The title the entry paints.
    const QString& Title() const { return m_title; }
    // Opens or closes the entry: its page shown, its title bold and its button checked.
    void SetSelected(bool selected);

signals:
    void pressed(QWidget* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> m_page;
    int m_nStyleType;
    QString m_title;
    bool m_bHover = false;
    int m_nTextStart = 10;
    QRgb m_normalColor = 0;
    QRgb m_checkedColor = 0;
};
