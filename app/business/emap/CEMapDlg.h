#pragma once

#include <QDialog>
#include <QList>
#include <QRect>

#include <memory>

class CMapView;
class CPictureButton;
class CTopMoveWiget;
class EMapDocument;
class QGridLayout;
class QHBoxLayout;
class QIcon;
class QTreeWidget;
class QTreeWidgetItem;
class TiXmlElement;

// The operator's read-only window onto the e-maps: a tree of the maps with their hot spots and
// links on the left, the map view on the right. Alarms of the live view make hot spots blink; a
// device going offline stops every hot spot of the device. It opens no video and never saves its
// copy of the document; the editor's saves make it reload.
class CEMapDlg : public QDialog {
    Q_OBJECT
public:
    // Data roles of the tree entries.
    enum Role { TagRole = Qt::UserRole + 1, IdRole, PosXRole, PosYRole };

    explicit CEMapDlg(QWidget* parent = nullptr);
    ~CEMapDlg() override;

    // Emits sig_emapAlarm with the same values; callable from any thread.
    void EmitEmapAlarm(unsigned long deviceId, int channel, int channelType, int state);
    // Every hot spot of the device ends blinking: sig_emapAlarm (device, 0, -1, 0).
    void EmitDeviceAlarmsCleared(unsigned long deviceId, int alarmInputs);

    void LoadMapFile();
    void RefreshTree();
    void AddMapToTree(TiXmlElement* map, QTreeWidgetItem* parent);
    // Removes the device entries below an entry (device id 0: those of every deleted device).
    bool RemoveDeviceItems(QTreeWidgetItem* entry, long deviceId);
    void LoadIcons();

    CMapView* MapView() const { return m_mapView; }
    QTreeWidget* StructureTree() const { return m_structureTree; }
    CPictureButton* MaxButton() const { return maxBtn; }

signals:
    void sig_emapAlarm(ulong deviceId, int channel, int channelType, int state);

public slots:
    void onTreeItemClicked(QTreeWidgetItem* item);
    void onEmapAlarm(ulong deviceId, int channel, int channelType, int state);
    void onUpdateMap();
    void on_Minibtn_clicked();
    void on_maxBtn_clicked(bool checked);
    void on_closeBtn_clicked();
    void mapItemClicked(void* item);
    void slot_DelDevice(long deviceId, long groupId);
    void slot_DelGroupOrg(long groupId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildForm();
    void ApplySkin();
    QTreeWidgetItem* NewEntry(QTreeWidgetItem* parent);

    CMapView* m_mapView = nullptr;
    QList<int> m_listedMapIds;
    std::unique_ptr<EMapDocument> m_document;
    TiXmlElement* m_mapInfo = nullptr;
    int m_mapIconIndex = -1;
    int m_cameraIconIndex = -1;
    QList<QIcon*> m_icons;
    QRect m_normalGeometry;

    QGridLayout* gridLayout_2;
    QWidget* topWiget;
    CTopMoveWiget* TextLogoWidget;
    CTopMoveWiget* m_topWidget;
    QWidget* sysButton;
    QHBoxLayout* m_sysbtnLayout;
    CPictureButton* Minibtn;
    CPictureButton* maxBtn;
    CPictureButton* closeBtn;
    QTreeWidget* m_structureTree;
    QWidget* m_mapWidget;
    QHBoxLayout* m_mapLayout;
    QWidget* statusBar;
};
