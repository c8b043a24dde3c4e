#pragma once

#include "CMyListItem.h"

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolButton;
class QVBoxLayout;

// One row of the download list: the device and channel, the time span, the state or percentage with
// a thin progress bar, a stop button that pauses and resumes the download and a delete button. The
// row keeps the task id under role 33 and the task state under role 34; the stop button works only
// while the task downloads or is stopped, and the bar of a failed task is red.
class CDownloadListItem : public CMyListItem {
    Q_OBJECT
public:
    static constexpr int kRoleTaskId = 33;
    static constexpr int kRoleState = 34;

    explicit CDownloadListItem(QWidget* parent = nullptr);

    void SetCameraText(const QString& text);
    void SetStartTime(const QString& text);
    void SetEndTime(const QString& text);
    // Position in thousandths: the percentage with one decimal and the bar.
    void SetProgress(int position);
    // A state text; "100%" also fills the bar.
    void SetStatusText(const QString& text);
    void SetData(int role, const QVariant& value) override;

    QString StatusText() const;
    int ProgressValue() const;
    QToolButton* StopButton() const { return m_btnStop; }
    QToolButton* DeleteButton() const { return m_btnDelete; }

signals:
    void pause(bool paused, CDownloadListItem* item);
    void start(bool started, CDownloadListItem* item);
    void remove(CDownloadListItem* item);

public slots:
    void on_m_btnStop_clicked(bool checked);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void SetupForm();
    // The bar's colour: green while the download goes on or is done, red once it failed.
    void SetBarColour(bool failed);
    QToolButton* MakeButton(const char* name, const char* icon);

    QVBoxLayout* m_vItemLayout = nullptr;
    QLabel* m_lbIcon = nullptr;
    QLabel* m_lbCamera = nullptr;
    QToolButton* m_btnStop = nullptr;
    QToolButton* m_btnDelete = nullptr;
    QLabel* m_lbSartTime = nullptr;
    QLabel* m_lbTo = nullptr;
    QLabel* m_lbEndTime = nullptr;
    QLabel* m_lbComplete = nullptr;
    QLabel* m_lbPercentage = nullptr;
    QProgressBar* m_ProgressBar = nullptr;
};
