#pragma once

#include <QFontMetrics>
#include <QGraphicsWidget>
#include <QPointF>
#include <QString>

#include <memory>

class TiXmlElement;

// A device hot spot of a map: one video channel or alarm input, shown as an icon and a label on a
// dark plate. The element belongs to the document; in an editable scene the hot spot can be
// dragged (its position is written back on release) and shows a close box while hovered.
class CMapLabelItem : public QGraphicsWidget {
    Q_OBJECT
public:
    enum Kind { AlarmInput = 0, VideoChannel = 1, Link = 2 };

    CMapLabelItem(TiXmlElement* element, bool editable, QGraphicsItem* parent = nullptr);
    ~CMapLabelItem() override;

    virtual TiXmlElement* GetElement() const { return m_element; }
    virtual void UpdateLabel();
    virtual QPointF IconPos() const { return QPointF(-8, -18); }
    virtual QRectF TextRect() const;
    virtual QRectF CloseRect() const;
    virtual void PaintIcon(QPainter* painter);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    qint64 Key() const { return m_key; }
    void SetKey(qint64 key) { m_key = key; }
    int ItemKind() const { return m_kind; }
    const QString& Label() const { return m_label; }
    int TextColor() const { return m_textColor; }
    bool IsBlinking() const { return m_blinkTimer != 0; }

    // Connects the hot spot's signals to its scene (a CMapScene), once, after it was added.
    void ConnectToScene();
    // Takes the element out of the document and deletes it.
    void RemoveElement();

signals:
    void Clicked();
    void RClicked();
    void DoubleClicked();
    void Clicked(qint64 key);
    void RClicked(qint64 key);
    void DoubleClicked(qint64 key);
    void Clicked(void* item);
    void RClicked(void* item);
    void DoubleClicked(void* item);
    void itemRmoved(qint64 key);
    void itemMoved();

public slots:
    void start(int);
    void start();
    void stop(int);
    void stop();

protected:
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    qint64 m_key = 0;
    int m_kind = AlarmInput;
    TiXmlElement* m_element;
    std::unique_ptr<QFontMetrics> m_metrics;
    QString m_label;
    bool m_dragging = false;
    bool m_editable;
    QPointF m_pressPos;
    QPointF m_pressScenePos;
    int m_textColor = Qt::white;
    int m_blinkTimer = 0;

private:
    int LabelWidth() const;
    bool m_connected = false;
};
