#pragma once

#include "CTitleDialog.h"

#include <QString>

class CPictureButton;
class QLabel;
class QLineEdit;

// The small dialog that asks a new group's name. Read GroupName() after exec() answered 1.
class CGroupAddDialog : public CTitleDialog {
    Q_OBJECT
public:
    explicit CGroupAddDialog(QWidget* parent = nullptr);

    QString GroupName() const { return m_name; }

public slots:
    // Keeps the typed name and accepts.
    void slot_btnOk();
    void slot_btnCancel();

private:
    QString m_name;
    QLabel* m_lbGroupName;
    QLineEdit* m_edGroupName;
    CPictureButton* m_btnOK;
    CPictureButton* m_btnCancel;
};
