/*
 * Builds the login dialog's widgets at fixed pixel positions and leaves their pointers in the
 * form's fields; the dialog puts in texts, stored values and signals afterwards. One panel holds
 * the grid of name, password and port, the row of check buttons, and OK and Cancel, so moving the
 * panel moves them all. The widgets belong to their Qt parents, and the form deletes none of them.
 */
#include "LoginDialogForm.h"

#include "CPictureButton.h"
#include "DialogButtonStyle.h"
#include "FormWidgets.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

// OK and Cancel: focusable picture buttons with the dialogs' button pictures.
CPictureButton* DialogButton(QWidget* parent, const char* name, int x) {
    auto* button = Named<CPictureButton>(parent, name);
    button->setGeometry(x, 200, 81, 31);
    button->setMinimumSize(81, 31);
    // LoginDialog::keyPressEvent asks which button has the focus, so both must be able to take it.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setStyleSheet(DialogButtonStyle());
    return button;
}

// Remember password and automatic login: check pictures that never take the focus.
CPictureButton* CheckButton(QWidget* parent, const char* name) {
    auto* button = Named<CPictureButton>(parent, name);
    button->setCheckable(true);
    button->setChecked(false);
    // A click on a check leaves the focus where it was, so Enter still logs in from the password
    // field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton{\nborder: 0px;\n}\n"));
    return button;
}

} // namespace

// The fields are null until this has run, so it comes before any other use of the form.
void LoginDialogForm::SetupUi(QDialog* dialog) {
    dialog->resize(428, 308);

    m_lbTitle = Named<QLabel>(dialog, "m_lbTitle");
    m_lbTitle->setGeometry(13, 8, 401, 20);

    widget = Named<QWidget>(dialog, "widget");
    widget->setGeometry(30, 40, 361, 241);

    layoutWidget = Named<QWidget>(widget, "layoutWidget");
    layoutWidget->setGeometry(30, 10, 301, 141);
    auto* grid = new QGridLayout(layoutWidget);
    grid->setContentsMargins(0, 0, 0, 0);
    m_lbUserName = Named<QLabel>(layoutWidget, "m_lbUserName");
    m_usrCombo = Named<QComboBox>(layoutWidget, "m_usrCombo");
    m_usrCombo->setEditable(true);
    // Without NoInsert, Return in the field would add the typed name to the list.
    m_usrCombo->setInsertPolicy(QComboBox::NoInsert);
    m_lbPassword = Named<QLabel>(layoutWidget, "m_lbPassword");
    m_PswEdit = Named<QLineEdit>(layoutWidget, "m_PswEdit");
    m_PswEdit->setEchoMode(QLineEdit::Password);
    m_lbPort = Named<QLabel>(layoutWidget, "m_lbPort");
    m_portEdit = Named<QLineEdit>(layoutWidget, "m_portEdit");
    // The editable combo box has a line edit of its own with its own context menu, so both are
    // listed.
    for (QWidget* field : {static_cast<QWidget*>(m_usrCombo), static_cast<QWidget*>(m_usrCombo->lineEdit()),
                           static_cast<QWidget*>(m_PswEdit), static_cast<QWidget*>(m_portEdit)})
        field->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(m_lbUserName, 0, 0);
    grid->addWidget(m_usrCombo, 0, 1);
    grid->addWidget(m_lbPassword, 1, 0);
    grid->addWidget(m_PswEdit, 1, 1);
    grid->addWidget(m_lbPort, 2, 0);
    grid->addWidget(m_portEdit, 2, 1);

    layoutWidget_1 = Named<QWidget>(widget, "layoutWidget_1");
    layoutWidget_1->setGeometry(55, 150, 281, 21);
    auto* row = new QHBoxLayout(layoutWidget_1);
    row->setContentsMargins(0, 0, 0, 0);
    m_SaveBtn = CheckButton(layoutWidget_1, "m_SaveBtn");
    m_lbSavePW = Named<QLabel>(layoutWidget_1, "m_lbSavePW");
    m_Autobtn = CheckButton(layoutWidget_1, "m_Autobtn");
    m_lbAuto = Named<QLabel>(layoutWidget_1, "m_lbAuto");
    row->addWidget(m_SaveBtn);
    row->addWidget(m_lbSavePW);
    row->addWidget(m_Autobtn);
    row->addWidget(m_lbAuto);

    m_OKBtn = DialogButton(widget, "m_OKBtn", 80);
    m_CancelBtn = DialogButton(widget, "m_CancelBtn", 210);

    // Each call starts from the widget the one before ended with, which makes one chain. It ends
    // at the port field, which LoginDialog hides and Tab then skips.
    QWidget::setTabOrder(m_usrCombo, m_PswEdit);
    QWidget::setTabOrder(m_PswEdit, m_OKBtn);
    QWidget::setTabOrder(m_OKBtn, m_CancelBtn);
    QWidget::setTabOrder(m_CancelBtn, m_portEdit);
}
