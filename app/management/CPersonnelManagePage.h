#pragma once

#include <QHash>
#include <QModelIndex>
#include <QWidget>

#include <functional>
#include <memory>

class CMyToolBox;
class CPictureButton;
class CUserDeviceModel;
class CUserInfoWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStandardItem;
class QToolButton;
class QTreeView;
class QVBoxLayout;
class XMLDeviceInfo;
struct Tree_Item_Node;

// The users page, reached by the built-in system manager only: a card per local account in a
// scrolling list (newest on top), an edit card and panel for adding or changing an account, and the
// device-rights tree whose check boxes give the edited account its devices. Accounts are folders
// ../User/<name>/ with userinfo.xml and data.xml, listed in the system manager's userlist.xml.
class CPersonnelManagePage : public QWidget {
    Q_OBJECT
public:
    // Chooses a picture file for the account; an empty text when the operator cancelled.
    using PictureChooser = std::function<QString(QWidget* parent)>;

    explicit CPersonnelManagePage(QWidget* parent = nullptr);
    ~CPersonnelManagePage() override;

    // Test seam: answers the picture chooser instead of the file dialog; an empty function restores it.
    static void SetPictureChooser(PictureChooser chooser);

    int Mode() const { return m_mode; }
    CUserInfoWidget* ActiveCard() const { return m_activeCard; }
    CUserInfoWidget* EditCard() const { return m_editCard; }
    // The list cards from top to bottom.
    QList<CUserInfoWidget*> Cards() const;
    QString PicturePath() const { return m_picturePath; }

signals:
    void sig_SingleDevice(long deviceId, bool remove);

public slots:
    void SetUIWidget(int mode);
    void slot_OnBtnAdd();
    void slot_OnBtdDel();
    void slot_OnBtnEdit();
    void slot_OnBtnOK();
    void slot_OnBtnCancel();
    void slot_OnClickTree(const QModelIndex& index);
    void slot_activeWidger(CUserInfoWidget* card);
    void slot_OnBtnEdit2();

private:
    void BuildForm();
    void SetTexts();
    void InitStyle();
    void LoadUsers();
    void AddUserCard(CUserInfoWidget* card);
    void CheckCardDevices(XMLDeviceInfo* document);
    void ApplyItemCheck(QStandardItem* item);
    // Removes the folder with everything in it; symbolic links inside are removed, never followed.
    static bool DeleteDirectory(const QString& path);
    // The folder ../User/<name> the card's account may be deleted with, or empty (see the source).
    QString DeletableFolder(const CUserInfoWidget* card) const;

    void OkAdd();
    void OkEdit();
    void BackToBrowse();
    int RightsMask() const;
    void ShowPicture(const QString& path);
    int Prompt(const char* key, bool withCancel = false, const QString& suffix = QString());
    void RefreshOperatorList();

    CMyToolBox* m_toolBox = nullptr;
    QTreeView* m_deviceTree = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QWidget* m_listWidget = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QVBoxLayout* m_rightLayout = nullptr;
    QWidget* m_editWidget = nullptr;
    QWidget* m_bottom = nullptr;
    QLabel* m_lbUserName = nullptr;
    QLabel* m_lbPassword = nullptr;
    QLabel* m_lbPasswordRedefine = nullptr;
    QLabel* m_lbphone = nullptr;
    QLabel* m_lbType = nullptr;
    QLabel* m_lbPower = nullptr;
    QLabel* m_lbPic = nullptr;
    QLineEdit* m_editUserName = nullptr;
    QLineEdit* m_edPassword = nullptr;
    QLineEdit* m_edPasswordCheck = nullptr;
    QLineEdit* m_editPhone = nullptr;
    QComboBox* m_cmbUserType = nullptr;
    CPictureButton* m_btnEdit_2 = nullptr;
    CPictureButton* m_rights[8] = {}; // by bit of the rights mask
    CPictureButton*& m_btnMonitor = m_rights[0];
    CPictureButton*& m_btnPlayback = m_rights[1];
    CPictureButton*& m_btnPtz = m_rights[2];
    CPictureButton*& m_btnBackUp = m_rights[3];
    CPictureButton*& m_btnDeviceMag = m_rights[4];
    CPictureButton*& m_btnDecod = m_rights[5];
    CPictureButton*& m_btnAlarm = m_rights[6];
    CPictureButton*& m_btnEmap = m_rights[7];
    QToolButton* m_btnAdd = nullptr;
    QToolButton* m_btnDelete = nullptr;
    QToolButton* m_btnEdit = nullptr;
    QToolButton* m_btnOk = nullptr;
    QToolButton* m_btnCancel = nullptr;

    Tree_Item_Node* m_clickedNode = nullptr;
    CUserInfoWidget* m_editCard = nullptr;
    CUserInfoWidget* m_activeCard = nullptr;
    QHash<QStandardItem*, Qt::CheckState> m_checkCache;
    int m_mode = 0;
    QString m_picturePath;
};
