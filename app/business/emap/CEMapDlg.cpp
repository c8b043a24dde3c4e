/*
 * Shows the stored e-maps read-only, as a tree of maps and hot spots beside a CMapView.
 * LoadMapFile opens the document and RefreshTree hands its elements to the view, then rebuilds the
 * tree; onUpdateMap repeats this for a reload. The view and m_mapInfo point into m_document, so a
 * document may be released only after the view was given the next one or deleted. Alarms enter
 * through the Emit methods and reach the view by way of sig_emapAlarm. Clicks on entries or links
 * change the shown map, and device deletions take entries out of the tree.
 */
#include "CEMapDlg.h"

#include "AppPaths.h"
#include "CInitLanguage.h"
#include "CMapLabelItem.h"
#include "CMapScene.h"
#include "CMapView.h"
#include "CPictureButton.h"
#include "CTopMoveWiget.h"
#include "DataCenter.h"
#include "DocumentSaveGuard.h"
#include "EMapDocument.h"
#include "EMapXml.h"
#include "FormWidgets.h"
#include "PageFrame.h"
#include "RuntimeState.h"

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <tinyxml.h>

namespace {
// The device record of an id, given back when the holder ends.
class DeviceHold {
public:
    // GetDevice takes an int, so a 64-bit id from the document is checked first: 4294967297 would
    // otherwise wrap to 1 and find another device. Ids of 0 and below give an empty holder.
    explicit DeviceHold(qint64 id)
        : m_device(id > 0 && id <= INT32_MAX ? DataCenter::GetInstance()->GetDevice(int(id)) : nullptr) {}
    ~DeviceHold() {
        if (m_device)
            DataCenter::ReleaseDevice(m_device);
    }
    // A copy would release the same record a second time, so a holder can't be copied.
    DeviceHold(const DeviceHold&) = delete;
    DeviceHold& operator=(const DeviceHold&) = delete;
    // Test the holder with operator bool first: this is null when no device was found.
    DEVICE_INFO* operator->() const { return m_device; }
    explicit operator bool() const { return m_device != nullptr; }

private:
    DEVICE_INFO* m_device;
};
} // namespace

// The order matters: the event filters and the by-name slot connections need the widgets from
// BuildForm, and LoadMapFile needs the icons, because AddMapToTree dereferences them without a
// null check.
CEMapDlg::CEMapDlg(QWidget* parent) : QDialog(parent) {
    BuildForm();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(LanguageText("Emap.Emap"));
    m_topWidget->installEventFilter(this);
    TextLogoWidget->installEventFilter(this);
    ApplySkin();
    LoadIcons();
    LoadMapFile();
    m_structureTree->show();
    // The signal goes to the dialog's own slot so that an alarm raised on another thread is queued
    // and reaches the view on the dialog's thread.
    connect(this, &CEMapDlg::sig_emapAlarm, this, &CEMapDlg::onEmapAlarm);
    QMetaObject::connectSlotsByName(this);
}

// Left to its Qt parent, the view would be deleted in the base class destructor, when the
// m_document member is already gone.
CEMapDlg::~CEMapDlg() {
    // The view's maps point into the document: the view goes first.
    delete m_mapView;
    m_mapView = nullptr;
    qDeleteAll(m_icons);
}

void CEMapDlg::BuildForm() {
    setObjectName(QStringLiteral("CEMapDlg"));
    resize(830, 516);
    setStyleSheet(QStringLiteral("QToolButton{background:rgba(255, 255, 255, 0);}"));
    gridLayout_2 = NamedLayout<QGridLayout>(this, "gridLayout_2");
    gridLayout_2->setSpacing(0);
    gridLayout_2->setContentsMargins(0, 0, 0, 0);

    topWiget = Named<QWidget>(this, "topWiget");
    topWiget->setMinimumHeight(40);
    topWiget->setMaximumHeight(64);
    auto* topLayout = new QHBoxLayout(topWiget);
    topLayout->setSpacing(0);
    topLayout->setContentsMargins(0, 0, 0, 0);
    TextLogoWidget = Named<CTopMoveWiget>(topWiget, "TextLogoWidget");
    TextLogoWidget->setMinimumSize(400, 20);
    TextLogoWidget->setMaximumSize(400, 40);
    m_topWidget = Named<CTopMoveWiget>(topWiget, "m_topWidget");
    m_topWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_topWidget->setMinimumHeight(20);
    m_topWidget->setMaximumHeight(40);
    topLayout->addWidget(TextLogoWidget);
    topLayout->addWidget(m_topWidget);

    // sysButton lies on m_topWidget outside any layout, so nothing but eventFilter keeps it at the
    // right edge.
    sysButton = Named<QWidget>(m_topWidget, "sysButton");
    m_sysbtnLayout = NamedLayout<QHBoxLayout>(sysButton, "m_sysbtnLayout");
    m_sysbtnLayout->setContentsMargins(0, 0, 0, 0);
    m_sysbtnLayout->addStretch();
    Minibtn = Named<CPictureButton>(sysButton, "Minibtn");
    maxBtn = Named<CPictureButton>(sysButton, "maxBtn");
    // Being checkable, the button passes its new state to on_maxBtn_clicked, which tells enlarging
    // from restoring by it.
    maxBtn->setCheckable(true);
    closeBtn = Named<CPictureButton>(sysButton, "closeBtn");
    m_sysbtnLayout->addWidget(Minibtn);
    m_sysbtnLayout->addWidget(maxBtn);
    m_sysbtnLayout->addWidget(closeBtn);

    m_structureTree = Named<QTreeWidget>(this, "m_structureTree");
    m_structureTree->setFixedWidth(210);
    m_structureTree->setHeaderHidden(true);
    m_structureTree->setColumnCount(1);
    m_mapWidget = Named<QWidget>(this, "m_mapWidget");
    m_mapLayout = NamedLayout<QHBoxLayout>(m_mapWidget, "m_mapLayout");
    m_mapLayout->setSpacing(0);
    m_mapLayout->setContentsMargins(0, 0, 0, 0);
    statusBar = Named<QWidget>(this, "statusBar");
    statusBar->setFixedHeight(25);

    gridLayout_2->addWidget(topWiget, 0, 0, 1, 2);
    gridLayout_2->addWidget(m_structureTree, 1, 0);
    gridLayout_2->addWidget(m_mapWidget, 1, 1);
    gridLayout_2->addWidget(statusBar, 2, 0, 1, 2);
}

void CEMapDlg::ApplySkin() {
    RuntimeState* skin = RuntimeState::GetInstance();
    const QString oem = QStringLiteral("OEMStyle.conf");
    TextLogoWidget->setStyleSheet(
        QStringLiteral("QWidget{background-image:url(%1);}")
            .arg(AppPaths::ProgramFolder() + QStringLiteral("/../Resources/NVRLogoText.png")));
    // The #m_topWidget selector keeps this background off the child widgets, among them the system
    // buttons.
    m_topWidget->setStyleSheet(QStringLiteral("QWidget#m_topWidget{\t\tbackground-image:url(%1);}")
                                   .arg(skin->GetIconPath(QStringLiteral("titleBack"), QStringLiteral("MainWnd"))));
    m_structureTree->setStyleSheet(
        QStringLiteral("QTreeWidget{border:1px solid %1;%2}")
            .arg(skin->GetBorderColorText(), skin->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), oem)));
    m_mapWidget->setStyleSheet(
        QStringLiteral("QWidget#m_mapWidget{border:1px solid %1;%2}")
            .arg(skin->GetBorderColorText(), skin->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), oem)));
    PageFrame::ApplySystemButtons(sysButton, m_sysbtnLayout, Minibtn, maxBtn, closeBtn);
    topWiget->setStyleSheet(skin->GetStyleValue(QStringLiteral("/MultiView/mainwidget_topWiget"), oem));
    statusBar->setStyleSheet(skin->GetStyleValue(QStringLiteral("/MultiView/mainwidget_statusBar"), oem));
    if (skin->GetOEMType() == 2)
        TextLogoWidget->setMinimumSize(465, 40);
}

// Can be called again: the old icons are freed first and both indexes are set anew. Tree entries
// keep their own QIcon copies, so they don't depend on the freed ones.
void CEMapDlg::LoadIcons() {
    qDeleteAll(m_icons);
    m_icons.clear();
    RuntimeState* skin = RuntimeState::GetInstance();
    const QString section = QStringLiteral("MainWnd");
    m_icons.append(new QIcon(skin->GetIconPath(QStringLiteral("map"), section)));
    m_mapIconIndex = m_icons.size() - 1;
    m_icons.append(new QIcon(skin->GetIconPath(QStringLiteral("CameraConnected"), section)));
    m_cameraIconIndex = m_icons.size() - 1;
}

void CEMapDlg::EmitEmapAlarm(unsigned long deviceId, int channel, int channelType, int state) {
    emit sig_emapAlarm(deviceId, channel, channelType, state);
}

// One signal stands for the whole device, so the number of alarm inputs isn't used.
void CEMapDlg::EmitDeviceAlarmsCleared(unsigned long deviceId, int /*alarmInputs*/) {
    emit sig_emapAlarm(deviceId, 0, -1, 0);
}

// Opens a fresh copy from the same path as before, or from the default path the first time. The
// old copy is moved to a local, which keeps it alive until this method returns.
void CEMapDlg::LoadMapFile() {
    const QString path = m_document ? m_document->Path() : EMapDocument::DefaultPath();
    auto previous = std::move(m_document);
    m_document = std::make_unique<EMapDocument>(path);
    m_document->Open();
    if (m_document->Damaged())
        DocumentSaveGuard::TellUnreadable(path, m_document->PartlyRead());
    // The view lets go of the previous copy's maps before that copy is released.
    RefreshTree();
}

// Rebuilds the tree from m_document and creates the view on the first call. The view must have its
// map info before AddMapToTree runs, since that looks up pictures through it.
void CEMapDlg::RefreshTree() {
    m_listedMapIds.clear();
    TiXmlElement* root = m_document ? m_document->Document().RootElement() : nullptr;
    TiXmlElement* imgInfo = root ? root->FirstChildElement("IMGINFO") : nullptr;
    m_mapInfo = root ? root->FirstChildElement("MAPINFO") : nullptr;
    if (m_mapView) {
        // The shown map and its centre are read before setMapInfo replaces the maps, so that a
        // reload can bring the user back to the same place. An id of 0 means no map was shown and
        // nothing is restored.
        int shownId = 0;
        QPointF centre;
        if (CMapScene* shown = m_mapView->CurrentMap()) {
            shownId = shown->MapId();
            centre = m_mapView->Centre();
        }
        m_mapView->setMapInfo(m_mapInfo, imgInfo);
        m_structureTree->clear();
        if (shownId > 0)
            m_mapView->switchMapScene(shownId, centre);
    } else {
        // The view and its connections are made just once; connecting on each reload would handle
        // one click several times.
        m_mapView = new CMapView(false, this);
        m_mapLayout->addWidget(m_mapView);
        m_mapView->installEventFilter(this);
        m_mapView->setMapInfo(m_mapInfo, imgInfo);
        connect(m_mapView, qOverload<void*>(&CMapView::itemClicked), this, &CEMapDlg::mapItemClicked);
        connect(m_structureTree, &QTreeWidget::itemClicked, this,
                [this](QTreeWidgetItem* item, int) { onTreeItemClicked(item); });
    }
    if (!m_mapInfo)
        return;
    for (TiXmlElement* map = m_mapInfo->FirstChildElement("SCENE"); map; map = map->NextSiblingElement())
        AddMapToTree(map, nullptr);
}

QTreeWidgetItem* CEMapDlg::NewEntry(QTreeWidgetItem* parent) {
    return parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_structureTree);
}

// Adds a map and, below it, its device spots and links. Maps without a usable id and ids already
// listed are left out, so a duplicate id gives one entry. The id is range-checked as 64 bits
// before it is cut to int.
void CEMapDlg::AddMapToTree(TiXmlElement* map, QTreeWidgetItem* parent) {
    bool hasId = false;
    const qint64 id = EMapIntAttribute(map, "id", &hasId);
    if (!map || !hasId || id < INT32_MIN || id > INT32_MAX || m_listedMapIds.contains(int(id)))
        return;
    m_listedMapIds.append(int(id));
    QTreeWidgetItem* entry = NewEntry(parent);
    // The name comes from the picture with the map's id. Without that picture the entry stays
    // blank and gets no children, and with no tag set, clicks and device removal pass over it.
    const TiXmlElement* picture = m_mapView->FindImage(int(id));
    if (!picture)
        return;
    entry->setText(0, EMapTextAttribute(picture, "name"));
    entry->setData(0, IdRole, int(id));
    entry->setData(0, TagRole, QStringLiteral("SCENE"));
    entry->setIcon(0, *m_icons.value(m_mapIconIndex));

    for (const TiXmlElement* child = map->FirstChildElement(); child; child = child->NextSiblingElement()) {
        bool childHasId = false;
        const qint64 childId = EMapIntAttribute(child, "id", &childHasId);
        if (!childHasId)
            continue;
        const QString tag = QString::fromUtf8(child->Value());
        QTreeWidgetItem* spot = nullptr;
        if (tag == QLatin1String("IDEV")) {
            // The record is held for this one child and given back on each way out of the block,
            // the continue included. A device that DataCenter doesn't know gets no entry.
            const DeviceHold device(childId);
            if (!device)
                continue;
            spot = new QTreeWidgetItem(entry);
            bool hasType = false;
            const qint64 type = EMapIntAttribute(child, "channelType", &hasType);
            bool hasChannel = false;
            const qint64 channel = EMapIntAttribute(child, "channel", &hasChannel);
            // Channels are stored from 0 and shown from 1: channel 2 of a device named Gate reads
            // "Gate:3". With no channel attribute the number is 0.
            const qint64 number = hasChannel ? channel + 1 : 0;
            const QString name = QString::fromUtf8(device->DevName);
            // Type 0 puts the AlarmChannel text before the number and falls back to the device
            // address when the name is empty. Other types, or none, show the name and number
            // alone.
            if (!hasType || type != 0) {
                spot->setText(0, QStringLiteral("%1:%2").arg(name).arg(number));
            } else {
                const QString label = name.isEmpty() ? QString::fromUtf8(device->Adress) : name;
                spot->setText(0, QStringLiteral("%1:%2%3").arg(label, LanguageText("AlarmChannel")).arg(number));
            }
            spot->setData(0, IdRole, childId);
            spot->setIcon(0, *m_icons.value(m_cameraIconIndex));
        } else if (tag == QLatin1String("IIMG")) {
            spot = new QTreeWidgetItem(entry);
            // A link whose picture is gone stays without text, id and icon.
            const TiXmlElement* target =
                childId >= INT32_MIN && childId <= INT32_MAX ? m_mapView->FindImage(int(childId)) : nullptr;
            if (target) {
                spot->setText(0, EMapTextAttribute(target, "name"));
                spot->setData(0, IdRole, childId);
                spot->setIcon(0, *m_icons.value(m_mapIconIndex));
            }
        } else {
            continue;
        }
        // Tag and position are set for links too, even those without a picture, so a click can
        // still centre the map on the spot.
        spot->setData(0, TagRole, tag);
        spot->setData(0, PosXRole, EMapTextAttribute(child, "posx"));
        spot->setData(0, PosYRole, EMapTextAttribute(child, "posy"));
    }
}

// A map entry shows its map. A hot spot or link entry shows the map it belongs to and then centres
// on its position, in that order because the position is meant for that map. Positions are stored
// as text, and an empty one counts as 0.
void CEMapDlg::onTreeItemClicked(QTreeWidgetItem* item) {
    if (!item || !m_mapView)
        return;
    if (item->data(0, TagRole).toString() == QLatin1String("SCENE")) {
        m_mapView->ShowMap(item->data(0, IdRole).toInt());
        return;
    }
    QTreeWidgetItem* map = item->parent();
    if (!map)
        return;
    m_mapView->ShowMap(map->data(0, IdRole).toInt());
    m_mapView->CenterMap(QPoint(item->data(0, PosXRole).toInt(), item->data(0, PosYRole).toInt()));
}

void CEMapDlg::onEmapAlarm(ulong deviceId, int channel, int channelType, int state) {
    if (m_mapView)
        m_mapView->on_emapAlarm(deviceId, channel, channelType, state);
}

void CEMapDlg::onUpdateMap() {
    LoadMapFile();
}

void CEMapDlg::on_Minibtn_clicked() {
    showMinimized();
}

// The window has no frame, so maximizing is done by hand. The current geometry is kept before it
// is changed, to be restored on the next click; the available area leaves out space the desktop
// reserves, such as a task bar.
void CEMapDlg::on_maxBtn_clicked(bool checked) {
    if (checked) {
        m_normalGeometry = geometry();
        if (QScreen* screen = QGuiApplication::primaryScreen())
            setGeometry(screen->availableGeometry());
    } else {
        setGeometry(m_normalGeometry);
    }
}

// Hiding keeps the dialog with its document, view and alarm connection, so the maps are still
// current when it is shown again.
void CEMapDlg::on_closeBtn_clicked() {
    hide();
}

void CEMapDlg::mapItemClicked(void* item) {
    auto* spot = static_cast<CMapLabelItem*>(item);
    if (!spot || spot->ItemKind() != CMapLabelItem::Link)
        return;
    // The map is switched once the click has left the hot spot's own handling.
    const int target = int(EMapKeyOwner(spot->Key()));
    QTimer::singleShot(0, this, [this, target] {
        if (m_mapView)
            m_mapView->ShowMap(target);
    });
}

// Returns true when something was deleted; for a device entry that is the entry itself, so the
// caller must not use it afterwards. Map entries are searched but not deleted.
bool CEMapDlg::RemoveDeviceItems(QTreeWidgetItem* entry, long deviceId) {
    if (!entry)
        return false;
    const QString tag = entry->data(0, TagRole).toString();
    if (tag == QLatin1String("SCENE")) {
        bool removed = false;
        // The index moves on only when the child stays, because a deletion shifts the next one
        // into its place. With children A, A, B and A to go, index 0 is handled three times before
        // it becomes 1 and the loop ends.
        for (int i = 0; i < entry->childCount();) {
            if (RemoveDeviceItems(entry->child(i), deviceId))
                removed = true;
            else
                ++i;
        }
        return removed;
    }
    if (tag != QLatin1String("IDEV"))
        return false;
    const qint64 id = entry->data(0, IdRole).toLongLong();
    // With device id 0 an entry goes when DataCenter no longer finds its device; otherwise the ids
    // must match.
    const bool gone = deviceId == 0 ? !DeviceHold(id) : id == deviceId;
    if (!gone)
        return false;
    delete entry;
    return true;
}

void CEMapDlg::slot_DelDevice(long deviceId, long /*groupId*/) {
    bool removed = false;
    // The call stands before the || so that it runs for each map; the other way round, the search
    // would stop after the first removal. The plain index is enough as top-level entries are not
    // deleted here.
    for (int i = 0; i < m_structureTree->topLevelItemCount(); ++i)
        removed = RemoveDeviceItems(m_structureTree->topLevelItem(i), deviceId) || removed;
    if (removed && m_mapView)
        m_mapView->PurgeCurrentMap();
}

// The group id doesn't say which devices went with it, so the tree is swept for entries whose
// device no longer exists.
void CEMapDlg::slot_DelGroupOrg(long /*groupId*/) {
    for (int i = 0; i < m_structureTree->topLevelItemCount(); ++i)
        RemoveDeviceItems(m_structureTree->topLevelItem(i), 0);
}

// The base class decides whether the event is taken; the resize is only observed. The buttons end
// one pixel from the right edge: a bar of 430 and buttons of 90 give x = 339.
bool CEMapDlg::eventFilter(QObject* watched, QEvent* event) {
    const bool taken = QDialog::eventFilter(watched, event);
    if (watched == m_topWidget && event->type() == QEvent::Resize)
        sysButton->move(m_topWidget->width() - sysButton->width() - 1, 0);
    return taken;
}
