/*
 * Builds a one-field form inside the title dialog's content area and decides on OK whether the
 * dialog may close. OK stores the typed text, runs the optional check on it and accepts; Cancel
 * rejects without touching the stored name. The check runs while the dialog is still open, so it
 * can show its own prompts and do the caller's work before the dialog closes.
 */
#include "CGroupAddDialog.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "FormWidgets.h"
#include "RuntimeState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CGroupAddDialog::CGroupAddDialog(QWidget* parent) : CTitleDialog(parent) {
    auto* form = Named<QWidget>(this, "CGroupAddDialog");
    // Alpha 0 lets the dialog's own background show through the form; the id selector keeps the
    // rule off the labels and buttons.
    form->setStyleSheet(QStringLiteral("#CGroupAddDialog{background:rgba(0,0,0,0)}"));
    m_lbGroupName = Named<QLabel>(form, "m_lbGroupName");
    m_edGroupName = Named<QLineEdit>(form, "m_edGroupName");
    m_btnOK = Named<CPictureButton>(form, "m_btnOK");
    m_btnCancel = Named<CPictureButton>(form, "m_btnCancel");
    SetWndTitle(LanguageText("Dev.Add Group"));
    m_lbGroupName->setText(LanguageText("Dev.Group Name"));
    m_btnOK->setText(LanguageText("OK"));
    m_btnCancel->setText(LanguageText("Cancel"));

    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(m_lbGroupName);
    nameRow->addWidget(m_edGroupName, 1);
    auto* buttonRow = new QHBoxLayout;
    // Equal stretches at both ends keep the two buttons centred.
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_btnOK);
    buttonRow->addSpacing(20);
    buttonRow->addWidget(m_btnCancel);
    buttonRow->addStretch(1);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 16, 20, 12);
    layout->setSpacing(12);
    layout->addLayout(nameRow);
    layout->addLayout(buttonRow);
    ContentLayout()->addWidget(form);

    RuntimeState* state = RuntimeState::GetInstance();
    for (CPictureButton* button : {m_btnOK, m_btnCancel}) {
        button->setFixedSize(80, 24);
        state->ApplyPictureButtonSkin(button, QStringLiteral("UIInside_Operate_Chk"),
                                      QStringLiteral("PicSetting.Conf"));
    }
    connect(m_btnOK, &QAbstractButton::clicked, this, &CGroupAddDialog::slot_btnOk);
    connect(m_btnCancel, &QAbstractButton::clicked, this, &CGroupAddDialog::slot_btnCancel);
}

void CGroupAddDialog::slot_btnOk() {
    // Stored before the check, so a refused name followed by Cancel still stands in GroupName().
    // Without a check any text is accepted, an empty one included.
    m_name = m_edGroupName->text();
    if (m_check && !m_check(m_name))
        return;
    accept();
}

void CGroupAddDialog::slot_btnCancel() {
    reject();
}
