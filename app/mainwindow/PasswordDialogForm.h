#pragma once

#include <QRect>
#include <QString>

class CPictureButton;
class QHBoxLayout;
class QLineEdit;
class QWidget;

// Parts shared by the lock and password dialogs' forms.
namespace PasswordDialogForm {
// The longest password a user card takes.
constexpr int kMaxPasswordLength = 32;
// A password field: echo mode password, at most kMaxPasswordLength characters.
QLineEdit* PasswordEdit(QWidget* parent, const char* name);
// The OK and Cancel buttons in a row on the panel at geometry, with their translated texts.
void AddButtonRow(QWidget* parent, const QRect& geometry, CPictureButton** ok, CPictureButton** cancel);
// The prompt of both dialogs: the translated text, OK only.
void Prompt(const char* key);
} // namespace PasswordDialogForm
