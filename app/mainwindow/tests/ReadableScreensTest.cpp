// Labels the operator has to read stand out from what lies under them and show whole, with the
// installation's skin and style sheet: Save and Cancel of the alarm-linkage editor and the values
// of a user card read against their background; the device dialog, the alarm-source dialog with its
// messages and the notice bar show every text whole, and the device dialog leaves no empty band;
// the user form's labels read against the dark form and its granted rights look granted; the
// alarm-linkage table shows its column titles whole, a row's Delete reads against its row, selected
// or not, and alarm-source entries keep their text clear of their close box; the recording plan's
// week shows its hours; the network dialog leaves no empty band in add mode; a disabled skinned
// button shows its disabled picture.
// The contrast is measured on the grabbed window: within a label's area the most frequent colour is
// its background, and the colour farthest from it in luminance is its text.
#include "DeviceTreeFixture.h"

#include "AlarmLinkItem.h"
#include "AlarmLinkageConfig.h"
#include "AlarmSourceLink.h"
#include "CAddAlarmSourceDlg.h"
#include "CAlarmLinkagePage.h"
#include "CAlarmNoticeBar.h"
#include "CAlarmSourceList.h"
#include "CBusManagePage.h"
#include "CChangeDeviceNetWidget.h"
#include "CDeviceAddPage.h"
#include "CEditMapSources.h"
#include "CEladticTitle.h"
#include "CGridPanelItem.h"
#include "CGroupAddDialog.h"
#include "CInitLanguage.h"
#include "CMyListItem.h"
#include "CMyToolBox.h"
#include "CPersonnelManagePage.h"
#include "CPictureButton.h"
#include "CRollingSubtitles.h"
#include "CStorePlanPage.h"
#include "CStorePlanTable.h"
#include "CSystemManagePage.h"
#include "CTimeSect.h"
#include "CTitleDialog.h"
#include "CToolBoxItem.h"
#include "CUserInfoWidget.h"
#include "DEVICE_INFO.h"
#include "DeviceInfoPage.h"
#include "NoticeRecord.h"
#include "RuntimeState.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <memory>

namespace {

double Luminance(QRgb colour) {
    auto linear = [](int value) {
        const double s = value / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

// The contrast ratio (1 to 21) between the text in an area of a widget (its own coordinates) and
// the area's commonest colour, as shown on screen.
double AreaContrast(QWidget* widget, const QRect& inWidget) {
    QWidget* window = widget->window();
    const QImage shot = window->grab().toImage();
    const QRect area = QRect(widget->mapTo(window, inWidget.topLeft()), inWidget.size()).intersected(shot.rect());
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[shot.pixel(x, y) & 0xffffff];
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    const double base = Luminance(background);
    double text = base;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (std::abs(Luminance(it.key()) - base) > std::abs(text - base))
            text = Luminance(it.key());
    return (std::max(base, text) + 0.05) / (std::min(base, text) + 0.05);
}

// The commonest colour of a picture's area: what it is filled with.
QRgb FillOf(const QImage& picture, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[picture.pixel(x, y) & 0xffffff];
    QRgb fill = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it)
        if (it.value() > most) {
            most = it.value();
            fill = it.key();
        }
    return fill;
}

// The contrast ratio (1 to 21) of two colours.
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The same for the whole widget.
double TextContrast(QWidget* widget) {
    return AreaContrast(widget, widget->rect());
}

// The contrast of a check box's or radio button's own text, its indicator left out.
double ButtonTextContrast(QAbstractButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    return AreaContrast(button, button->style()->subElementRect(
                                    radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &option,
                                    button));
}

// The mean relative luminance (0 to 1) of a picture.
double MeanLuminance(const QImage& picture) {
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            sum += Luminance(picture.pixel(x, y));
    return picture.isNull() ? 0 : sum / (picture.width() * picture.height());
}

// Whether the text fits the widget's contents on one line.
bool Whole(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().horizontalAdvance(text) <= widget->contentsRect().width();
}

// Why the widget does not show whole, or an empty text: it lies outside one of its ancestors, it
// is squeezed below the least height it asks for, or its text (wrapped where the label wraps) does
// not fit its contents.
QString ClipOf(const QWidget* widget) {
    const QString name = QStringLiteral("%1 \"%2\"").arg(widget->objectName(), widget->metaObject()->className());
    QRect area = widget->rect();
    for (const QWidget* w = widget; !w->isWindow(); w = w->parentWidget()) {
        area.translate(w->pos());
        if (!w->parentWidget()->rect().contains(area))
            return name + QStringLiteral(" lies outside ") + w->parentWidget()->objectName();
        area = area.intersected(w->parentWidget()->rect());
    }
    if (widget->height() < widget->minimumSizeHint().height())
        return name + QStringLiteral(" squeezed to %1 of %2 high")
                          .arg(widget->height())
                          .arg(widget->minimumSizeHint().height());
    QString text;
    bool wraps = false;
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
        wraps = label->wordWrap();
    } else if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    }
    if (text.isEmpty())
        return QString();
    const QRect room = widget->contentsRect();
    const QRect need = widget->fontMetrics().boundingRect(
        room, int(Qt::AlignLeft | Qt::AlignTop) | (wraps ? Qt::TextWordWrap : 0), text);
    if (need.width() > room.width() || need.height() > room.height())
        return name + QStringLiteral(" \"%1\" needs %2x%3 in %4x%5")
                          .arg(text)
                          .arg(need.width())
                          .arg(need.height())
                          .arg(room.width())
                          .arg(room.height());
    return QString();
}

// The first widget of the window that does not show whole; an empty text when all do.
QString FirstClipped(const QWidget* window) {
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisible() || widget->window() != window)
            continue;
        if (!qobject_cast<const QLabel*>(widget) && !qobject_cast<const QAbstractButton*>(widget) &&
            !qobject_cast<const QComboBox*>(widget) && !qobject_cast<const QLineEdit*>(widget))
            continue;
        const QString why = ClipOf(widget);
        if (!why.isEmpty())
            return why;
    }
    return QString();
}

// The spare height of a dialog: how much taller it is than its contents ask for.
int SpareHeight(QWidget* dialog) {
    dialog->layout()->activate();
    return dialog->height() - dialog->layout()->totalSizeHint().height();
}

// A device record of the login type, as a found or managed device carries it.
DEVICE_INFO DeviceRecord(int loginType) {
    DEVICE_INFO record;
    record.ID = 2;
    record.bIp = loginType;
    std::strcpy(record.DevName, "Dvr South");
    std::strcpy(record.Adress, loginType == 3 ? "CLOUD0001" : "10.0.0.2");
    std::strcpy(record.UserName, "admin");
    record.Port = 8000;
    record.DevType = 1;
    return record;
}

} // namespace

// A page of the main window on its own, shown at the size the main window gives its centre; null
// when it did not come on screen.
template <class Shown> std::unique_ptr<QWidget> Page() {
    auto page = std::make_unique<Shown>();
    page->resize(1000, 700);
    page->show();
    if (!QTest::qWaitForWindowExposed(page.get()))
        return nullptr;
    return page;
}

class ReadableScreensTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<DeviceTreeFixture> m_fixture;

private slots:
    void init() {
        m_fixture = std::make_unique<DeviceTreeFixture>();
        QVERIFY(m_fixture->Install(kDeviceTreeData));
        // The English texts, so that the forms are laid out as the operator sees them.
        CInitLanguage::GetInstance()->Init(QStringLiteral(VELMO_INSTALLTREE_DIR "/bin"));
        QVERIFY(CInitLanguage::GetInstance()->LoadLanguage(QStringLiteral(VELMO_INSTALLTREE_DIR "/User/Config.ini")));
        // The program's style sheet, as the client sets it at start.
        QFile style(QStringLiteral(VELMO_INSTALLTREE_DIR "/Resources/Style.conf"));
        QVERIFY(style.open(QIODevice::ReadOnly));
        qApp->setStyleSheet(QString::fromUtf8(style.readAll()));
    }
    void cleanup() {
        qApp->setStyleSheet(QString());
        m_fixture.reset();
    }

    void alarmLinkageSaveAndCancelReadAsEnabled() {
        CAlarmLinkagePage page;
        page.resize(1000, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (const char* name : {"m_btnSave", "m_btnCancel"}) {
            auto* button = page.findChild<CPictureButton*>(QLatin1String(name));
            QVERIFY2(button && button->isVisible() && button->isEnabled(), name);
            const double contrast = TextContrast(button);
            QVERIFY2(contrast >= 4.5,
                     qPrintable(QStringLiteral("%1: contrast %2").arg(QLatin1String(name)).arg(contrast)));
            QVERIFY2(Whole(button, button->text()),
                     qPrintable(QStringLiteral("%1 \"%2\" %3 in %4")
                                    .arg(QLatin1String(name), button->text())
                                    .arg(button->fontMetrics().horizontalAdvance(button->text()))
                                    .arg(button->contentsRect().width())));
        }
    }

    void userCardValuesStandOutFromTheCard() {
        CUserInfoWidget card(true);
        UserCardDocument values;
        values.UserName = "operator7";
        values.UserPhone = "0123-456";
        values.UserPower = (1 << 1) | (1 << 2);
        card.SetUserCard(values);
        card.ShowUserInfo();
        card.resize(700, 300);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        for (const char* name : {"m_lbUserName", "m_lbPhone"}) {
            auto* label = card.findChild<QLabel*>(QLatin1String(name));
            QVERIFY2(label && !label->text().isEmpty(), name);
            const double contrast = TextContrast(label);
            QVERIFY2(contrast >= 4.5,
                     qPrintable(QStringLiteral("%1: contrast %2").arg(QLatin1String(name)).arg(contrast)));
            QVERIFY2(Whole(label, label->text()), name);
        }
    }

    // Each mode and login type of the device dialog shows its rows whole, closely below each other,
    // and the dialog ends below the buttons: switching a new device to peer-to-peer hides address
    // and port and the dialog shrinks with them.
    void deviceDialogShowsItsRowsWholeWithoutAnEmptyBand_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("loginType");
        QTest::addColumn<int>("switchTo");
        QTest::newRow("new device") << 1 << 0 << -1;
        QTest::newRow("new device, switched to peer-to-peer") << 1 << 0 << 2;
        QTest::newRow("new device, to peer-to-peer and back") << 1 << 0 << 0;
        QTest::newRow("found device") << 2 << 0 << -1;
        QTest::newRow("managed peer-to-peer device") << 0 << 3 << -1;
    }
    void deviceDialogShowsItsRowsWholeWithoutAnEmptyBand() {
        QFETCH(int, mode);
        QFETCH(int, loginType);
        QFETCH(int, switchTo);
        DeviceInfoPage page;
        const DEVICE_INFO record = DeviceRecord(loginType);
        page.Init(0, mode == 1 ? nullptr : &record, mode == 2);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        if (switchTo >= 0) {
            auto* loginTypes = page.findChild<QComboBox*>(QStringLiteral("m_cmbLoginType"));
            if (switchTo == 0)
                loginTypes->setCurrentIndex(2);
            loginTypes->setCurrentIndex(switchTo);
        }
        QCoreApplication::processEvents();
        const QString clipped = FirstClipped(&page);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        const int spare = SpareHeight(&page);
        QVERIFY2(spare <= 0, qPrintable(QStringLiteral("%1 pixels of empty band").arg(spare)));
    }

    // The dialog's messages show whole, wrapped within its width, and its rows are not squeezed.
    void alarmSourceMessagesShowWhole_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<QString>("key");
        QTest::newRow("nothing chosen") << false << "Tip.Please select the device and channel!";
        QTest::newRow("an existing source") << true << "Tip.The alarm source is exist,please choose another source!";
    }
    void alarmSourceMessagesShowWhole() {
        QFETCH(bool, chosen);
        QFETCH(QString, key);
        DataCenter* store = DataCenter::GetInstance();
        store->LockAlarmLink();
        store->GetAlarmLinkConfig()->AddSource(2, 1, 0);
        store->UnlockAlarmLink();
        CAddAlarmSourceDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY2(FirstClipped(&dialog).isEmpty(), qPrintable(FirstClipped(&dialog)));
        if (chosen) {
            auto* devices = dialog.findChild<QComboBox*>(QStringLiteral("m_cmbDevice"));
            devices->setCurrentIndex(devices->findData(2));
            dialog.findChild<QComboBox*>(QStringLiteral("m_cmbChannel"))->setCurrentIndex(1);
        }
        dialog.slot_onOk();
        QCoreApplication::processEvents();
        auto* message = dialog.findChild<QLabel*>(QStringLiteral("m_lbMessages"));
        QVERIFY(message->isVisible());
        QVERIFY(message->text().endsWith(CInitLanguage::GetInstance()->GetText(key)));
        const QString clipped = FirstClipped(&dialog);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        QVERIFY(dialog.height() <= dialog.maximumHeight());
    }

    // In the main window's status strip the caption shows whole with a gap after it that the
    // rolling text never enters, and a long notice rolls whole.
    void noticeBarKeepsItsCaptionClear() {
        QWidget status;
        status.setObjectName(QStringLiteral("statusBar"));
        status.setStyleSheet(QStringLiteral("QWidget#statusBar{background-color:#2b2f36;}"));
        status.setFixedSize(700, 25);
        auto* layout = new QHBoxLayout(&status);
        layout->setContentsMargins(6, 0, 6, 0);
        auto* bar = new CAlarmNoticeBar(&status);
        bar->setStyleSheet(QStringLiteral("QLabel{color:white;}"));
        layout->addWidget(bar, 1);
        status.show();
        QVERIFY(QTest::qWaitForWindowExposed(&status));
        const QString clipped = FirstClipped(&status);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));

        QLabel* caption = nullptr;
        for (QLabel* label : bar->findChildren<QLabel*>())
            if (label->text() == CInitLanguage::GetInstance()->GetText(QStringLiteral("Sys.NoticeInfo:")))
                caption = label;
        QVERIFY(caption);
        CRollingSubtitles* rolling = bar->RollingArea();
        // The caption's last text pixel and the first pixel the rolling text may paint.
        const int textEnd = caption->mapTo(&status, QPoint(caption->contentsRect().left(), 0)).x() +
                            caption->fontMetrics().horizontalAdvance(caption->text());
        const int rollingStart = rolling->mapTo(&status, QPoint(0, 0)).x();
        QVERIFY2(
            rollingStart - textEnd >= 6,
            qPrintable(QStringLiteral("caption text ends at %1, rolling text from %2").arg(textEnd).arg(rollingStart)));

        // A long operation entry, at the moment its head leaves the rolling area to the left.
        const QString text = QStringLiteral("[admin]Edit device,Ip:") + QString(60, QLatin1Char('w'));
        NoticeRecord fields;
        fields.noticeType = kOperationNoticeKind;
        fields.time = QDateTime::currentSecsSinceEpoch();
        bar->slot_InsertOneOperatetoTalbe(long(RuntimeState::GetInstance()->AllocNoticeRecord(fields)->noticeId), text);
        bar->Start();
        emit rolling->sig_nextItem();
        QCOMPARE(rolling->m_label->text(), text);
        QTest::qWait(100);
        QVERIFY2(rolling->m_label->width() >= rolling->m_label->fontMetrics().horizontalAdvance(text),
                 qPrintable(QStringLiteral("the rolling label is %1 wide for %2")
                                .arg(rolling->m_label->width())
                                .arg(rolling->m_label->fontMetrics().horizontalAdvance(text))));
        rolling->Stop();
        rolling->m_label->move(-40, rolling->m_label->y());
        const QImage shot = status.grab().toImage();
        const QRgb background = shot.pixel(rollingStart - 2, 2);
        for (int x = textEnd + 1; x < rollingStart; ++x)
            for (int y = 0; y < shot.height(); ++y)
                QVERIFY2(shot.pixel(x, y) == background,
                         qPrintable(QStringLiteral("drawn at %1,%2 between caption and rolling text").arg(x).arg(y)));
    }

    // The section titles of the system page and the devices page's filter read against the dark
    // bars they stand on.
    void sectionTitlesStandOut_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"m_lbBaseConf", "m_lbAlarmConf", "m_lbTimeCheckConf", "m_lbRecordConf", "m_lbOtherConf"})
            QTest::newRow(name) << 0 << QString::fromLatin1(name);
        QTest::newRow("devices filter") << 1 << QStringLiteral("m_senior");
    }
    void sectionTitlesStandOut() {
        QFETCH(int, page);
        QFETCH(QString, name);
        const std::unique_ptr<QWidget> shown = page == 0 ? Page<CSystemManagePage>() : Page<CDeviceAddPage>();
        QVERIFY(shown);
        auto* title = shown->findChild<CEladticTitle*>(name);
        QVERIFY(title);
        QLabel* text = nullptr;
        for (QLabel* label : title->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                text = label;
        QVERIFY(text);
        const double contrast = TextContrast(text);
        QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: contrast %2").arg(name).arg(contrast)));
    }

    // The found-device filters ("Select All" and the makers) read against their dark panel.
    void deviceFiltersStandOut() {
        const std::unique_ptr<QWidget> shown = Page<CDeviceAddPage>();
        QVERIFY(shown);
        static_cast<CDeviceAddPage*>(shown.get())->SwitchPage(0);
        // The makers' row, as the advanced title shows it.
        shown->findChild<QWidget*>(QStringLiteral("widget_radio"))->show();
        QCoreApplication::processEvents();
        QStringList weak;
        int measured = 0;
        for (QAbstractButton* button : shown->findChild<QWidget*>(QStringLiteral("m_btnWidget"))
                                           ->findChildren<QAbstractButton*>()) {
            if (!qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button))
                continue;
            if (!button->isVisible() || button->text().trimmed().isEmpty())
                continue;
            ++measured;
            const double contrast = ButtonTextContrast(button);
            if (contrast < 4.5)
                weak << QStringLiteral("%1 \"%2\" %3").arg(button->objectName(), button->text()).arg(contrast);
        }
        QVERIFY(measured > 1);
        QVERIFY2(weak.isEmpty(), qPrintable(weak.join(QStringLiteral("; "))));
    }

    // Every label of the recording-plan page and the user form reads against what lies under it.
    void pageLabelsStandOut_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("recording plans") << 0;
        QTest::newRow("users") << 1;
    }
    void pageLabelsStandOut() {
        QFETCH(int, page);
        const std::unique_ptr<QWidget> shown = page == 0 ? Page<CStorePlanPage>() : Page<CPersonnelManagePage>();
        QVERIFY(shown);
        // The user page with its form open, as Add shows it.
        if (page == 1)
            static_cast<CPersonnelManagePage*>(shown.get())->slot_OnBtnAdd();
        QCoreApplication::processEvents();
        QStringList weak;
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().trimmed().isEmpty() || label->width() < 4 || label->height() < 4)
                continue;
            const double contrast = TextContrast(label);
            if (contrast < 4.5)
                weak << QStringLiteral("%1 \"%2\" %3").arg(label->objectName(), label->text()).arg(contrast);
        }
        QVERIFY2(weak.isEmpty(), qPrintable(weak.join(QStringLiteral("; "))));
    }

    // A granted right reads as granted on the user form: while it can be changed, under the mouse
    // that has just toggled it, and while it is shown only (a system manager's rights), its button
    // looks plainly different from a refused one: its face has another fill, not only another
    // border, and its name still reads on it.
    void grantedRightsLookToggled_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("hovered");
        QTest::newRow("editable") << true << false;
        QTest::newRow("under the mouse") << true << true;
        QTest::newRow("shown only") << false << false;
    }
    void grantedRightsLookToggled() {
        QFETCH(bool, enabled);
        QFETCH(bool, hovered);
        const std::unique_ptr<QWidget> shown = Page<CPersonnelManagePage>();
        QVERIFY(shown);
        static_cast<CPersonnelManagePage*>(shown.get())->slot_OnBtnAdd();
        auto* button = shown->findChild<CPictureButton*>(QStringLiteral("m_btnPlayback"));
        QVERIFY(button && button->isVisible());
        button->SetEnabled(enabled);
        if (hovered) {
            QEvent enter(QEvent::Enter);
            QCoreApplication::sendEvent(button, &enter);
        }
        QCoreApplication::processEvents();
        const QImage refused = button->grab().toImage();
        button->setChecked(true);
        // The page shows a system manager's rights checked and then locked.
        if (!enabled)
            button->SetEnabled(false);
        QCoreApplication::processEvents();
        const QImage granted = button->grab().toImage();
        QCOMPARE(granted.size(), refused.size());
        const double change = std::abs(MeanLuminance(granted) - MeanLuminance(refused));
        QVERIFY2(change >= 0.05, qPrintable(QStringLiteral("mean luminance differs by %1").arg(change)));
        // The face within the border.
        const QRect face = granted.rect().adjusted(3, 3, -3, -3);
        const double faces = Contrast(FillOf(granted, face), FillOf(refused, face));
        QVERIFY2(faces >= 1.5, qPrintable(QStringLiteral("the faces differ by a contrast of %1").arg(faces)));
        // A right that can be changed reads on its granted face (one shown only dims as any locked
        // control does).
        if (enabled) {
            const double name = TextContrast(button);
            QVERIFY2(name >= 4.5, qPrintable(QStringLiteral("the granted right's name: contrast %1").arg(name)));
        }
    }

    // The alarm-linkage table shows every column title whole at the page's usual size.
    void alarmLinkageHeaderShowsWhole() {
        const std::unique_ptr<QWidget> shown = Page<CAlarmLinkagePage>();
        QVERIFY(shown);
        auto* table = shown->findChild<QTableWidget*>(QStringLiteral("m_tableAlarm"));
        QVERIFY(table);
        QHeaderView* header = table->horizontalHeader();
        QStringList clipped;
        for (int column = 0; column < table->columnCount(); ++column) {
            const QString text = table->horizontalHeaderItem(column)->text();
            const int end = header->sectionViewportPosition(column) + header->sectionSize(column);
            if (header->sectionSize(column) < header->sectionSizeHint(column) || end > header->width())
                clipped << QStringLiteral("\"%1\" %2 of %3, ends at %4 of %5")
                               .arg(text)
                               .arg(header->sectionSize(column))
                               .arg(header->sectionSizeHint(column))
                               .arg(end)
                               .arg(header->width());
        }
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    }

    // An alarm source's entry keeps its text clear of its close box, however long the text.
    void alarmSourceEntryTextClearsItsCloseBox() {
        DataCenter* store = DataCenter::GetInstance();
        store->LockAlarmLink();
        store->GetAlarmLinkConfig()->AddSource(2, 1, 0);
        store->UnlockAlarmLink();
        const std::unique_ptr<QWidget> shown = Page<CBusManagePage>();
        QVERIFY(shown);
        auto* page = static_cast<CBusManagePage*>(shown.get());
        CToolBoxItem* opener = page->findChildren<CToolBoxItem*>().value(page->EntryOf(CBusManagePage::AlarmLink));
        QVERIFY(opener);
        QTest::mousePress(opener, Qt::LeftButton);
        CAlarmSourceList* list = page->AlarmSourceList();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        list->slot_refreshAllAlarmList();
        QCoreApplication::processEvents();
        int checked = 0;
        for (CMyListItem* entry : list->findChildren<CMyListItem*>()) {
            if (!entry->isVisible() || entry->Text().isEmpty())
                continue;
            ++checked;
            const QString text = entry->Text();
            const QRect box = entry->CloseBox().adjusted(-3, -3, 3, 3);
            entry->SetText(QString());
            const QImage plain = entry->grab().toImage();
            for (const QString& shownText : {text, text + QString(40, QLatin1Char('W'))}) {
                entry->SetText(shownText);
                const QImage written = entry->grab().toImage();
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x)
                        QVERIFY2(written.pixel(x, y) == plain.pixel(x, y),
                                 qPrintable(QStringLiteral("\"%1\" drawn at %2,%3 in the close box of %4 wide")
                                                .arg(shownText)
                                                .arg(x)
                                                .arg(y)
                                                .arg(entry->width())));
            }
        }
        QVERIFY(checked > 0);
    }

    // Every dialog says what it is, and no window shows a translation key in place of its text.
    void dialogsAndWallWindowsShowTheirTexts() {
        const std::unique_ptr<CTitleDialog> dialogs[] = {std::make_unique<CGroupAddDialog>(),
                                                         std::make_unique<CTimeSect>()};
        for (const auto& dialog : dialogs) {
            auto* title = dialog->findChild<QLabel*>(QStringLiteral("m_labTitle"));
            QVERIFY2(title && !title->text().isEmpty(), dialog->metaObject()->className());
            QVERIFY2(!title->text().contains(QLatin1Char('.')), qPrintable(title->text()));
        }
        // The e-map's picture dialog is a window of its own: its title names what it does.
        CEditMapSources pictureDialog;
        QCOMPARE(pictureDialog.windowTitle(),
                 CInitLanguage::GetInstance()->GetText(QStringLiteral("Emap.Add picture")));
        QVERIFY(pictureDialog.windowTitle() != QStringLiteral("Emap.Add picture"));
        CGridPanelItem window;
        window.setDecoder(999);
        QCOMPARE(window.title(), CInitLanguage::GetInstance()->GetText(QStringLiteral("TVWall.No Device")));
        QVERIFY(window.title() != QStringLiteral("TVWall.No Device"));
    }
    // The recording plan's week shows the hours 0 to 24 over its grid, each readable on the header
    // band above its line of the axis.
    void planScheduleShowsItsHours() {
        const std::unique_ptr<QWidget> shown = Page<CStorePlanPage>();
        QVERIFY(shown);
        auto* week = shown->findChild<CStorePlanTable*>();
        QVERIFY(week && week->isVisible());
        QStringList weak;
        for (int hour = 0; hour <= 24; ++hour) {
            const int x = CStorePlanTable::kAxisLeft + hour * CStorePlanTable::kAxisWidth / 24;
            const double contrast = AreaContrast(week, QRect(x - 9, 0, 18, CStorePlanTable::kRowTop));
            if (contrast < 4.5)
                weak << QStringLiteral("%1 h: contrast %2").arg(hour).arg(contrast);
        }
        QVERIFY2(weak.isEmpty(), qPrintable(weak.join(QStringLiteral("; "))));
    }

    // The network dialog shows its rows whole and ends below its buttons in both modes: in add mode,
    // where the address rows are hidden, it closes up over them.
    void networkDialogLeavesNoEmptyBand_data() {
        QTest::addColumn<bool>("addMode");
        QTest::newRow("add mode") << true;
        QTest::newRow("network mode") << false;
    }
    void networkDialogLeavesNoEmptyBand() {
        QFETCH(bool, addMode);
        CChangeDeviceNetWidget dialog;
        if (addMode) {
            dialog.FillFromDevice(DeviceRecord(0));
            dialog.SetAddMode(0);
        } else {
            DeviceSearchResult answer{};
            std::strcpy(answer.address, "10.0.0.2");
            answer.port = 8000;
            dialog.FillFromSearchResult(answer);
        }
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCoreApplication::processEvents();
        const QString clipped = FirstClipped(&dialog);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped));
        const int spare = SpareHeight(&dialog);
        QVERIFY2(spare <= 0, qPrintable(QStringLiteral("%1 pixels of empty band").arg(spare)));
    }

    // A linkage row's Delete reads against its row as well as the row's own texts do, at least as
    // well as text should (4.5:1) where they do: selected, on the selection colour, or not, on
    // either of the alternating row colours.
    void linkageDeleteReadsInItsRow_data() {
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<int>("row");
        QTest::newRow("selected row") << 0 << 0;
        QTest::newRow("plain row") << 1 << 0;
        QTest::newRow("plain alternate row") << 0 << 1;
        QTest::newRow("selected alternate row") << 1 << 1;
    }
    void linkageDeleteReadsInItsRow() {
        QFETCH(int, selectedRow);
        QFETCH(int, row);
        DataCenter* store = DataCenter::GetInstance();
        store->LockAlarmLink();
        AlarmLinkItem* item = store->GetAlarmLinkConfig()->AddSource(2, 1, 0)->AddItem(1);
        for (int16_t channel = 0; channel < 3; ++channel) {
            AlarmLinkPolicy policy{};
            policy.deviceId = 2;
            policy.channel = channel;
            policy.window = channel;
            policy.stayTime = 20;
            policy.decoderChannel = -1;
            item->AddPolicy(policy);
        }
        store->UnlockAlarmLink();
        const std::unique_ptr<QWidget> shown = Page<CBusManagePage>();
        QVERIFY(shown);
        shown->resize(1400, 700);
        auto* page = static_cast<CBusManagePage*>(shown.get());
        page->ToolBox()->setCurrentItem(page->EntryOf(CBusManagePage::AlarmLink));
        page->AlarmSourceList()->SetCurrentIndex(0);
        auto* table = shown->findChild<QTableWidget*>(QStringLiteral("m_tableAlarm"));
        QVERIFY(table);
        QTRY_COMPARE(table->rowCount(), 3);
        table->selectRow(selectedRow);
        QCoreApplication::processEvents();
        QWidget* remove = table->cellWidget(row, CAlarmLinkagePage::ColDelete);
        QVERIFY(remove && remove->isVisible());
        const double rowText = AreaContrast(
            table->viewport(), table->visualRect(table->model()->index(row, CAlarmLinkagePage::ColDevice)));
        const double contrast = TextContrast(remove);
        QVERIFY2(contrast >= std::min(4.5, rowText),
                 qPrintable(QStringLiteral("contrast %1, the row's device name %2").arg(contrast).arg(rowText)));
    }
    // On the system page of a user who may not change them, the Restart button and the format
    // choices look disabled: they read with plainly less contrast than when they can be used, which
    // reads well where they stand.
    void restrictedSettingsLookDisabled() {
        DataCenter* store = DataCenter::GetInstance();
        store->SetCurrentUser(QStringLiteral("guard"), store->UserFolder());
        store->GetUserCard()->UserPower = (1 << 1) | (1 << 2);
        const std::unique_ptr<QWidget> shown = Page<CSystemManagePage>();
        QVERIFY(shown);
        const auto contrast = [](QWidget* control) {
            QCoreApplication::processEvents();
            auto* choice = qobject_cast<QRadioButton*>(control);
            return choice ? ButtonTextContrast(choice) : TextContrast(control);
        };
        QStringList looks;
        for (const char* name : {"m_btnRestart", "m_radioJPEG", "m_radioBMP", "m_radioavi", "m_radioh264"}) {
            auto* control = shown->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(control && !control->isEnabled(), name);
            const double greyed = contrast(control);
            control->setEnabled(true);
            const double open = contrast(control);
            control->setEnabled(false);
            if (open < 4.5 || greyed * 1.5 > open)
                looks << QStringLiteral("%1: %2 greyed, %3 enabled").arg(QLatin1String(name)).arg(greyed).arg(open);
        }
        QVERIFY2(looks.isEmpty(), qPrintable(looks.join(QStringLiteral("; "))));
    }

    // A skinned tool button that is disabled shows its section's disabled picture, plainly apart
    // from its enabled face.
    void disabledSkinnedButtonsLookDisabled_data() {
        QTest::addColumn<QString>("section");
        for (const char* section : {"MainWig_Operate_Btn", "Bus_addTourItem", "UIInside_Operate_MiniChk"})
            QTest::newRow(section) << QString::fromLatin1(section);
    }
    void disabledSkinnedButtonsLookDisabled() {
        QFETCH(QString, section);
        const RuntimeState* skin = RuntimeState::GetInstance();
        const QString file = QStringLiteral("PicSetting.Conf");
        int width = 0;
        int height = 0;
        QToolButton button;
        button.setStyleSheet(skin->GetToolButtonStyle(section, &width, &height, false, false, file));
        QVERIFY(width > 0 && height > 0);
        button.setFixedSize(width, height);
        button.setText(QStringLiteral("OK"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        const QImage enabled = button.grab().toImage();
        button.setEnabled(false);
        QCoreApplication::processEvents();
        const QImage disabled = button.grab().toImage();
        QString normal, hover, checked, disable;
        skin->GetButtonImages(section, normal, hover, checked, disable, file);
        const QImage picture(disable);
        QVERIFY2(!picture.isNull(), qPrintable(disable));
        const QRect face = QRect(QPoint(0, 0), button.size()).adjusted(3, 3, -3, -3);
        QCOMPARE(QColor(FillOf(disabled, face)), QColor(FillOf(picture, face)));
        QVERIFY(FillOf(disabled, face) != FillOf(enabled, face));
    }
};

QTEST_MAIN(ReadableScreensTest)
#include "ReadableScreensTest.moc"
