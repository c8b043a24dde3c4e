#pragma once

#include <QDialog>
#include <QString>

class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextEdit;

// The small modal dialog that adds a map picture: the picture file, a name and a description. On OK
// the file is copied into the maps folder of the user's folder and m_path becomes the file name the
// document refers to; the caller reads the three values only after acceptance.
class CEditMapSources : public QDialog {
    Q_OBJECT
public:
    explicit CEditMapSources(QWidget* parent = nullptr);

    // Puts the picture at source into the maps folder (made with its parents when missing) and
    // gives the file name it lies under there. A file of that name is never overwritten: the same
    // content is taken as it is; other content makes the copy go to the first name of the form
    // name_1.ext, name_2.ext ... that is free or holds the same content. False when it failed.
    static bool CopyIntoMapsFolder(const QString& source, QString* storedName);
    // Whether the file's content decodes as a picture, whatever its name says.
    static bool DecodesAsPicture(const QString& path);

    QString m_path;
    QString m_name;
    QString m_desc;

    QLineEdit* FilePathEdit() const { return filepath; }
    QLineEdit* NameEdit() const { return mapName; }
    QTextEdit* DescriptionEdit() const { return description; }

public slots:
    void on_ok_clicked();
    void on_cancel_clicked();
    void on_browse_clicked();

private:
    void BuildForm();
    void ApplyTexts();
    void Prompt(const char* key);

    QGridLayout* gridLayout;
    QLabel* label;
    QLineEdit* filepath;
    QPushButton* browse;
    QLabel* label_2;
    QLineEdit* mapName;
    QLabel* label_3;
    QTextEdit* description;
    QPushButton* ok;
    QPushButton* cancel;
};
