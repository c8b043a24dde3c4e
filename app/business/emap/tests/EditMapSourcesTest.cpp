// The map picture dialog: its prompts, the copy into the maps folder and name clashes there, a
// failed copy and the file chooser.

#include "CEditMapSources.h"
#include "CInitLanguage.h"
#include "DataCenter.h"
#include "EMapDocument.h"
#include "EMapFixture.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

namespace {
// A file that can't be opened and an empty file both give an empty array. Comparing the result
// with Picture() still catches a missing copy, as encoded PNG data is never empty.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
// Replaces what the file held before and succeeds only when the whole content was taken. The file
// is closed on return, so the dialog can read it straight away. The folder must exist: QFile does
// not create it.
bool Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}
// A small PNG picture whose bytes follow the seed: pictures of different seeds differ.
QByteArray Picture(const QByteArray& seed) {
    // There is room for 32 seed bytes, one for each pixel, row by row: byte 9 colours x 1, y 1.
    // Further bytes are ignored and unused pixels stay white, so two seeds must differ within
    // their first 32 bytes to give different pictures.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int i = 0; i < seed.size() && i < 32; ++i)
        image.setPixel(i % 8, i / 8, qRgb(uchar(seed[i]), uchar(seed[i]) / 2, 255 - uchar(seed[i])));
    // PNG keeps pixels exactly, and the same seed encodes to the same bytes again. Tests can
    // therefore call Picture() a second time and compare it with a file byte for byte.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}
// Builds a line in the form in which EMapPrompts lists a prompt, title and text joined by a colon.
// Both parts go through LanguageText, so the expected line follows the loaded language.
QString Asked(const char* key) {
    return LanguageText("System.Prompt") + QStringLiteral(": ") + LanguageText(key);
}
// Sets the path directly, without the chooser. This works although the path field is disabled,
// since that only blocks the user's input and not setText().
void Fill(CEditMapSources& dialog, const QString& path, const QString& name, const QString& desc = QString()) {
    dialog.FilePathEdit()->setText(path);
    dialog.NameEdit()->setText(name);
    dialog.DescriptionEdit()->setPlainText(desc);
}
// Finds the button by its object name, so renaming "ok" in the dialog breaks these tests. The
// press and release are delivered before mouseClick returns, which lets callers check the outcome
// on the next line.
void PressOk(CEditMapSources& dialog) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("ok")), Qt::LeftButton);
}
} // namespace

// Drives the real dialog through its fields and buttons, then checks three things: the prompts
// raised, the dialog's state and the files on disk. Every test and every data row starts from a
// new EMapFixture without a maps folder, so a test that needs the folder makes it itself. Pictures
// to choose come from a separate temporary folder that lasts for the whole run.
class EditMapSourcesTest : public QObject {
    Q_OBJECT
private:
    // Replaced by init() for each data row, so files and folders made under it do not reach the
    // next row.
    std::unique_ptr<EMapFixture> m_files;
    QTemporaryDir m_outside; // where the operator's pictures come from

    // Asked anew on each call because the folder depends on the current user, which one test
    // changes. Callers append a file name directly, so the result has to end with a slash.
    QString Maps() const { return EMapDocument::MapsFolder(); }
    // A picture file among the operator's, drawn from the seed.
    QString Source(const QString& name, const QByteArray& seed) {
        // Names such as hall.png are used by several tests; each call overwrites the earlier
        // picture. A failed write gives an empty path, which shows up as the wrong prompt or a
        // refused dialog.
        const QString path = m_outside.filePath(name);
        return Write(path, Picture(seed)) ? path : QString();
    }

private slots:
    void init() {
        m_files = std::make_unique<EMapFixture>();
        // A fresh installation: no maps folder yet.
        QVERIFY(QDir(Maps()).removeRecursively());
    }
    // Runs after each row, also after a failed or skipped one.
    void cleanup() { m_files.reset(); }

    void formAndTexts() {
        CEditMapSources dialog;
        QCOMPARE(dialog.size(), QSize(472, 223));
        // With the field disabled, the browse button is the user's way to set a path.
        QVERIFY(!dialog.FilePathEdit()->isEnabled());
        QCOMPARE(dialog.NameEdit()->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("browse"))->text(), LanguageText("Emap.Browse"));
        QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->text(), LanguageText("Emap.Cancel"));
    }

    void missingValuesKeepTheDialogOpen_data() {
        QTest::addColumn<bool>("withPath");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("no path") << false << QStringLiteral("Hall") << Asked("Tip.The path of picture is empty!");
        QTest::newRow("no name") << true << QString() << Asked("Tip.The name of picture is empty!");
        // With both values missing only the path is asked for: it is checked first, and one press
        // raises one prompt.
        QTest::newRow("neither") << false << QString() << Asked("Tip.The path of picture is empty!");
    }
    void missingValuesKeepTheDialogOpen() {
        QFETCH(bool, withPath);
        QFETCH(QString, name);
        QFETCH(QString, prompt);
        const QString path = withPath ? Source(QStringLiteral("hall.png"), "picture") : QString();
        // Has to exist before the button is pressed, so that it can collect the prompt raised
        // during the click.
        EMapPrompts prompts;
        CEditMapSources dialog;
        dialog.show();
        Fill(dialog, path, name, QStringLiteral("first floor"));
        PressOk(dialog);
        QCOMPARE(prompts.Lines(), QStringList{prompt});
        QVERIFY(dialog.isVisible());
        // An unfinished QDialog already reports 0, which is Rejected. The visibility check above
        // is what tells a dialog still open from a cancelled one.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.FilePathEdit()->text(), path);
        QCOMPARE(dialog.NameEdit()->text(), name);
        QCOMPARE(dialog.DescriptionEdit()->toPlainText(), QStringLiteral("first floor"));
        // The values are checked before anything is created on disk, so not even the folder
        // appears.
        QVERIFY(!QFileInfo::exists(Maps()));
    }

    void acceptedPictureIsCopiedIntoANewMapsFolder() {
        // The user's folder itself is missing too: the maps folder is made with its parents.
        DataCenter::GetInstance()->SetCurrentUser(QStringLiteral("admin"),
                                                  m_files->Path(QStringLiteral("User/deep/admin")));
        const QString path = Source(QStringLiteral("hall.png"), "hall picture");
        CEditMapSources dialog;
        dialog.show();
        // Markup characters, quotes and letters outside ASCII must reach m_desc as typed: any
        // escaping for XML is not the dialog's task.
        const QString desc = QStringLiteral("Ground <floor> & \"yard\" — Süd");
        Fill(dialog, path, QStringLiteral("Hall Ü"), desc);
        PressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        // The bare file name is handed on, without the folder.
        QCOMPARE(dialog.m_path, QStringLiteral("hall.png"));
        QCOMPARE(dialog.m_name, QStringLiteral("Hall Ü"));
        QCOMPARE(dialog.m_desc, desc);
        QCOMPARE(Read(m_files->Path(QStringLiteral("User/deep/admin/maps/hall.png"))), Picture("hall picture"));
        // The operator's own file is still there unchanged: it is copied, not moved.
        QCOMPARE(Read(path), Picture("hall picture"));
    }

    // Files already in the maps folder under the chosen name are never changed.
    void nameClashes_data() {
        QTest::addColumn<QByteArray>("existing");   // content of hall.png, empty: none
        QTest::addColumn<QByteArray>("existing1");  // content of hall_1.png, empty: none
        QTest::addColumn<QString>("handedOn");
        QTest::newRow("free name") << QByteArray() << QByteArray() << QStringLiteral("hall.png");
        QTest::newRow("same content") << QByteArray("chosen") << QByteArray() << QStringLiteral("hall.png");
        QTest::newRow("other content") << QByteArray("older") << QByteArray() << QStringLiteral("hall_1.png");
        QTest::newRow("next name taken") << QByteArray("older") << QByteArray("other") << QStringLiteral("hall_2.png");
        QTest::newRow("next name same") << QByteArray("older") << QByteArray("chosen") << QStringLiteral("hall_1.png");
    }
    void nameClashes() {
        QFETCH(QByteArray, existing);
        QFETCH(QByteArray, existing1);
        QFETCH(QString, handedOn);
        QVERIFY(QDir().mkpath(Maps()));
        if (!existing.isEmpty())
            QVERIFY(Write(Maps() + QStringLiteral("hall.png"), Picture(existing)));
        if (!existing1.isEmpty())
            QVERIFY(Write(Maps() + QStringLiteral("hall_1.png"), Picture(existing1)));
        const QString path = Source(QStringLiteral("hall.png"), "chosen");
        CEditMapSources dialog;
        dialog.show();
        Fill(dialog, path, QStringLiteral("Hall"));
        PressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.m_path, handedOn);
        QCOMPARE(Read(Maps() + handedOn), Picture("chosen"));
        if (!existing.isEmpty())
            QCOMPARE(Read(Maps() + QStringLiteral("hall.png")), Picture(existing));
        if (!existing1.isEmpty())
            QCOMPARE(Read(Maps() + QStringLiteral("hall_1.png")), Picture(existing1));
        // Counts the file handed on plus each earlier file that is not that same one. For "next
        // name taken" this is 1 + 1 + 1 = 3; for "next name same" it is 1 + 1 + 0 = 2, as
        // hall_1.png is reused and no third file may appear.
        QCOMPARE(QDir(Maps()).entryList(QDir::Files).size(),
                 1 + int(!existing.isEmpty() && handedOn != QLatin1String("hall.png")) +
                     int(!existing1.isEmpty() && handedOn != QLatin1String("hall_1.png")));
    }

    // A picture chosen from inside the maps folder is that very file.
    void pictureAlreadyInTheFolder() {
        QVERIFY(QDir().mkpath(Maps()));
        QVERIFY(Write(Maps() + QStringLiteral("yard.png"), Picture("yard")));
        CEditMapSources dialog;
        dialog.show();
        Fill(dialog, Maps() + QStringLiteral("yard.png"), QStringLiteral("Yard"));
        PressOk(dialog);
        QCOMPARE(dialog.m_path, QStringLiteral("yard.png"));
        // Source and target are one path here. The file must neither be overwritten nor gain a
        // twin such as yard_1.png.
        QCOMPARE(QDir(Maps()).entryList(QDir::Files), QStringList{QStringLiteral("yard.png")});
    }

    // A file that does not decode as a picture, whatever its name, is refused with its cause and
    // nothing is copied.
    void fileThatIsNoPictureIsRefused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text named .png") << "notes.png" << QByteArray("not a picture\n");
        // The first 20 bytes hold the complete PNG signature but end inside the image header. The
        // data thus looks like a picture at its start and still cannot be decoded.
        QTest::newRow("cut picture") << "cut.jpg" << Picture("whole").left(20);
        QTest::newRow("empty file") << "empty.bmp" << QByteArray();
    }
    void fileThatIsNoPictureIsRefused() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        const QString path = m_outside.filePath(file);
        QVERIFY(Write(path, content));
        EMapPrompts prompts;
        CEditMapSources dialog;
        dialog.show();
        Fill(dialog, path, QStringLiteral("Notes"));
        PressOk(dialog);
        QCOMPARE(prompts.Lines(),
                 QStringList{Asked("Tip.The file is no picture that can be shown: nothing was added.")});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Also holds when the maps folder was never made.
        QVERIFY(!QFileInfo::exists(Maps() + file));
    }

    // The number selects the obstacle that failedCopyKeepsTheDialogOpen() sets up: 0 the
    // permissions, 1 a file in the folder's place, 2 a missing source.
    void failedCopyKeepsTheDialogOpen_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("read-only folder") << 0;
        QTest::newRow("folder name taken by a file") << 1;
        QTest::newRow("picture gone") << 2;
    }
    void failedCopyKeepsTheDialogOpen() {
        QFETCH(int, how);
        QString path = Source(QStringLiteral("hall.png"), "hall");
        if (how == 0) {
            // The superuser may write into a read-only folder, so the copy would succeed and the
            // expected prompt would not come.
            if (::geteuid() == 0)
                QSKIP("folder permissions do not bind the superuser");
            QVERIFY(QDir().mkpath(Maps()));
            // Read and execute permission stay, so the folder can still be listed below; without
            // write permission no file can be created in it.
            QVERIFY(QFile::setPermissions(Maps(), QFile::ReadOwner | QFile::ExeOwner));
        } else if (how == 1) {
            // init() removed the folder, which leaves its name free for a plain file. The folder
            // can then be neither made nor used.
            QVERIFY(Write(m_files->Path(QStringLiteral("User/admin/maps")), "not a folder"));
        } else {
            // The dialog still gets the old path. A missing file counts as a failed copy, not as a
            // file that is no picture.
            QVERIFY(QFile::remove(path));
        }
        EMapPrompts prompts;
        CEditMapSources dialog;
        dialog.show();
        Fill(dialog, path, QStringLiteral("Hall"));
        PressOk(dialog);
        QCOMPARE(prompts.Lines(), QStringList{Asked("Tip.Copy picture failed!")});
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.FilePathEdit()->text(), path);
        if (how == 0) {
            QVERIFY(QDir(Maps()).entryList(QDir::Files).isEmpty());
            // Permissions outlast the dialog, so the folder is made writable again before
            // cleanup() drops the fixture.
            QFile::setPermissions(Maps(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
    }

    void browse_data() {
        QTest::addColumn<bool>("choose");
        QTest::newRow("cancelled") << false;
        QTest::newRow("chosen") << true;
    }
    void browse() {
        QFETCH(bool, choose);
        const QString path = Source(QStringLiteral("gate.png"), "gate");
        CEditMapSources dialog;
        dialog.show();
        // An earlier choice shows what cancelling does: the field is emptied rather than left as
        // it was.
        dialog.FilePathEdit()->setText(QStringLiteral("/earlier/choice.png"));
        bool seen = false;
        // Queued before the click because the click does not return while the chooser is open. The
        // timer fires inside the chooser's own event loop and closes it from there. The captured
        // locals are still alive then, as browse() is waiting in mouseClick.
        QTimer::singleShot(0, this, [&] {
            auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            seen = chooser != nullptr;
            if (!chooser)
                return;
            if (choose) {
                chooser->selectFile(path);
                // QFileDialog declares accept() protected while QDialog has it public, hence the
                // cast. The call is virtual, so the chooser's own version still runs.
                static_cast<QDialog*>(chooser)->accept();
            } else {
                chooser->reject();
            }
        });
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("browse")), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(dialog.FilePathEdit()->text(), choose ? path : QString());
    }

    void cancel() {
        CEditMapSources dialog;
        dialog.show();
        // The form is complete, so OK would have copied the picture; cancelling must leave no
        // trace of it.
        Fill(dialog, Source(QStringLiteral("hall.png"), "hall"), QStringLiteral("Hall"));
        QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QVERIFY(!QFileInfo::exists(Maps()));
    }
};

int main(int argc, char** argv) {
    // Without this the platform's own file dialog may open. That is no QFileDialog widget, so
    // browse() could not find it or close it.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    EditMapSourcesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "EditMapSourcesTest.moc"
