#pragma once

#include <QWidget>

class QVBoxLayout;

// A collapsible panel: a title widget over a content widget that a left press (or double click)
// on the title shows or hides, unless the panel is locked open. Every such press also emits
// sig_activeWidget().
class CElasticWnd : public QWidget {
    Q_OBJECT
public:
    explicit CElasticWnd(QWidget* parent = nullptr);

    // Replaces the title; isTitle tells that it is a CEladticTitle, which then mirrors the state.
    void SetTitleWidget(QWidget* title, bool isTitle);
    void SetWidget(QWidget* content);
    // Shows or hides the content without emitting expanded().
    void SetExpanded(bool expanded);
    // Locks the panel open (its title no longer toggles it), or unlocks it.
    void SetFixedExpanded(bool fixed);
    void SetSpacing(int spacing);
    void SetMargin(int margin);
    bool IsExpanded() const { return m_bExpanded; }

signals:
    void expanded(QWidget* panel);
    void sig_activeWidget();

public slots:
    // Shows or hides the content; when shown emits expanded(this). Returns on.
    bool isExpanding(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QWidget* m_title = nullptr;
    QWidget* m_content = nullptr;
    bool m_bExpanded = false;
    bool m_bFixed = false;
    bool m_bEladticTitle = false;
};
