#pragma once

#include "CTitleDialog.h"

#include <QString>

#include <functional>

class CPictureButton;
class QLabel;
class QLineEdit;

// The small dialog that asks a new group's name. Read GroupName() after exec() answered 1. With a
// check set, OK hands it the typed name and the dialog closes only when the check takes it; a
// refused name stays in the field for the operator to mend.
class CGroupAddDialog : public CTitleDialog {
    Q_OBJECT
public:
    explicit CGroupAddDialog(QWidget* parent = nullptr);

    QString GroupName() const { return m_name; }
    void SetCheck(std::function<bool(const QString&)> check) { m_check = std::move(check); }

public slots:
    // Keeps the typed name and accepts.
    void slot_btnOk();
    void slot_btnCancel();

private:
    QString m_name;
    std::function<bool(const QString&)> m_check;
    QLabel* m_lbGroupName;
    QLineEdit* m_edGroupName;
    CPictureButton* m_btnOK;
    CPictureButton* m_btnCancel;
};
