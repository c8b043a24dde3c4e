#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class CSystemManagePageForm;
class QLineEdit;
class QScrollArea;
class QToolButton;
struct SystemSettings;

// The system settings page of the main window: language, start options, the ZOBT server, alarm
// pop-ups, the daily device time check, storage folders and recording options, and how long the
// logs are kept, all of the signed-in user's SystemSettings. Every show loads the form from the
// settings again; OK stores it in both Config.ini files and sets or removes the autostart entry,
// then offers the restarts the changes need.
class CSystemManagePage : public QWidget {
    Q_OBJECT
public:
    // Chooses a folder (caption, start folder); an empty text when the operator cancelled.
    using DirectoryChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& start)>;
    // The name of the autostart entry.
    static constexpr const char* kAutoStartName = "VelmoClient";

    explicit CSystemManagePage(QWidget* parent = nullptr);
    ~CSystemManagePage() override;

    // Test seam: answers the folder chooser instead of the file dialog; an empty function restores it.
    static void SetDirectoryChooser(DirectoryChooser chooser);

    // The form, read and filled by OK.
    void LoadSettingsToForm();
    // Copies the form into the settings and sets the marks; sets or removes the autostart entry.
    // False when the autostart entry could not be set or removed.
    bool SaveFormToSettings();

    // Marks of the last OK, for those who look (tests).
    bool LanguageChanged() const { return m_bLanguageChanged; }
    bool BackupChanged() const { return m_bBackupChanged; }
    bool P2PChanged() const { return m_bP2PChanged; }

signals:
    // A backup-program command by number; this page sends 4 (restart the backup program).
    void sig_sendBackProgressInfo(int command);

public slots:
    void on_m_btnOK_clicked();
    void on_m_cmblanguage_currentIndexChanged(int index);
    void on_m_btnPicturePreview_clicked();
    void on_m_btnHandlePreview_clicked();
    void on_m_btnRomotePreview_clicked();
    void on_m_btnBackupRd_clicked();
    void on_m_btnRestart_clicked();
    void on_m_leHandleRdPath_textChanged(const QString& text);
    void slot_OnBtnChangeZobt();
    void slot_OnQMXP2PServerAddrChanged();
    void slot_OnQMXP2PKeyChanged();
    void slot_OnSetCheckTimeEnable(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void InitPanels();
    void ApplyTexts();
    void ApplySkin();
    // Selects the first language whose name is the stored one and remembers its index.
    void SelectStoredLanguage();
    // The folder chooser for one path edit.
    void ChooseDirectory(QLineEdit* edit);
    // One Change/OK toggle: unlocks the edit (all selected) or locks it again.
    void ToggleEdit(QLineEdit* edit, QToolButton* button, bool* editing);
    // Measures the file system of path: on success bounds the minimum-space field by its size in
    // GiB; otherwise says so and, with boundOnFailure, bounds it by the stored megabyte figure.
    void ApplyDriveBound(const QString& path, bool boundOnFailure);
    // Whether the signed-in user may change the settings shared by every user of the computer, the
    // backup program's settings and storage folders, and the daily device time check
    // (CSystemManagePageRights.cpp).
    static bool MayChangeMachineSettings();
    static bool MayChangeStorageSettings();
    static bool MayChangeTimeCheck();
    // Enables the controls of those settings as far as the signed-in user may change them.
    void ApplyMachineRights();
    // Puts back into settings what is stored for those settings this user may not change.
    static void KeepMachineSettings(const SystemSettings& stored, SystemSettings* settings);
    // Shows a prompt under "System.Prompt"; 1 for OK.
    int Prompt(const QString& text, bool withCancel);
    // What OK finds wrong with the four chosen folders: one line pair (reason, folder) for every
    // folder that cannot take files: its path leaves no room for the names of the files written
    // into it (StoragePathLimit), it does not exist, it cannot be written, or its disk lacks space
    // (the manual-record folder: no more than the minimum; the others: none left). A stored folder
    // not made yet passes when it can be made on first use. Empty when every folder can take
    // files.
    QString CheckFolders() const;
    // The minimum free space the form stands for, in megabytes: the stored figure while the field
    // shows what the load put there, else the field's gigabytes.
    int FormMinimumSpace() const;

    std::unique_ptr<CSystemManagePageForm> ui;
    QScrollArea* m_scrollArea = nullptr;
    int m_nLanguageIndex = -1;
    int m_nShownMinimumSpace = -1; // what the last load put into the minimum-space field
    bool m_bLanguageChanged = false;
    bool m_bBackupChanged = false;
    bool m_bZobtChanged = false;
    bool m_bZobtEditing = false;
    bool m_bP2PChanged = false;
    bool m_bP2PAddrEditing = false;
    bool m_bP2PKeyEditing = false;
};
