#pragma once

#include <QWidget>

class QToolButton;

// The last cell of a search result row: a Play link and, for device records, a Download link, each
// reporting the row it belongs to.
class COpratingCell : public QWidget {
    Q_OBJECT
public:
    COpratingCell(int row, QWidget* parent, bool withDownload);

    int Row() const { return m_row; }

signals:
    void play(int row);
    void download(int row);

public slots:
    void onPlay();
    void onDowload();

private:
    QToolButton* NewLink(const char* name, const char* textKey);

    const int m_row;
    QToolButton* m_btnPlay;
    QToolButton* m_btnDownload = nullptr;
};
