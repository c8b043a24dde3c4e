/*
 * Shows one or two link-like buttons and turns their clicks into play and download signals that
 * carry the row number given at construction. That number is fixed, so a cell whose row moves has
 * to be made anew.
 */
#include "COpratingCell.h"

#include "CInitLanguage.h"

#include <QHBoxLayout>
#include <QSpacerItem>
#include <QToolButton>

COpratingCell::COpratingCell(int row, QWidget* parent, bool withDownload) : QWidget(parent), m_row(row) {
    auto* layout = new QHBoxLayout(this);
    m_btnPlay = NewLink("m_btnPlay", "Playback.Play");
    connect(m_btnPlay, &QToolButton::clicked, this, &COpratingCell::onPlay);
    layout->addWidget(m_btnPlay);
    if (withDownload) {
        // Without a download link m_btnDownload stays null, and the spacer in the other branch
        // keeps Play at the left edge.
        m_btnDownload = NewLink("m_btnDownload", "Playback.Download");
        connect(m_btnDownload, &QToolButton::clicked, this, &COpratingCell::onDowload);
        layout->addWidget(m_btnDownload);
    } else {
        layout->setAlignment(Qt::AlignLeft);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addItem(new QSpacerItem(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    }
}

QToolButton* COpratingCell::NewLink(const char* name, const char* textKey) {
    auto* link = new QToolButton(this);
    link->setObjectName(QLatin1String(name));
    QFont linkFont = font();
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    link->setFont(linkFont);
    link->setCursor(Qt::OpenHandCursor);
    // Removes the button frame, so that with the underlined font it reads as a link.
    link->setStyleSheet(QStringLiteral("QToolButton{border:0px;color:blue}"));
    link->setText(CInitLanguage::GetInstance()->GetText(QLatin1String(textKey)));
    return link;
}

void COpratingCell::onPlay() {
    emit play(m_row);
}

void COpratingCell::onDowload() {
    emit download(m_row);
}
