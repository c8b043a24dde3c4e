#pragma once

#include "VideoPaneTypes.h"

#include <QFrame>
#include <QPoint>

class QLabel;
class QMyLabel;
class QSubWidget;

// One pane of the pane grid: a thin title bar above the video area. It turns the video area's mouse
// actions into the grid's signals, each carrying the pane number, and shows messages, titles and, in
// playback panes, a speed text. Its parent is the grid, whose signals and slots it connects by name.
class CVideoWidget : public QFrame {
    Q_OBJECT

public:
    CVideoWidget(QWidget* parent, int paneNo);
    ~CVideoWidget() override;

    virtual void SetActive(bool active);
    virtual QString GetSpeedText();

    // The video area's mouse mode (see QSubWidget::SetFunctionMode) and cursor kind.
    void SetFunctionMode(int mode);
    void SetCursorKind(int kind);

    int PaneNo() const { return m_paneNo; }
    bool IsActive() const { return m_active; }
    QSubWidget* VideoArea() const { return m_subWidget; }
    QMyLabel* Surface() const;
    QWidget* TitleBar() const { return m_titleBar; }
    QLabel* TitleLabel() const { return m_titleLabel; }
    const QString& Title() const { return m_title; }
    const QString& TitleSuffix() const { return m_titleSuffix; }

signals:
    void sig_activWnd(int paneNo);
    void sig_OnMouseRightBtnClick(int paneNo);
    void sig_OnBtnClick(int paneNo, Btn_type_EX code);
    void sig_dbWndclick(int paneNo, int regionZoom);
    void sig_setBtnCheck(Btn_type_EX code, bool checked);
    void sig_resetWnd();
    void sig_wndMesInfo(WndMessage_type kind, int value, QString text);
    void sig_sendPtzCommand(int paneNo, int code, int stop);
    void sig_RectanglePoint(int paneNo, QPoint start, QPoint end);

public slots:
    void slot_onMousePress(QSubWidget* area);
    void slot_OnMouseRightClick();
    void slot_dbVideoWidget(int paneNo, int regionZoom);
    void slot_sendPtzCommand(int code, int stop);
    void slot_RectanglePoint(QPoint start, QPoint end);
    void slot_SendClose();
    virtual void slot_setBtnCheck(Btn_type_EX code, bool checked);
    virtual void slot_resetWnd();
    virtual void slot_wndMesInfo(WndMessage_type kind, int value, QString text);

protected:
    QString m_speedText;

private:
    void ShowTitle();

    int m_paneNo;
    bool m_active = false;
    QString m_title;
    QString m_titleSuffix;
    QString m_shownTitle;
    QWidget* m_titleBar;
    QLabel* m_titleLabel;
    QSubWidget* m_subWidget;
};
