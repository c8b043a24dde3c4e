#pragma once

#include <QWidget>

class QLabel;
class QListWidget;
class QListWidgetItem;
class QToolButton;

// One applied camera of the recording plan page: an icon, the camera's name and a close button
// that takes the row off its list.
class CCameraItem : public QWidget {
    Q_OBJECT
public:
    CCameraItem(QListWidget* list, QListWidgetItem* item, QWidget* parent = nullptr);

    // Sets the name, which is also the tool tip (as plain text). The row shows it whole when it fits
    // and without its middle when it does not; Text() is the whole name.
    void SetText(const QString& text);
    QString Text() const;
    QListWidgetItem* Item() const { return m_item; }

signals:
    void removeItem(QListWidgetItem* item);
    void removeItem(CCameraItem* row);

public slots:
    // Tells the page, then takes the row off the list and frees its list item.
    void on_closeBtn_clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowName();

    QString m_text;
    QLabel* m_icon;
    QLabel* m_name;
    QToolButton* m_closeBtn;
    QListWidget* m_list;
    QListWidgetItem* m_item;
};
