#pragma once

#include <QListWidgetItem>

class TiXmlElement;

// An entry of the e-map picture list; m_element is the picture's IMG element in the document.
class CMyListWidgetItem : public QListWidgetItem {
public:
    CMyListWidgetItem(const QIcon& icon, const QString& text, QListWidget* list = nullptr)
        : QListWidgetItem(icon, text, list) {}

    TiXmlElement* m_element = nullptr;
};
