/*
 * Shows the device's counts and one 16-byte block as hexadecimal text, and turns button clicks
 * into calls of the host's callbacks. Both directions pass through CallGet and CallSet, which keep
 * m_busy set while the host's function runs, so a callback that lets GUI events through cannot
 * start a second call. A callback result of 0 counts as success and anything else as failure. Text
 * to be written goes through ParseBlock first, and refused text does not reach the host.
 */
#include "ConfigurePanel.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cstdint>
#include <cstring>

ConfigurePanel::ConfigurePanel(QWidget* host, const QMap<QString, QString>& texts) : QWidget(host), m_texts(texts) {
    setObjectName(QStringLiteral("ConfigurePanel"));
    auto* layout = new QVBoxLayout(this);
    m_labCounts = new QLabel(this);
    m_labCounts->setObjectName(QStringLiteral("m_labCounts"));
    m_labCounts->setTextFormat(Qt::PlainText);
    layout->addWidget(m_labCounts);
    auto* block = new QHBoxLayout;
    auto* label = new QLabel(Text("Remote.Block", "Block %1:").arg(kConfigureBlockCommand), this);
    m_edBlock = new QLineEdit(this);
    m_edBlock->setObjectName(QStringLiteral("m_edBlock"));
    m_edBlock->setPlaceholderText(QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
    block->addWidget(label);
    block->addWidget(m_edBlock, 1);
    layout->addLayout(block);
    auto* buttons = new QHBoxLayout;
    m_btnRead = new QPushButton(Text("Remote.Read", "Read"), this);
    m_btnRead->setObjectName(QStringLiteral("m_btnRead"));
    m_btnWrite = new QPushButton(Text("Remote.Write", "Write"), this);
    m_btnWrite->setObjectName(QStringLiteral("m_btnWrite"));
    m_labState = new QLabel(this);
    m_labState->setObjectName(QStringLiteral("m_labState"));
    // A refusal quotes what was typed: shown as typed, never as markup.
    m_labState->setTextFormat(Qt::PlainText);
    m_labState->setWordWrap(true);
    buttons->addWidget(m_btnRead);
    buttons->addWidget(m_btnWrite);
    buttons->addWidget(m_labState, 1);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(m_btnRead, &QPushButton::clicked, this, &ConfigurePanel::slot_ReadBlock);
    connect(m_btnWrite, &QPushButton::clicked, this, &ConfigurePanel::slot_WriteBlock);
    // Needs both buttons to exist. No callback is set yet, so both start disabled until
    // SetCallbacks.
    SetBusy(false);
}

// A key that is missing or has an empty text gives the fallback. Texts with %1 and the like are
// filled in by the caller.
QString ConfigurePanel::Text(const char* key, const char* fallback) const {
    const QString text = m_texts.value(QLatin1String(key));
    return text.isEmpty() ? QLatin1String(fallback) : text;
}

void ConfigurePanel::SetCallbacks(ConfigureGetConfigFunc get, ConfigureSetConfigFunc set, void* user) {
    m_get = get;
    m_set = set;
    m_user = user;
    // Passes the present state on, so callbacks exchanged during a call do not enable the buttons
    // early.
    SetBusy(m_busy);
}

void ConfigurePanel::SetBusy(bool busy) {
    m_busy = busy;
    m_btnRead->setEnabled(!busy && m_get);
    m_btnWrite->setEnabled(!busy && m_set);
}

int ConfigurePanel::CallGet(int command, int channel, void* input, void* output, int extra) {
    // The result -2 stands for both cases, no callback and a call still running; the host is not
    // called in either.
    if (!m_get || m_busy)
        return -2;
    SetBusy(true);
    const int result = m_get(command, channel, input, output, m_user, extra);
    SetBusy(false);
    return result;
}

int ConfigurePanel::CallSet(int command, int channel, void* input, int extra) {
    if (!m_set || m_busy)
        return -2;
    SetBusy(true);
    const int result = m_set(command, channel, input, m_user, extra);
    SetBusy(false);
    return result;
}

void ConfigurePanel::ShowOutcome(bool ok) {
    m_labState->setText(ok ? Text("Remote.Done", "Done") : Text("Remote.Failed", "Failed"));
}

void ConfigurePanel::Refresh() {
    // Cleared before the counts are read, so the former device's block is gone even when that read
    // fails.
    m_edBlock->clear();
    m_labState->clear();
    // 36 / 4 = 9 integers, zeroed beforehand; the first five are shown.
    int32_t counts[kConfigureCountsBytes / 4] = {};
    if (CallGet(kConfigureCountsCommand, 0, nullptr, counts, 0) != 0) {
        m_labCounts->setText(Text("Remote.Failed", "Failed"));
        return;
    }
    m_labCounts->setText(Text("Remote.Counts", "Channels: %1, alarm inputs: %2, alarm outputs: %3, audio: %4, IP: %5")
                             .arg(counts[0])
                             .arg(counts[1])
                             .arg(counts[2])
                             .arg(counts[3])
                             .arg(counts[4]));
}

void ConfigurePanel::slot_ReadBlock() {
    uint8_t block[kConfigureBlockBytes] = {};
    // Channel -1 because the device keeps this block for all channels at once. When the read
    // fails, the field keeps its text.
    const bool ok = CallGet(kConfigureBlockCommand, -1, nullptr, block, 0) == 0;
    if (ok)
        m_edBlock->setText(QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(block), sizeof block).toHex(' ')));
    ShowOutcome(ok);
}

QString ConfigurePanel::ParseBlock(const QString& text, QByteArray* bytes) const {
    // Bytes as pairs of hexadecimal digits, blanks between pairs allowed; nothing else.
    static const QRegularExpression pairs(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    bytes->clear();
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // Checked first because fromHex skips characters that are not hexadecimal digits instead
        // of failing. "0a0B 1" gives two bytes from its first word and is then refused for "1".
        if (!pairs.match(word).hasMatch())
            return Text("Remote.NotHex",
                        "Not written: %1 is not bytes in hexadecimal (pairs of the digits 0-9 and a-f).")
                .arg(word);
        bytes->append(QByteArray::fromHex(word.toLatin1()));
    }
    // Fifteen pairs are refused with "holds 15 bytes and must hold 16".
    if (bytes->size() != kConfigureBlockBytes)
        return Text("Remote.WrongSize", "Not written: the block holds %1 bytes and must hold %2.")
            .arg(bytes->size())
            .arg(kConfigureBlockBytes);
    // An empty reason means that the block was accepted.
    return QString();
}

void ConfigurePanel::slot_WriteBlock() {
    QByteArray bytes;
    const QString refused = ParseBlock(m_edBlock->text(), &bytes);
    if (!refused.isEmpty()) {
        m_labState->setText(refused);
        return;
    }
    uint8_t block[kConfigureBlockBytes] = {};
    // ParseBlock accepted the text, so bytes holds exactly 16 bytes and the copy stays within it.
    std::memcpy(block, bytes.constData(), sizeof block);
    ShowOutcome(CallSet(kConfigureBlockCommand, -1, block, 0) == 0);
}
