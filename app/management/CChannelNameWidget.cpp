/*
 * Edits one device's channel names in a block read from the device and written back whole. Exec
 * sends the read and waits in a nested event loop; onGetChannelName ends the wait, and on success
 * ShowNames copies the block into m_names. The sixteen edits are a window on that block: turning a
 * page stores them before the other page is shown, and OK stores the page in view before the block
 * is sent. OK stays disabled until a read of the current device has succeeded.
 */
#include "CChannelNameWidget.h"

#include "CConfigureHandle.h"
#include "FormWidgets.h"

#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kNameChars = 32;

// The length is bounded by the field, so a name that fills it without a closing NUL is still read
// correctly.
QString NameOf(const ChannelNameEntry& entry) {
    return QString::fromUtf8(entry.name, int(strnlen(entry.name, sizeof entry.name)));
}

// The whole name field becomes the text and a NUL; a text longer than the field is cut before the
// character that would not fit whole.
void StoreName(ChannelNameEntry* entry, const QString& text) {
    QByteArray utf8 = text.toUtf8();
    int length = std::min(utf8.size(), int(sizeof entry->name) - 1);
    // Steps back over UTF-8 continuation bytes. In a field of 8 bytes, "abcdef" and a two-byte
    // letter need 8; length starts at 7, which is the letter's second byte, so it drops to 6 and
    // the letter is left out whole.
    while (length > 0 && length < utf8.size() && (uchar(utf8[length]) & 0xC0) == 0x80)
        --length;
    // Clearing first supplies the closing NUL and removes what a longer earlier name left behind.
    std::memset(entry->name, 0, sizeof entry->name);
    std::memcpy(entry->name, utf8.constData(), size_t(length));
}

// The first position has the bare stem, the next ones count from 2: "label", "label_2", up to
// "label_16".
QString PositionName(const char* stem, int position) {
    const QString name = QLatin1String(stem);
    return position == 0 ? name : QStringLiteral("%1_%2").arg(name).arg(position + 1);
}

} // namespace

CChannelNameWidget::CChannelNameWidget(QWidget* parent) : CTitleDialog(parent) {
    BuildForm();
    connect(m_btnOK, &QPushButton::clicked, this, &CChannelNameWidget::slot_onOkClick);
    connect(m_btnCancel, &QPushButton::clicked, this, &CChannelNameWidget::slot_onCancelClick);
    connect(m_btnPre, &QToolButton::clicked, this, &CChannelNameWidget::slot_onPrevious);
    connect(m_btnNext, &QToolButton::clicked, this, &CChannelNameWidget::slot_onNextPage);
}

CChannelNameWidget::~CChannelNameWidget() = default;

void CChannelNameWidget::BuildForm() {
    setObjectName(QStringLiteral("CChannelNameWidget"));
    auto* form = Named<QWidget>(this, "CChannelNameForm");
    form->setFixedSize(381, 393);
    auto* layout = NamedLayout<QVBoxLayout>(form, "verticalLayout");
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    for (int p = 0; p < kPositions; ++p) {
        m_labels[p] = new QLabel(QString::number(p + 1), form);
        m_labels[p]->setObjectName(PositionName("label", p));
        m_edits[p] = new QLineEdit(form);
        m_edits[p]->setObjectName(PositionName("lineEdit", p));
        m_edits[p]->setMaxLength(kNameChars);
        // Two label and edit pairs to a row: position 5 goes to row 2, its label in column 2 and
        // its edit in column 3.
        grid->addWidget(m_labels[p], p / 2, (p % 2) * 2);
        grid->addWidget(m_edits[p], p / 2, (p % 2) * 2 + 1);
    }
    layout->addLayout(grid);
    auto* pages = new QHBoxLayout;
    m_btnPre = Named<QToolButton>(form, "m_btnPre");
    m_btnPre->setText(QStringLiteral("<"));
    m_btnNext = Named<QToolButton>(form, "m_btnNext");
    m_btnNext->setText(QStringLiteral(">"));
    pages->addStretch();
    pages->addWidget(m_btnPre);
    pages->addWidget(m_btnNext);
    layout->addLayout(pages);
    auto* buttons = new QHBoxLayout;
    m_btnOK = Named<QPushButton>(form, "m_btnOK");
    m_btnOK->setText(QStringLiteral("OK"));
    m_btnCancel = Named<QPushButton>(form, "m_btnCancel");
    m_btnCancel->setText(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    layout->addLayout(buttons);
    // Nothing is read yet: there is nothing to write.
    m_btnOK->setEnabled(false);
    ContentLayout()->addWidget(form);
}

int CChannelNameWidget::Shown() const {
    // A negative count shows no channel, and a count above the block's size cannot lead past its
    // last entry.
    return std::clamp(m_channelCount, 0, kEntries);
}

void CChannelNameWidget::Exec(long deviceId, int channelCount) {
    // A read still waiting belongs to the device edited before; it ends here.
    emit sig_exit();
    m_deviceId = deviceId;
    m_channelCount = channelCount;
    // Cleared before the request, since the answer may come while GetChannelNames is still
    // running.
    m_answered = false;
    m_btnOK->setEnabled(false);
    CConfigureHandle::GetInstance()->GetChannelNames(deviceId);
    // With the answer already in, sig_exit has been emitted, and a loop started now would have
    // nothing to end it.
    if (m_answered)
        return;
    QEventLoop loop;
    connect(this, &CChannelNameWidget::sig_exit, &loop, &QEventLoop::quit);
    // A count rather than a flag: a second Exec can run inside the first one's loop, and the first
    // returns only after the second has.
    ++m_waits;
    loop.exec();
    --m_waits;
}

void CChannelNameWidget::onGetChannelName(long deviceId, const RQ_CHANNELNAME_CFG& names, int result) {
    if (deviceId != m_deviceId)
        return;
    // A failed read ends the wait too; it just leaves OK disabled.
    m_answered = true;
    emit sig_exit();
    if (result != 0)
        return;
    ShowNames(names, m_channelCount);
    m_btnOK->setEnabled(true);
}

void CChannelNameWidget::ShowNames(const RQ_CHANNELNAME_CFG& names, int channelCount) {
    m_channelCount = channelCount;
    m_names = names;
    ShowPage(0);
    // Sixteen channels fit one page, so the arrows appear from seventeen on.
    const bool paged = channelCount > kPositions;
    m_btnPre->setVisible(paged);
    m_btnNext->setVisible(paged);
    m_btnPre->setEnabled(false);
    m_btnNext->setEnabled(true);
}

void CChannelNameWidget::StorePage(int first) {
    for (int p = 0; p < kPositions; ++p)
        StoreName(&m_names.entries[first + p], m_edits[p]->text());
}

void CChannelNameWidget::ShowPage(int first) {
    // Remembers which entries the edits stand for; OK needs it to store them in the right place.
    m_secondPage = first != 0;
    for (int p = 0; p < kPositions; ++p) {
        m_labels[p]->setText(QString::number(first + p + 1));
        const bool present = first + p < Shown();
        if (present)
            m_edits[p]->setText(NameOf(m_names.entries[first + p]));
        m_edits[p]->setEnabled(present);
    }
}

void CChannelNameWidget::slot_onNextPage() {
    m_btnPre->setEnabled(true);
    m_btnNext->setEnabled(false);
    // Must come before ShowPage, which overwrites the same edits with the second page's names.
    StorePage(0);
    ShowPage(kPositions);
}

void CChannelNameWidget::slot_onPrevious() {
    m_btnPre->setEnabled(false);
    m_btnNext->setEnabled(true);
    StorePage(kPositions);
    ShowPage(0);
}

void CChannelNameWidget::slot_onOkClick() {
    // The slot is public and can be called without the button, so the state is checked here as
    // well.
    if (!m_btnOK->isEnabled())
        return;
    // With 20 channels and the second page in view, first is 16 and the loop stores entries 16 to
    // 19. The first page was stored when it was left.
    const int first = m_secondPage ? kPositions : 0;
    for (int p = 0; p < kPositions && first + p < Shown(); ++p)
        StoreName(&m_names.entries[first + p], m_edits[p]->text());
    CConfigureHandle::GetInstance()->SetChannelNames(m_deviceId, m_names);
    accept();
}

void CChannelNameWidget::slot_onCancelClick() {
    reject();
}
