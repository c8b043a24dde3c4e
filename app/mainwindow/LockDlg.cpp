/*
 * Covers the console with a password prompt and records locking, refusals and unlocking in the
 * audit log. Showing the dialog sets m_locked and registers it in g_shown, through which KeepOnTop
 * finds it. A correct password clears m_locked and accepts the dialog, and the hide that follows
 * clears g_shown. Close requests and the Escape key are swallowed, so they don't end the lock.
 */
#include "LockDlg.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "ClientLog.h"
#include "DataCenter.h"
#include "FormWidgets.h"
#include "PasswordDialogForm.h"
#include "RuntimeState.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QHideEvent>
#include <QShowEvent>

namespace {
// The lock that is up (GUI thread only).
LockDlg* g_shown = nullptr;
} // namespace

LockDlg::LockDlg(QWidget* parent) : CTitleDialog(parent) {
    setObjectName(QStringLiteral("LockDlg"));
    resize(430, 148);
    setMinimumSize(425, 148);
    setMaximumSize(525, 148);

    m_widget = Named<QWidget>(this, "widget");
    m_widget->setFixedWidth(425);
    auto* fields = Named<QWidget>(m_widget, "layoutWidget");
    fields->setGeometry(30, 20, 371, 31);
    auto* grid = NamedLayout<QGridLayout>(fields, "gridLayout");
    grid->setContentsMargins(0, 0, 0, 0);
    Text_Tips = Named<QLabel>(fields, "Text_Tips");
    Text_Tips->setMinimumWidth(100);
    Text_Tips->setMaximumWidth(150);
    // The field takes the longest password a user card holds, so every user can end the lock.
    Edit_Input = PasswordDialogForm::PasswordEdit(fields, "Edit_Input");
    Edit_Input->setFixedWidth(151);
    grid->addWidget(Text_Tips, 0, 0);
    grid->addWidget(Edit_Input, 0, 1);
    PasswordDialogForm::AddButtonRow(m_widget, QRect(30, 70, 371, 36), &m_OKBtn, &m_CancelBtn);
    Text_Tips->setText(LanguageText("LockScreen"));

    // The dialog offers neither a close box nor a cancel button, although AddButtonRow makes both
    // buttons.
    SetCloseBtnVisible(false);
    m_CancelBtn->hide();
    AddForm(m_widget);
    m_widget->setStyleSheet(QStringLiteral("QWidget#widget{border:1px;\tborder-top:1px solid rgb(176, 176, 176);%1}")
                                .arg(RuntimeState::GetInstance()->GetStyleValue(
                                    QStringLiteral("/MultiView/POP_BKGround"), QStringLiteral("OEMStyle.conf"))));
    connect(m_OKBtn, &QToolButton::clicked, this, &LockDlg::onOkClicked);
    // Enter in the field does the same as the OK button.
    connect(Edit_Input, &QLineEdit::returnPressed, this, &LockDlg::onOkClicked);
    connect(m_CancelBtn, &QToolButton::clicked, this, &LockDlg::onCancelClicked);
}

LockDlg::~LockDlg() {
    // Clears the pointer if the dialog is destroyed while still registered, so KeepOnTop can't
    // reach a deleted object. The comparison leaves another lock's registration alone.
    if (g_shown == this)
        g_shown = nullptr;
}

// Returns true when a lock is up and has been brought to the front, and false when there is none,
// so the caller can tell the two apart.
bool LockDlg::KeepOnTop() {
    if (!g_shown)
        return false;
    g_shown->raise();
    g_shown->activateWindow();
    return true;
}

// Runs on each hide, including the one caused by accept, so a hidden lock is no longer raised by
// KeepOnTop.
void LockDlg::hideEvent(QHideEvent* event) {
    if (g_shown == this)
        g_shown = nullptr;
    CTitleDialog::hideEvent(event);
}

void LockDlg::onOkClicked() {
    DataCenter* store = DataCenter::GetInstance();
    // A wrong password is logged and prompted, and the lock stays up with m_locked still set.
    if (!store->CheckUserPassword(Edit_Input->text())) {
        qCInfo(AuditLog).noquote() << "console unlock refused: wrong password for" << store->GetCurrentUserName();
        PasswordDialogForm::Prompt("Tip.The password error!");
        return;
    }
    if (m_locked)
        qCInfo(AuditLog).noquote() << "console unlocked by" << store->GetCurrentUserName();
    // Reset before the dialog closes, so that the next show counts as a new lock and is logged
    // again.
    m_locked = false;
    accept();
}

void LockDlg::showEvent(QShowEvent* event) {
    // A window system's own show (after a minimise) is not a new lock.
    if (!event->spontaneous() && !m_locked) {
        // The flag limits the log to one entry per lock, even if the dialog is hidden and shown
        // again by code before the password is given.
        m_locked = true;
        qCInfo(AuditLog).noquote() << "console locked by" << DataCenter::GetInstance()->GetCurrentUserName();
    }
    // Set on every show, also a spontaneous one, because hideEvent clears it on every hide.
    g_shown = this;
    CTitleDialog::showEvent(event);
}

void LockDlg::onCancelClicked() {
    reject();
}

void LockDlg::closeEvent(QCloseEvent* event) {
    // An ignored close event makes Qt keep the window open.
    event->ignore();
}

void LockDlg::keyPressEvent(QKeyEvent* event) {
    // QDialog answers Escape with reject, which would end the lock without a password, so the key
    // stops here. Other keys go on to the base class.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    CTitleDialog::keyPressEvent(event);
}
