#pragma once

#include <QMimeData>
#include <QStringList>

#include <cstdint>

// Drag payload of one in-process item: the format "mydata" carries no bytes, the receiver takes the
// item value instead. Trees of the widget kit put an item's stored value in it; the e-map editor's
// picture list puts a pointer to the dragged entry.
class MyMimeData : public QMimeData {
    Q_OBJECT
public:
    MyMimeData();

    void SetItem(intptr_t item) { m_item = item; }
    intptr_t GetItem() const { return m_item; }

    // "mydata" is present; every other format is answered by QMimeData.
    bool hasFormat(const QString& mimeType) const override;
    // The format list: "mydata".
    QStringList formats() const override { return m_formats; }

private:
    intptr_t m_item = 0;
    QStringList m_formats;
};
