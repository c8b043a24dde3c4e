#pragma once

#include <QList>
#include <QSplitter>

// A skinned splitter that reports its section sizes whenever it is shown or resized, so that
// column headers can keep rows below them aligned. Drags of a handle are reported by the
// standard splitterMoved(int,int) only.
class CSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit CSplitter(QWidget* parent = nullptr);

signals:
    void splitterMoved(QList<int>& sizes);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void EmitSizes();
};
