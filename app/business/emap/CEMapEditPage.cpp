/*
 * Lets the user edit the e-maps: a list of pictures, the CMapView the maps are edited in and a
 * device tree to drag from, over one EMapDocument held in memory. LoadDocument fills all three,
 * edits mark the page through m_changed, SaveMapFile writes the document and emits sig_updateMap
 * for the viewer, and on_backBtn_clicked drops the edits by loading again. List entries, the view,
 * m_imgInfo and m_mapInfo hold plain pointers into the document, so the list is cleared and the
 * view deleted before the document is replaced.
 */
#include "CEMapEditPage.h"

#include "CEMapDlg.h"
#include "CEditMapSources.h"
#include "CInitLanguage.h"
#include "CListWidgetWithDrag.h"
#include "CMapLabelItem.h"
#include "CMapScene.h"
#include "CMapView.h"
#include "CMyDeviceListModeModel.h"
#include "CMyFilterProxyModel.h"
#include "CMyFilterTreeView.h"
#include "CMyListWidgetItem.h"
#include "DataCenter.h"
#include "DeviceRef.h"
#include "DocumentSaveGuard.h"
#include "EMapDocument.h"
#include "EMapXml.h"
#include "FormWidgets.h"
#include "MainWindowLink.h"
#include "MapPictureSize.h"
#include "OperationLogPost.h"
#include "PlainToolTip.h"
#include "RuntimeState.h"
#include "TipsDlg.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <tinyxml.h>

namespace {
const QSize kPictureIcon(130, 90);
// The cell is 20 pixels higher than the icon, which leaves room for the picture's name below it.
const QSize kPictureEntry(130, 110);

// Shows a modal message and returns the dialog's answer, which the callers compare with 1 for
// consent. Pure notices hide the cancel button.
int Prompt(QWidget* parent, const char* key, bool hideCancel) {
    TipsDlg tip(parent);
    return tip.ShowTip(LanguageText(key), LanguageText("System.Prompt"), hideCancel, 0);
}
} // namespace

// BuildForm comes first, as all later steps use its widgets. m_lastPictureId gets its start value
// before LoadDocument, which replaces it when the document has a counter.
CEMapEditPage::CEMapEditPage(QWidget* parent) : QWidget(parent) {
    BuildForm();
    m_lastPictureId = EMapDocument::kFirstGlobalId;
    // A nonzero m_leftRight puts the device tree on the left. Both widgets leave the grid first,
    // so that neither stays registered in its old cell.
    if (RuntimeState::GetInstance()->m_leftRight != 0) {
        gridLayout->removeWidget(widget);
        gridLayout->removeWidget(m_deviceTreeView);
        gridLayout->addWidget(m_deviceTreeView, 0, 0);
        gridLayout->addWidget(widget, 0, 1);
    }
    LoadDocument();
    ApplyTexts();
    m_ctrlDown = false;
    // Reset after loading, so that filling the page doesn't count as an edit.
    m_changed = false;
    ApplySkin();
    QMetaObject::connectSlotsByName(this);
    // The viewer is the one the main window holds.
    if (QObject* window = MainWindowLink::Window()) {
        // The viewer must already be a direct child of the main window at this point; otherwise no
        // connection is made and saves don't reach it.
        if (auto* viewer = window->findChild<CEMapDlg*>(QString(), Qt::FindDirectChildrenOnly))
            connect(this, &CEMapEditPage::sig_updateMap, viewer, &CEMapDlg::onUpdateMap);
        // The window is known here only as a QObject, so its signals are looked up by signature
        // and connected by name. A window without them is skipped instead of causing a failed
        // connect.
        if (window->metaObject()->indexOfSignal("sig_DelDevice(long,long)") >= 0)
            connect(window, SIGNAL(sig_DelDevice(long, long)), this, SLOT(slot_DelDevice(long, long)));
        if (window->metaObject()->indexOfSignal("sig_DelGroupOrg(long)") >= 0)
            connect(window, SIGNAL(sig_DelGroupOrg(long)), this, SLOT(slot_DelGroupOrg(long)));
    }
}

void CEMapEditPage::slot_DelDevice(long deviceId, long) {
    // The maps opened so far hold their hot spots as items over the document's elements: they go
    // first, then what the document holds of maps not opened yet.
    if (m_mapView)
        for (CMapScene* map : m_mapView->Maps())
            map->PurgeDeletedDevices();
    if (m_document)
        m_document->RemoveDevice(deviceId);
}

// Finds the devices that went with the group by asking DataCenter for each device id used in the
// document; those no longer found take the same path as a single deletion.
void CEMapEditPage::slot_DelGroupOrg(long) {
    if (!m_document)
        return;
    DataCenter* store = DataCenter::GetInstance();
    for (qint64 id : m_document->DeviceIds())
        if (!DeviceRef(store->GetDevice(int(id))))
            slot_DelDevice(long(id), 0);
}

// Without this the view, as a child widget, would be deleted after the m_document member.
CEMapEditPage::~CEMapEditPage() {
    // The view's maps point into the document: the view goes first.
    delete m_mapView;
    m_mapView = nullptr;
}

void CEMapEditPage::BuildForm() {
    // The page must be able to take the keyboard focus, or keyPressEvent would not see the Control
    // key.
    setFocusPolicy(Qt::ClickFocus);
    gridLayout = NamedLayout<QGridLayout>(this, "gridLayout");
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);

    widget = Named<QWidget>(this, "widget");
    mapviewLayout = NamedLayout<QVBoxLayout>(widget, "mapviewLayout");
    mapviewLayout->setSpacing(0);
    mapviewLayout->setContentsMargins(0, 0, 0, 0);
    title = Named<QWidget>(widget, "title");
    title->setFixedHeight(30);
    horizontalLayout_4 = NamedLayout<QHBoxLayout>(title, "horizontalLayout_4");
    horizontalLayout_4->setSpacing(10);
    horizontalLayout_4->setContentsMargins(12, 0, 12, 0);
    label_3 = Named<QLabel>(title, "label_3");
    m_leMapName = Named<QLineEdit>(title, "m_leMapName");
    // The field only displays the name of the shown map; the user can't type into it.
    m_leMapName->setEnabled(false);
    label_4 = Named<QLabel>(title, "label_4");
    label_4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_4->addWidget(label_3);
    horizontalLayout_4->addWidget(m_leMapName);
    horizontalLayout_4->addWidget(label_4, 1);
    mapviewLayout->addWidget(title);

    mid = Named<QWidget>(this, "mid");
    mid->setMinimumHeight(30);
    horizontalLayout = NamedLayout<QHBoxLayout>(mid, "horizontalLayout");
    label = Named<QLabel>(mid, "label");
    QFont bold = label->font();
    bold.setPointSize(10);
    bold.setBold(true);
    label->setFont(bold);
    label_2 = Named<QLabel>(mid, "label_2");
    QFont small = label_2->font();
    small.setPointSize(9);
    label_2->setFont(small);
    newMapSource = Named<QToolButton>(mid, "newMapSource");
    newMapSource->setFixedSize(76, 20);
    horizontalLayout->addWidget(label);
    horizontalLayout->addWidget(label_2, 1);
    horizontalLayout->addWidget(newMapSource);

    mapSourceList = Named<CListWidgetWithDrag>(this, "mapSourceList");
    mapSourceList->setFixedHeight(140);
    // Icon mode brings free movement and wrapping with it, so the calls after it set both again to
    // keep the pictures in one fixed row.
    mapSourceList->setViewMode(QListView::IconMode);
    mapSourceList->setIconSize(kPictureIcon);
    mapSourceList->setSpacing(12);
    mapSourceList->setMovement(QListView::Static);
    mapSourceList->setWrapping(false);
    mapSourceList->setResizeMode(QListView::Adjust);
    mapSourceList->setDragEnabled(false);

    bottom = Named<QWidget>(this, "bottom");
    bottom->setMinimumHeight(35);
    horizontalLayout_3 = NamedLayout<QHBoxLayout>(bottom, "horizontalLayout_3");
    horizontalLayout_3->setSpacing(6);
    horizontalLayout_3->setContentsMargins(9, 0, 9, 0);
    horizontalLayout_3->addStretch();
    saveBtn = Named<QToolButton>(bottom, "saveBtn");
    clearBtn = Named<QToolButton>(bottom, "clearBtn");
    backBtn = Named<QToolButton>(bottom, "backBtn");
    for (QToolButton* button : {saveBtn, clearBtn, backBtn}) {
        button->setFixedSize(100, 24);
        horizontalLayout_3->addWidget(button);
    }

    m_deviceTreeView = Named<CMyFilterTreeView>(this, "m_deviceTreeView");
    m_deviceTreeView->setMaximumWidth(180);
    m_deviceTreeView->setHeaderHidden(true);
    m_deviceTreeView->setDragEnabled(true);
    // Devices can be dragged out of the tree, but nothing can be dropped on it.
    m_deviceTreeView->setDragDropMode(QAbstractItemView::DragOnly);

    gridLayout->addWidget(widget, 0, 0);
    gridLayout->addWidget(m_deviceTreeView, 0, 1);
    gridLayout->addWidget(mid, 1, 0, 1, 2);
    gridLayout->addWidget(mapSourceList, 2, 0, 1, 2);
    gridLayout->addWidget(bottom, 3, 0, 1, 2);
}

void CEMapEditPage::ApplyTexts() {
    label_3->setText(LanguageText("Emap.Name"));
    label->setText(LanguageText("Emap.Preview"));
    label_2->setText(LanguageText("Emap.Please drag the picture to emap for adding hot point"));
    newMapSource->setText(LanguageText("Emap.Add picture"));
    saveBtn->setText(LanguageText("Emap.Save"));
    clearBtn->setText(LanguageText("Emap.Clear"));
    backBtn->setText(LanguageText("Emap.Recover"));
}

void CEMapEditPage::ApplySkin() {
    const RuntimeState* skin = RuntimeState::GetInstance();
    for (QToolButton* button : {saveBtn, clearBtn, backBtn}) {
        int width = 0;
        int height = 0;
        // The style call may report the size of the skin's button picture. Both values start at 0,
        // so a skin that reports none leaves the 100 x 24 from BuildForm.
        button->setStyleSheet(skin->GetToolButtonStyle(QStringLiteral("MainWig_Operate_Btn"), &width, &height, false,
                                                       false, QStringLiteral("PicSetting.Conf")));
        if (width > 0 && height > 0)
            button->setFixedSize(width, height);
    }
    const QString buttons = skin->m_buttonsDir;
    // One arg call fills all three places, since it replaces each occurrence of %1.
    newMapSource->setStyleSheet(QStringLiteral("QToolButton{border-image:url(%1gray_btn_n.png);}"
                                               "QToolButton:hover{border-image:url(%1gray_btn_h.png);}"
                                               "QToolButton:pressed{border-image:url(%1gray_btn_c.png);}")
                                    .arg(buttons));
    const QString oem = QStringLiteral("OEMStyle.conf");
    title->setStyleSheet(
        QStringLiteral("QWidget#title{%1}").arg(skin->GetStyleValue(QStringLiteral("/MultiView/TITLE_BKGround"), oem)));
    mid->setStyleSheet(
        QStringLiteral("QWidget#mid{%1}").arg(skin->GetStyleValue(QStringLiteral("/MultiView/MAIN_BKGround"), oem)));
    mapSourceList->setStyleSheet(skin->GetStyleValue(QStringLiteral("/MultiView/MAIN_CTGround"), oem) +
                                 QStringLiteral("border:0px"));
    bottom->setStyleSheet(
        QStringLiteral("QWidget#bottom{%1}").arg(skin->GetStyleValue(QStringLiteral("/MultiView/TAIL_BKGround"), oem)));
}

// Loads or reloads the page from the file. On a reload the caller must have deleted the view and
// set m_mapView to null, because the old document is destroyed here and a remaining view would
// keep pointing into it.
void CEMapEditPage::LoadDocument() {
    // The entries hold elements of the document about to be replaced, so they go first.
    mapSourceList->clear();
    auto* model = new CMyDeviceListModeModel(
        ListMode(ListModeDevices | ListModeDecoders | ListModeChannels | ListModeAlarmInputs), this);
    // The filter is given the new model before the old one is deleted, so it isn't left on a
    // destroyed source. The first time m_deviceModel is null and the delete does nothing.
    m_deviceTreeView->GetFilterModel()->setSourceModel(model);
    delete m_deviceModel;
    m_deviceModel = model;
    m_deviceTreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_deviceTreeView->header()->setStretchLastSection(false);

    const QString path = m_document ? m_document->Path() : EMapDocument::DefaultPath();
    m_document = std::make_unique<EMapDocument>(path);
    m_document->Open();
    if (m_document->Damaged())
        DocumentSaveGuard::TellUnreadable(path, m_document->PartlyRead());
    LoadPictureList();

    // Runs on construction and after a revert. It must follow LoadPictureList, which sets
    // m_mapInfo and m_imgInfo.
    if (!m_mapView) {
        m_mapView = new CMapView(true, this);
        m_mapView->setMapInfo(m_mapInfo, m_imgInfo);
        m_mapView->SetPictureList(mapSourceList);
        mapviewLayout->addWidget(m_mapView);
        connect(m_mapView, qOverload<void*>(&CMapView::itemClicked), this, &CEMapEditPage::mapItemClicked);
        connect(m_mapView, &CMapView::mapChanged, this, &CEMapEditPage::onMapChanged);
    }
    // The list outlives a reload, unlike the view, so a plain connect would add up and open one
    // more menu per right click after each revert.
    connect(mapSourceList, &CListWidgetWithDrag::itemRclicked, this, &CEMapEditPage::listItemRclicked,
            Qt::UniqueConnection);
}

// Makes the list entry of a picture element, or returns null when the picture can't be loaded for
// a reason other than its size. The caller hands the entry to the list, which then owns it.
CMyListWidgetItem* CEMapEditPage::NewPictureEntry(TiXmlElement* img) {
    const QString path = EMapDocument::PicturePath(EMapTextAttribute(img, "image"));
    bool tooLarge = false;
    const QImage picture = path.isEmpty() ? QImage() : MapPictureSize::Load(path, &tooLarge);
    if (picture.isNull() && !tooLarge)
        return nullptr;
    // A picture stored beyond the bound is listed without its picture, its tool tip saying why, so
    // that it can be removed.
    auto* entry = new CMyListWidgetItem(
        tooLarge
            ? QIcon()
            : QIcon(QPixmap::fromImage(picture.scaled(kPictureIcon, Qt::IgnoreAspectRatio, Qt::FastTransformation))),
        EMapTextAttribute(img, "name"));
    // Borrowed from the document: the entry must not be used once the element is removed or the
    // document replaced.
    entry->m_element = img;
    entry->setToolTip(tooLarge ? PlainToolTip(MapPictureSize::TooLargeText(EMapTextAttribute(img, "image"),
                                                                           MapPictureSize::Read(path)))
                               : PlainToolTip(EMapTextAttribute(img, "desc")));
    entry->setSizeHint(kPictureEntry);
    return entry;
}

// Sets the pointers to the document's sections and fills the list. Pictures that can't be loaded
// are skipped in the list, while their elements stay in the document. With no root element all the
// pointers become null and the list stays empty.
void CEMapEditPage::LoadPictureList() {
    TiXmlElement* root = m_document->Document().RootElement();
    m_imgInfo = root ? root->FirstChildElement("IMGINFO") : nullptr;
    for (TiXmlElement* img = m_imgInfo ? m_imgInfo->FirstChildElement("IMG") : nullptr; img;
         img = img->NextSiblingElement()) {
        if (CMyListWidgetItem* entry = NewPictureEntry(img))
            mapSourceList->addItem(entry);
    }
    m_globalId = root ? root->FirstChildElement("GlobalID") : nullptr;
    // Without a GlobalID element the number keeps the value it had.
    if (m_globalId)
        m_lastPictureId = m_document->PictureCounter();
    m_mapInfo = root ? root->FirstChildElement("MAPINFO") : nullptr;
}

// The picture is first added to the document, because NewPictureEntry reads it from the element.
// If no entry can be made the addition is undone, and m_changed is set only on success.
void CEMapEditPage::on_newMapSource_clicked() {
    CEditMapSources dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    TiXmlElement* img = m_document->AddPicture(dialog.m_name, dialog.m_path, dialog.m_desc);
    if (!img)
        return;
    m_lastPictureId = m_document->PictureCounter();
    CMyListWidgetItem* entry = NewPictureEntry(img);
    if (!entry) {
        // A picture that does not show in the list is not kept in the document either.
        bool hasId = false;
        const qint64 id = EMapIntAttribute(img, "id", &hasId);
        if (hasId)
            m_document->RemovePicture(int(id));
        Prompt(this, "Tip.The file is no picture that can be shown: nothing was added.", true);
        return;
    }
    mapSourceList->addItem(entry);
    m_changed = true;
}

void CEMapEditPage::on_mapSourceList_itemActivated(QListWidgetItem* item) {
    // The cast relies on the list holding nothing but CMyListWidgetItem entries.
    if (item)
        switchMapScene(static_cast<CMyListWidgetItem*>(item)->m_element);
}

// When the picture has no name, the text of missingKey is shown in its place.
void CEMapEditPage::ShowMapName(const TiXmlElement* img, const char* missingKey) {
    const QString name = EMapTextAttribute(img, "name");
    m_leMapName->setText(name.isEmpty() ? LanguageText(missingKey) : name);
}

// Opens the map that belongs to a picture. Map and picture share one id, so picture 7 leads to a
// new SCENE element with id 7, which is offered to the view.
void CEMapEditPage::switchMapScene(TiXmlElement* element) {
    bool hasId = false;
    const qint64 id = EMapIntAttribute(element, "id", &hasId);
    if (!element || !hasId || !m_mapView)
        return;
    auto* scene = new TiXmlElement("SCENE");
    scene->SetAttribute("id", QByteArray::number(id).constData());
    // On true the view has taken over the element; on false it is still ours and has to be
    // deleted. The name changes only when the map did.
    if (!m_mapView->switchMapScene(scene)) {
        delete scene;
        return;
    }
    ShowMapName(element, "get map's name failed!");
}

// A link is followed only with Control held, which leaves plain clicks to editing. The live
// modifier state is checked as well, since m_ctrlDown misses a key pressed while another widget
// has the focus.
void CEMapEditPage::mapItemClicked(void* item) {
    const bool control = m_ctrlDown || (QApplication::keyboardModifiers() & Qt::ControlModifier);
    if (!control || !item)
        return;
    // The link is followed once the click has left the hot spot's own handling, which may then
    // remove it.
    QPointer<CMapLabelItem> spot(static_cast<CMapLabelItem*>(item));
    QTimer::singleShot(0, this, [this, spot] {
        if (spot)
            FollowLink(spot);
    });
}

// Opens the map a link points to; device spots are ignored. If the picture is gone, the user is
// asked, and consent removes the link from its map.
void CEMapEditPage::FollowLink(CMapLabelItem* spot) {
    TiXmlElement* element = spot->GetElement();
    if (!element || !m_mapView || QByteArray(element->Value()) != "IIMG")
        return;
    bool hasId = false;
    const qint64 id = EMapIntAttribute(element, "id", &hasId);
    if (!hasId)
        return;
    // FindImage takes an int, so an id outside that range is treated like a missing picture.
    const TiXmlElement* picture = id >= INT32_MIN && id <= INT32_MAX ? m_mapView->FindImage(int(id)) : nullptr;
    if (picture) {
        auto* scene = new TiXmlElement("SCENE");
        scene->SetAttribute("id", QByteArray::number(id).constData());
        if (m_mapView->switchMapScene(scene))
            ShowMapName(picture, "Emap.Get map's name failed!");
        else
            delete scene;
        return;
    }
    // The prompt runs its own event loop, in which the spot may be deleted. The guard turns null
    // in that case and the removal is skipped.
    const QPointer<CMapLabelItem> guard(spot);
    if (Prompt(this, "Tip.Map source error!", false) == 1 && guard)
        if (auto* map = qobject_cast<CMapScene*>(guard->scene()))
            map->removeItem(static_cast<QGraphicsItem*>(guard.data()));
}

void CEMapEditPage::listItemRclicked(CMyListWidgetItem* item) {
    if (!item)
        return;
    QMenu menu(mapSourceList);
    // The action passes no item: removeMapSource works on the list's current entry.
    menu.addAction(LanguageText("remove it"), this, &CEMapEditPage::removeMapSource);
    menu.exec(QCursor::pos());
}

// Removes a picture together with its map. The map leaves the view first, while the picture
// element still exists, and the list entry is deleted last.
void CEMapEditPage::removeMapSource() {
    auto* entry = static_cast<CMyListWidgetItem*>(mapSourceList->currentItem());
    if (!entry)
        return;
    TiXmlElement* img = entry->m_element;
    bool hasId = false;
    const qint64 id = EMapIntAttribute(img, "id", &hasId);
    if (hasId && m_mapView && id >= INT32_MIN && id <= INT32_MAX) {
        // Asked before removeMap, because afterwards the current map can't tell whether it was the
        // removed one.
        const bool shown = m_mapView->CurrentMap() && m_mapView->CurrentMap()->MapId() == int(id);
        m_mapView->removeMap(int(id));
        if (shown)
            m_leMapName->clear();
    }
    // RemoveChild frees the element and is meant for direct children, so the parent is checked
    // first. From here on the entry's m_element is invalid, which is why the entry goes right
    // after.
    if (img && m_imgInfo && img->Parent() == m_imgInfo)
        m_imgInfo->RemoveChild(img);
    delete entry;
    m_changed = true;
}

void CEMapEditPage::onMapChanged() {
    m_changed = true;
}

// Empties the shown map in memory only; the file keeps its content until a save, and
// on_backBtn_clicked brings it back.
void CEMapEditPage::on_clearBtn_clicked() {
    if (!m_mapView || !m_mapView->CurrentMap())
        return;
    m_mapView->CurrentMap()->removeAll();
    m_changed = true;
}

// Returns true only when the file was written. On failure the user is told why, and m_changed
// stays as it was.
bool CEMapEditPage::SaveMapFile() {
    if (!m_document)
        return false;
    // A first save on a fresh installation finds no maps folder yet.
    QDir().mkpath(QFileInfo(m_document->Path()).absolutePath());
    if (!m_document->Save()) {
        TipsDlg tip(this);
        tip.ShowTip(m_document->NotSavedText(), LanguageText("System.Prompt"), true, 0);
        return false;
    }
    // Emitted after the write, because the viewer reloads from the file and would otherwise read
    // the old content.
    emit sig_updateMap();
    m_changed = false;
    PostOperationLog(LanguageText("Tip.Edit emap configure!"));
    return true;
}

void CEMapEditPage::on_saveBtn_clicked() {
    SaveMapFile();
}

// Throws away the unsaved edits by loading the file again, and returns to the map that was shown,
// if there is one.
void CEMapEditPage::on_backBtn_clicked() {
    int shownId = 0;
    if (m_mapView && m_mapView->CurrentMap())
        shownId = m_mapView->CurrentMap()->MapId();
    // The view's maps point into the document: the view goes first.
    delete m_mapView;
    m_mapView = nullptr;
    LoadDocument();
    // LoadDocument has just made a new view, as m_mapView was null. If the map doesn't come back,
    // for instance because it was never saved, CurrentMap can be null and the name is cleared.
    m_mapView->ShowMap(shownId);
    const TiXmlElement* img = m_mapView->CurrentMap() ? m_mapView->FindImage(shownId) : nullptr;
    if (img)
        ShowMapName(img, "get map's name failed!");
    else
        m_leMapName->clear();
    // Set last, so that changes signalled while reloading and showing the map don't count as
    // edits.
    m_changed = false;
}

// Settles unsaved edits: the answer 1 saves them, and each other answer reverts to the file.
// Nothing is asked when there are none.
void CEMapEditPage::onShowWaringMesaage() {
    if (!m_changed)
        return;
    if (Prompt(this, "Tip.The map setting has changed,do you want to save now?", false) == 1) {
        // A failed save leaves the page changed: its changes are still to be written.
        SaveMapFile();
        return;
    }
    on_backBtn_clicked();
    m_changed = false;
}

void CEMapEditPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Control)
        m_ctrlDown = true;
    QWidget::keyPressEvent(event);
}

void CEMapEditPage::keyReleaseEvent(QKeyEvent* event) {
    // The release of any key clears the flag, not just Control. If Control is still down, the
    // modifier check in mapItemClicked catches it.
    m_ctrlDown = false;
    QWidget::keyReleaseEvent(event);
}
