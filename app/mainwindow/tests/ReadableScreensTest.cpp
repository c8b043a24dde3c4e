// Labels the operator has to read stand out from what lies under them and show whole, with the
// installation's skin: Save and Cancel of the alarm-linkage editor and the values of a user card.
// The contrast is measured on the grabbed window: within a label's area the most frequent colour is
// its background, and the colour farthest from it in luminance is its text.
#include "DeviceTreeFixture.h"

#include "CAlarmLinkagePage.h"
#include "CInitLanguage.h"
#include "CPictureButton.h"
#include "CUserInfoWidget.h"

#include <QHash>
#include <QLabel>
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

// The contrast ratio (1 to 21) between a widget's text and its background, as shown on screen.
double TextContrast(QWidget* widget) {
    QWidget* window = widget->window();
    const QImage shot = window->grab().toImage();
    const QRect area = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).intersected(shot.rect());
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

// Whether the text fits the widget's contents on one line.
bool Whole(const QWidget* widget, const QString& text) {
    return widget->fontMetrics().horizontalAdvance(text) <= widget->contentsRect().width();
}

} // namespace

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
    }
    void cleanup() { m_fixture.reset(); }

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
};

QTEST_MAIN(ReadableScreensTest)
#include "ReadableScreensTest.moc"
