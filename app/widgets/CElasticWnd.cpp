/*
 * Stacks a title over a content widget and folds the content when the title is pressed. The panel
 * watches the title through an event filter, so it handles a press first and the title then
 * toggles its own mark. SetExpanded() involves no press, so it sets that mark itself.
 */
#include "CElasticWnd.h"

#include "CEladticTitle.h"
#include "DiscardWidget.h"

#include <QMouseEvent>
#include <QVBoxLayout>

CElasticWnd::CElasticWnd(QWidget* parent) : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(1, 0, 1, 0);
    m_layout->setSpacing(0);
    m_layout->setAlignment(Qt::AlignTop);
}

// The title must not be null, and with isTitle set it must really be a CEladticTitle, since the
// later casts are unchecked.
void CElasticWnd::SetTitleWidget(QWidget* title, bool isTitle) {
    if (m_title) {
        m_layout->removeWidget(m_title);
        // It may be the title whose press is being handled.
        DiscardWidget(m_title);
    }
    m_title = title;
    m_bEladticTitle = isTitle;
    title->installEventFilter(this);
    // Index 0 keeps the title on top even when the content was set first.
    m_layout->insertWidget(0, title);
}

void CElasticWnd::SetWidget(QWidget* content) {
    if (m_content) {
        m_layout->removeWidget(m_content);
        DiscardWidget(m_content);
    }
    m_content = content;
    m_layout->addWidget(content);
}

// Leaves m_bExpanded and the title's mark alone; eventFilter() stores the returned value.
bool CElasticWnd::isExpanding(bool on) {
    if (m_content)
        m_content->setVisible(on);
    if (on)
        emit expanded(this);
    return on;
}

void CElasticWnd::SetExpanded(bool expanded) {
    if (m_content)
        m_content->setVisible(expanded);
    if (m_bEladticTitle)
        static_cast<CEladticTitle*>(m_title)->setChecked(expanded);
    m_bExpanded = expanded;
}

void CElasticWnd::SetFixedExpanded(bool fixed) {
    m_bFixed = fixed;
    if (!fixed)
        return;
    SetExpanded(true);
    if (m_bEladticTitle) {
        auto* title = static_cast<CEladticTitle*>(m_title);
        title->setChecked(true);
        title->SetClickable(false);
    }
}

void CElasticWnd::SetSpacing(int spacing) {
    m_layout->setSpacing(spacing);
}

void CElasticWnd::SetMargin(int margin) {
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

bool CElasticWnd::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Qt delivers the second press of a double click as MouseButtonDblClick, so two quick clicks
    // toggle twice and end in the starting state.
    if (watched == m_title && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (!m_bFixed)
            m_bExpanded = isExpanding(!m_bExpanded);
        emit sig_activeWidget();
    }
    // The press goes on to the title, which toggles its own state when it is clickable.
    return QWidget::eventFilter(watched, event);
}
