#pragma once

#include "UserCardDocument.h"

#include <QFrame>
#include <QMap>

#include <memory>

class CElasticWnd;
class CPersonnelManagePage;
class QLabel;
class QTableWidget;
class XMLDeviceInfo;
struct DEVICE_INFO;

// The card of one user account on the users page: name, type, phone, rights and picture in its
// title block, the user's devices in a table below it. It keeps the account's userinfo.xml content
// and the user's data.xml (ids only) and writes both into the user's folder ../User/<name>/.
// Two cards may work on one device document; it lives as long as a card holds it.
class CUserInfoWidget : public QFrame {
    Q_OBJECT
public:
    // fixedOpen: the body stays open (the page's edit card); list cards open and close on clicks.
    explicit CUserInfoWidget(bool fixedOpen, QWidget* parent = nullptr);
    ~CUserInfoWidget() override;

    void SetOwnerPage(CPersonnelManagePage* page);
    void SetExpanded(bool expanded);
    bool IsExpanded() const;

    // Copies the account data; the display follows at the next ShowUserInfo.
    void SetUserCard(const UserCardDocument& card);
    UserCardDocument& UserCard() { return m_card; }
    const UserCardDocument& UserCard() const { return m_card; }
    // Whether the account data came whole from its file (cards made by the page count as whole).
    void SetCardLoaded(bool loaded) { m_cardLoaded = loaded; }
    bool CardLoaded() const { return m_cardLoaded; }

    void ShowUserInfo();
    // Reads a data.xml into a document of this card's own, then refreshes (Load) or not (Reload).
    void LoadDeviceFile(const QString& path);
    void ReloadDeviceFile(const QString& path);
    // Works on the given document from now on (shared with whoever else holds it); a null or
    // freshly made document leaves the card without content and file. Refreshes the card.
    void SetDeviceDocument(std::shared_ptr<XMLDeviceInfo> document);
    std::shared_ptr<XMLDeviceInfo> DeviceDocument() const { return m_document; }

    void AddDeviceRow(const DEVICE_INFO& device);
    void RemoveDeviceRow(long deviceId);
    // The ids shown, ascending.
    QList<long> DeviceIds() const { return m_ids.keys(); }

    // Writes userinfo.xml into ../User/<name>/ (made when missing) and, for a system manager while
    // Login/RemeberPW is on, Login/PW of ../User/Config.ini. False when the name is not letters and
    // digits (nothing written) or a write failed.
    bool SaveCard();
    // Writes the shown ids as data.xml: for a new user into ../User/<name>/, else into the file the
    // document came from. An empty table without a document writes nothing and succeeds. False when
    // a new user's name is not letters and digits (nothing written) or the write failed. A system
    // manager's data.xml, the device store itself, is left as it is.
    bool SaveDeviceFile(bool newUser);

    // The account folder ../User/<name> for a name of letters and digits, else empty.
    static QString UserFolderFor(const QByteArray& name);

signals:
    void sig_activeWidger(CUserInfoWidget* card);

public slots:
    void slot_activeWidget();
    void slot_SingleDevice(long deviceId, bool remove);

private:
    void BuildForm();
    void SetTexts();
    QString PowerText() const;

    bool m_fixedOpen;
    bool m_cardLoaded = true;
    CPersonnelManagePage* m_page = nullptr;
    UserCardDocument m_card;
    std::shared_ptr<XMLDeviceInfo> m_document;
    QMap<long, long> m_ids;

    CElasticWnd* m_panel = nullptr;
    QWidget* m_baseInfoWidget = nullptr;
    QLabel* m_lbPicture = nullptr;
    QLabel* m_lbUserName1 = nullptr;
    QLabel* m_lbUserName = nullptr;
    QLabel* m_lbNameType1 = nullptr;
    QLabel* m_lbNameType = nullptr;
    QLabel* m_lbPhone1 = nullptr;
    QLabel* m_lbPhone = nullptr;
    QLabel* m_lbPower1 = nullptr;
    QLabel* m_lbPower = nullptr;
    QTableWidget* m_tableDevice = nullptr;
};
