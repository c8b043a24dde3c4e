/*
 * Asks for the current password and a new one, and writes the new one to the user card. The OK
 * handler checks the input, enciphers, changes the card in memory and then saves it. A failure at
 * any of these steps shows a prompt and leaves the dialog open; only a finished save accepts it.
 */
#include "ChangePW.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "DataCenter.h"
#include "FormWidgets.h"
#include "PasswordCipher.h"
#include "PasswordDialogForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

ChangePW::ChangePW(QWidget* parent) : CTitleDialog(parent) {
    setObjectName(QStringLiteral("ChangePW"));
    setFixedSize(525, 355);

    m_widget = Named<QWidget>(this, "widget");
    m_widget->setFixedWidth(525);
    m_widget->setMinimumHeight(335);
    m_widget->setMaximumHeight(355);
    auto* fields = Named<QWidget>(m_widget, "layoutWidget");
    fields->setGeometry(20, 70, 488, 126);
    auto* grid = NamedLayout<QGridLayout>(fields, "gridLayout");
    grid->setContentsMargins(0, 0, 0, 0);
    // The table holds the addresses of the member pointers, so one loop can create the widgets and
    // fill the members. Its order is the order of the rows on screen.
    const struct {
        QLabel** label;
        const char* labelName;
        const char* text;
        QLineEdit** edit;
        const char* editName;
    } rows[] = {{&lab_originPW, "lab_originPW", "Chang.originPW:", &m_originPW, "m_originPW"},
                {&lab_newPW, "lab_newPW", "Chang.Password:", &m_newPW, "m_newPW"},
                {&lab_newPW2, "lab_newPW2", "User.Password Check", &m_newPW2, "m_newPW2"}};
    int row = 0;
    for (const auto& entry : rows) {
        *entry.label = Named<QLabel>(fields, entry.labelName);
        (*entry.label)->setText(LanguageText(entry.text));
        // Every field takes the longest password a user card holds (the confirmation too).
        *entry.edit = PasswordDialogForm::PasswordEdit(fields, entry.editName);
        grid->addWidget(*entry.label, row, 0);
        grid->addWidget(*entry.edit, row, 1);
        ++row;
    }
    PasswordDialogForm::AddButtonRow(m_widget, QRect(268, 270, 240, 36), &m_OKBtn, &m_CancelBtn);
    AddForm(m_widget);
    connect(m_OKBtn, &QToolButton::clicked, this, &ChangePW::onOkClicked);
    connect(m_CancelBtn, &QToolButton::clicked, this, &ChangePW::onCancelClicked);
}

ChangePW::~ChangePW() = default;

// The checks run before anything is changed, so a wrong current password or two different new ones
// leave the card untouched.
void ChangePW::onOkClicked() {
    DataCenter* store = DataCenter::GetInstance();
    if (!store->CheckUserPassword(m_originPW->text())) {
        PasswordDialogForm::Prompt("Tip.The password error!");
        return;
    }
    if (m_newPW->text() != m_newPW2->text()) {
        PasswordDialogForm::Prompt("Tip.Please make sure the input password is right!");
        return;
    }
    char stored[256] = {};
    // The cipher writes into a fixed buffer of 256 bytes and is told its size. When it reports
    // failure the card still holds the old value.
    if (!EncryptPassword(m_newPW2->text().toUtf8().constData(), stored, sizeof stored)) {
        PasswordDialogForm::Prompt("Tip.Change password failed!");
        return;
    }
    UserCardDocument* card = store->GetUserCard();
    // Kept so that a failed save can be undone.
    const QByteArray previous = card->UserPassword;
    // QByteArray copies the buffer up to its first zero byte, so the card doesn't depend on the
    // local array.
    card->UserPassword = QByteArray(stored);
    // Any result other than 0 counts as a failed save. The card must be changed before this call,
    // since the save takes no password of its own.
    if (store->SaveUserInfo(false) != 0) {
        // The old password stays the one in force, in memory and, where it can be written, on disk.
        card->UserPassword = previous;
        // The result of this second save is not examined: the prompt reports the failed change
        // either way.
        store->SaveUserInfo(false);
        PasswordDialogForm::Prompt("Tip.Change password failed!");
        return;
    }
    accept();
}

void ChangePW::onCancelClicked() {
    reject();
}
