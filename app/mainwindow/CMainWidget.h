#pragma once

#include "CTranslationBase.h"

#include "CommandMessage.h"

class QLabel;

// The main window. This first version is a frame with the program title; the pages, the command
// bus and the poll thread join it with the main-window work.
class CMainWidget : public CTranslationBase {
    Q_OBJECT
public:
    explicit CMainWidget(CLanguageManage* languageManager);
    // Ends the command bus, then releases the recording index, the run-time store and, last, the
    // data store.
    ~CMainWidget() override;

    // Posts a message to the command bus from any user-interface thread. A request (kind 0)
    // first gets a request id, written into message, and a kept copy for its answer. Always 0.
    static int PostRequest(CommandMessage* message);
    // Loads the adapters and play libraries and starts the bus with the user-interface callback.
    void InitLogic();

    // Reopens the last live layout when the user's settings ask for it.
    void RestorePreview();

signals:
    // Shows a slide-up notice with the text (a saved file's path or a short success message).
    void sig_showTipMessage(QString text);
    // Device and group changes, emitted on the GUI thread (queued to the device models when
    // emitted from another thread).
    void sig_AddDevice(long deviceId);
    void sig_DelDevice(long deviceId, long groupId);
    void sig_UpdateDevice(long deviceId);
    void sig_DelGroupOrg(long groupId);
    void sig_EditGroupOrg(long groupId);

public slots:
    void translation(LanguageType type) override;
    // Creates a notice with the text at the bottom-right corner of the screen and shows it
    // without modality; it rises, waits and closes by itself.
    void slot_showTipMessage(QString text);
    // Closes the program; with restart the event loop ends with the restart code.
    void on_closeBtn_clicked(bool restart, bool ask);

private:
    // Creates the shared device model, connects the device and group signals to it, and lets the
    // widget kit's device models find this window.
    void ConnectDeviceModel();

    QLabel* m_labTitle;
};

// Program-wide pointer to the main window, set while it exists.
extern CMainWidget* g_pMainWidget;
