/*
 * Places a search field in the tree's header and feeds the typed text to a filter model that
 * stands between the source model and the view. Typing runs searchActived, which sets the filter
 * and then opens the top-level rows so that matches below them show. Single presses are also
 * reported as signals with their row, and a flag decides whether double clicks reach the tree's
 * own handling.
 */
#include "CMyFilterTreeView.h"

#include "CMyFilterProxyModel.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolButton>

CMyFilterTreeView::CMyFilterTreeView(QWidget* parent)
    : QTreeView(parent), m_searchEdit(new QLineEdit(this)), m_searchButton(new QToolButton(this)),
      m_filterModel(new CMyFilterProxyModel(this)), m_expandOnDoubleClick(true) {
    // The field and button live inside the header, so hiding the header hides the search as well.
    auto* layout = new QHBoxLayout(header());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_searchEdit);
    layout->addWidget(m_searchButton);
    m_searchEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Trees are attached as the source of this filter model; calling setModel again would leave
    // the search without effect.
    setModel(m_filterModel);
    // Even where the model marks an item editable, no click or key starts an edit in this view.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    const QString picture =
        RuntimeState::GetInstance()->GetIconPath(QStringLiteral("search"), QStringLiteral("MainWnd"));
    m_searchButton->setStyleSheet(
        QStringLiteral("QToolButton{border:1px solid #CCCCCC; border-left:0px;background-image:"
                       "url(%1);} QToolButton:pressed{border-style:inset;}")
            .arg(picture));
    m_searchEdit->setStyleSheet(QStringLiteral(
        "QLineEdit{border:1px solid "
        "#CCCCCC;border-right:0px;border-top-right-radius:0px;border-bottom-right-radius:0px;"
        "background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, stop:0 rgba(254, 254, 254, 255), stop:0.339795 "
        "rgba(237, 237, 237, 255), stop:1 rgba(255, 255, 255, 255));}"));
    connect(m_searchEdit, &QLineEdit::textChanged, this, &CMyFilterTreeView::searchActived);
}

void CMyFilterTreeView::patternChanged(const QString& text) {
    // Every character stands for itself: what the operator types is never a pattern.
    m_filterModel->setFilterRegularExpression(
        QRegularExpression(QRegularExpression::escape(text), QRegularExpression::CaseInsensitiveOption));
}

void CMyFilterTreeView::searchActived(const QString& text) {
    patternChanged(text);
    // The filter is already set, so this walks only the rows that remain. Rows that were filtered
    // out come back closed, which is why they are opened on each change.
    for (int row = 0; row < m_filterModel->rowCount(); ++row) {
        const QModelIndex index = m_filterModel->index(row, 0);
        if (!isExpanded(index))
            expand(index);
    }
}

void CMyFilterTreeView::mousePressEvent(QMouseEvent* event) {
    // buttons() holds all the buttons that are down, so a press made while another button is held
    // matches neither branch and only reaches the tree.
    if (event->buttons() == Qt::RightButton) {
        // The tree has to handle the press first, since that makes the row under the pointer
        // current.
        QTreeView::mousePressEvent(event);
        if (currentIndex().isValid())
            emit rightClicked(currentIndex());
    } else if (event->buttons() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->pos());
        if (index.isValid())
            emit leftClicked(index, event);
    }
    QTreeView::mousePressEvent(event);
}

void CMyFilterTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The tree's handler emits doubleClicked itself, so the signal is sent by hand only when that
    // handler is skipped.
    if (m_expandOnDoubleClick)
        QTreeView::mouseDoubleClickEvent(event);
    else
        emit doubleClicked(currentIndex());
}
