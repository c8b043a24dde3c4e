// Names typed by operators (devices, channels, users, plans) may hold "<" and "&": every label that
// shows one shows it as typed, never read as markup that would swallow part of it.
#include "CCameraItem.h"
#include "CDownloadListItem.h"
#include "CGridPanelItem.h"
#include "CMyTableItem.h"
#include "CRollingSubtitles.h"
#include "CTitleDialog.h"
#include "CUserInfoWidget.h"
#include "CVideoPane.h"
#include "UserCardDocument.h"

#include <QLabel>
#include <QListWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Holds a closed tag pair, a bare "&" and a tag left open. Read as rich text it would appear as
// "Gate North & yard", with the tags gone.
const QString kName = QStringLiteral("Gate <b>North</b> & <i>yard");

// The labels under root that show text holding the name.
QList<QLabel*> LabelsShowing(QWidget* root, const QString& name) {
    // text() returns what was set, not what is painted, so a label found here may still render the
    // name as markup; the caller has to check the format as well. The search is by containment
    // because some rows add to the name, such as "[admin] " or ":1".
    QList<QLabel*> found;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->text().contains(name))
            found << label;
    return found;
}

// Makes a widget that shows the name; the test owns it.
using MakeWidget = std::function<QWidget*(const QString&)>;

} // namespace

// Lets QtTest carry the type in a data column. It has to stand outside any namespace and before
// the first addColumn that uses it.
Q_DECLARE_METATYPE(MakeWidget)

class PlainNamesTest : public QObject {
    Q_OBJECT
private slots:
    void namesShowAsTyped_data() {
        // The column holds functions, not widgets: this method fills all rows before the first one
        // runs, and each widget is built only when its row is tested.
        QTest::addColumn<MakeWidget>("make");
        using Make = MakeWidget;
        // The explicit Make is needed because a bare lambda has a type of its own, which would not
        // match the column.
        QTest::newRow("recording-plan item") << Make([](const QString& name) -> QWidget* {
            auto* list = new QListWidget;
            auto* item = new CCameraItem(list, new QListWidgetItem(list), list);
            item->SetText(name);
            return list;
        });
        QTest::newRow("rolling notice") << Make([](const QString& name) -> QWidget* {
            auto* bar = new CRollingSubtitles;
            bar->SetText(QStringLiteral("[admin] ") + name);
            return bar;
        });
        QTest::newRow("video pane title") << Make([](const QString& name) -> QWidget* {
            auto* grid = new CVideoPane(nullptr, WND_TYPE_ALARM, 9);
            grid->SetTitle(0, name + QStringLiteral(":1"));
            return grid;
        });
        QTest::newRow("dialog title") << Make([](const QString& name) -> QWidget* {
            auto* dialog = new CTitleDialog;
            dialog->SetWndTitle(name);
            return dialog;
        });
        QTest::newRow("wall screen") << Make([](const QString& name) -> QWidget* {
            auto* window = new CGridPanelItem;
            window->setScreenText(name, 1);
            return window;
        });
        QTest::newRow("alarm source entry") << Make([](const QString& name) -> QWidget* {
            auto* entry = new CMyTableItem;
            entry->SetTexts({name, name});
            entry->SetDetailTexts({name, name, name});
            return entry;
        });
        QTest::newRow("download") << Make([](const QString& name) -> QWidget* {
            auto* row = new CDownloadListItem;
            row->SetCameraText(name);
            return row;
        });
        QTest::newRow("user card") << Make([](const QString& name) -> QWidget* {
            auto* card = new CUserInfoWidget(true);
            UserCardDocument document;
            document.UserName = name.toUtf8();
            card->SetUserCard(document);
            card->ShowUserInfo();
            return card;
        });
    }
    void namesShowAsTyped() {
        QFETCH(MakeWidget, make);
        // Deletes the widget with its children, also when a check below returns early.
        std::unique_ptr<QWidget> root(make(kName));
        root->show();
        const QList<QLabel*> labels = LabelsShowing(root.get(), kName);
        // Without this, a widget that shows the name nowhere would pass, as the loop below would
        // have nothing to check.
        QVERIFY2(!labels.isEmpty(), "a label shows the name");
        for (const QLabel* label : labels)
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName() + ": " + label->text()));
    }
};

QTEST_MAIN(PlainNamesTest)
#include "PlainNamesTest.moc"
