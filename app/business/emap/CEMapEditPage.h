#pragma once

#include <QWidget>

#include <memory>

class CListWidgetWithDrag;
class CMapLabelItem;
class CMapView;
class CMyDeviceListModeModel;
class CMyFilterTreeView;
class CMyListWidgetItem;
class EMapDocument;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidgetItem;
class QToolButton;
class QVBoxLayout;
class TiXmlElement;

// Where the operator builds the e-maps: the map being edited under a strip with its name, the
// device tree beside it, the picture list below and Save, Clear and Recover at the bottom. The page
// works on its own copy of the document; a save writes map.info and makes the viewer reload.
class CEMapEditPage : public QWidget {
    Q_OBJECT
public:
    explicit CEMapEditPage(QWidget* parent = nullptr);
    ~CEMapEditPage() override;

    void LoadDocument();
    void LoadPictureList();
    // Writes the document; true when it was written.
    bool SaveMapFile();

    CMapView* MapView() const { return m_mapView; }
    CListWidgetWithDrag* PictureList() const { return mapSourceList; }
    CMyFilterTreeView* DeviceTree() const { return m_deviceTreeView; }
    QLineEdit* MapNameEdit() const { return m_leMapName; }
    EMapDocument* Document() const { return m_document.get(); }
    bool IsChanged() const { return m_changed; }
    int LastPictureId() const { return m_lastPictureId; }

signals:
    void sig_updateMap();

public slots:
    // A deleted device leaves the maps and the document, so that no save writes it back.
    void slot_DelDevice(long deviceId, long groupId);
    // A deleted group took its devices with it: their hot spots leave as well.
    void slot_DelGroupOrg(long groupId);
    void onShowWaringMesaage();
    void on_newMapSource_clicked();
    void on_saveBtn_clicked();
    void on_clearBtn_clicked();
    void on_backBtn_clicked();
    void on_mapSourceList_itemActivated(QListWidgetItem* item);
    void mapItemClicked(void* item);
    void switchMapScene(TiXmlElement* element);
    void listItemRclicked(CMyListWidgetItem* item);
    void removeMapSource();
    void onMapChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildForm();
    void ApplyTexts();
    void ApplySkin();
    // The list entry of a picture whose file loads; null when it does not.
    CMyListWidgetItem* NewPictureEntry(TiXmlElement* img);
    void FollowLink(CMapLabelItem* spot);
    void ShowMapName(const TiXmlElement* img, const char* missingKey);

    CMapView* m_mapView = nullptr;
    std::unique_ptr<EMapDocument> m_document;
    TiXmlElement* m_imgInfo = nullptr;
    TiXmlElement* m_globalId = nullptr;
    TiXmlElement* m_mapInfo = nullptr;
    bool m_ctrlDown = false;
    int m_lastPictureId = 10000;
    bool m_changed = false;
    CMyDeviceListModeModel* m_deviceModel = nullptr;

    QGridLayout* gridLayout;
    QWidget* widget;
    QVBoxLayout* mapviewLayout;
    QWidget* title;
    QHBoxLayout* horizontalLayout_4;
    QLabel* label_3;
    QLineEdit* m_leMapName;
    QLabel* label_4;
    QWidget* mid;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QLabel* label_2;
    QToolButton* newMapSource;
    CListWidgetWithDrag* mapSourceList;
    QWidget* bottom;
    QHBoxLayout* horizontalLayout_3;
    QToolButton* saveBtn;
    QToolButton* clearBtn;
    QToolButton* backBtn;
    CMyFilterTreeView* m_deviceTreeView;
};
