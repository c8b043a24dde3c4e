/*
 * Stateless helpers that build password fields and an OK/Cancel row as named widgets and show a
 * translated prompt; wiring the buttons' signals is left to the caller.
 */
#include "PasswordDialogForm.h"

#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "DialogButtonStyle.h"
#include "FormWidgets.h"
#include "TipsDlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRect>

namespace PasswordDialogForm {

QLineEdit* PasswordEdit(QWidget* parent, const char* name) {
    auto* edit = Named<QLineEdit>(parent, name);
    edit->setEchoMode(QLineEdit::Password);
    // The limit counts UTF-16 units, not bytes: 32 non-Latin letters take more than 32 bytes in
    // UTF-8.
    edit->setMaxLength(kMaxPasswordLength);
    return edit;
}

// Both out-pointers are written unconditionally, so neither may be null.
void AddButtonRow(QWidget* parent, const QRect& geometry, CPictureButton** ok, CPictureButton** cancel) {
    auto* row = Named<QWidget>(parent, "layoutWidget1");
    row->setGeometry(geometry);
    auto* layout = NamedLayout<QHBoxLayout>(row, "horizontalLayout");
    // Without this the style's default margins would shrink the room for the buttons inside
    // geometry.
    layout->setContentsMargins(0, 0, 0, 0);
    const QString style = DialogButtonPictureStyle();
    const struct {
        CPictureButton** button;
        const char* name;
        const char* text;
    } buttons[] = {{ok, "m_OKBtn", "OK"}, {cancel, "m_CancelBtn", "Cancel"}};
    // Table order is layout order: OK is added before Cancel.
    for (const auto& entry : buttons) {
        auto* button = Named<CPictureButton>(row, entry.name);
        button->setMinimumWidth(81);
        button->setStyleSheet(style);
        button->setText(LanguageText(entry.text));
        layout->addWidget(button);
        *entry.button = button;
    }
}

// Takes a language key, not display text.
void Prompt(const char* key) {
    TipsDlg tip;
    tip.ShowTip(LanguageText(key), LanguageText("System.Prompt"), true, 0);
}

} // namespace PasswordDialogForm
