#pragma once

#include "CMyToolButton.h"

#include <QMap>
#include <QRect>
#include <QVariant>

// One entry of a CMyCtrlList: a checkable text button with a small close box at its right edge
// (a release inside it after a press inside it emits close(this)), a user value and a map of data
// by role for the lists built on it.
class CMyListItem : public CMyToolButton {
    Q_OBJECT
public:
    explicit CMyListItem(QWidget* parent = nullptr);
    // An entry with a text, styled from the skin's list-entry picture.
    CMyListItem(const QString& text, QWidget* parent = nullptr);

    virtual void SetData(int role, const QVariant& value);
    // The value stored under role, or an invalid value (the role then exists with it).
    QVariant Data(int role);

    // Free for the owning list: it keeps a handle of its record here.
    void SetUserValue(qint64 value) { m_nUserValue = value; }
    qint64 UserValue() const { return m_nUserValue; }

    QRect CloseBox() const { return m_closeRect; }

signals:
    void close(CMyListItem* item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QRect TextArea() const override;

private:
    void Init();
    void PlaceCloseBox();

    QRect m_closeRect;
    bool m_bOverClose = false;
    bool m_bClosePressed = false;
    qint64 m_nUserValue = 0;
    QMap<int, QVariant> m_data;
};
