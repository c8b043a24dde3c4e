/*
 * Collects a picture file, a name and a description, and hands the dialog's caller a picture that
 * already lies in the maps folder. OK runs its checks from cheap to costly: empty fields,
 * existence, pixel size, decoding and, last, the copy, so a refused picture leaves nothing in that
 * folder. Each refusal shows a tip and returns with the dialog still open. When the wanted file
 * name is taken, SHA-256 digests decide whether the stored file can be shared or a numbered name
 * is needed.
 */
#include "CEditMapSources.h"

#include "CInitLanguage.h"
#include "EMapDocument.h"
#include "FormWidgets.h"
#include "MapPictureSize.h"
#include "TipsDlg.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTextEdit>

namespace {
// The file's digest; empty when it cannot be read.
QByteArray Digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The hash reads from the open file piece by piece, so a large picture is never held in memory
    // as a whole.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

// name_<n>.ext for a file name name.ext (name_<n> without a suffix).
QString NumberedName(const QFileInfo& info, int n) {
    // The base reaches to the last dot: "plan.v2.png" with 1 gives "plan.v2_1.png". A name such as
    // ".png" has an empty base, so the whole name is numbered and gives ".png_1".
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix();
    const QString numbered = QStringLiteral("%1_%2").arg(base.isEmpty() ? info.fileName() : base).arg(n);
    return suffix.isEmpty() || base.isEmpty() ? numbered : numbered + QLatin1Char('.') + suffix;
}
} // namespace

CEditMapSources::CEditMapSources(QWidget* parent) : QDialog(parent) {
    BuildForm();
    // The path cannot be typed; within the dialog it is filled by on_browse_clicked().
    filepath->setEnabled(false);
    ApplyTexts();
    // Slots named on_<object>_<signal> are matched to child widgets by object name, so BuildForm()
    // has to come first. Renaming a button or its slot on one side only drops the connection
    // without a compile error.
    QMetaObject::connectSlotsByName(this);
}

void CEditMapSources::BuildForm() {
    resize(472, 223);
    setWindowTitle(QStringLiteral("Form"));
    gridLayout = NamedLayout<QGridLayout>(this, "gridLayout");
    label = Named<QLabel>(this, "label");
    filepath = Named<QLineEdit>(this, "filepath");
    browse = Named<QPushButton>(this, "browse");
    label_2 = Named<QLabel>(this, "label_2");
    mapName = Named<QLineEdit>(this, "mapName");
    label_3 = Named<QLabel>(this, "label_3");
    description = Named<QTextEdit>(this, "description");
    ok = Named<QPushButton>(this, "ok");
    cancel = Named<QPushButton>(this, "cancel");
    for (QWidget* field : std::initializer_list<QWidget*>{filepath, mapName, description})
        field->setContextMenuPolicy(Qt::NoContextMenu);
    description->setAcceptRichText(false);
    gridLayout->addWidget(label, 0, 0);
    gridLayout->addWidget(filepath, 0, 1, 1, 2);
    gridLayout->addWidget(browse, 0, 3);
    gridLayout->addWidget(label_2, 1, 0);
    gridLayout->addWidget(mapName, 1, 1, 1, 3);
    gridLayout->addWidget(label_3, 2, 0, Qt::AlignLeft | Qt::AlignTop);
    gridLayout->addWidget(description, 2, 1, 1, 3);
    gridLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 3, 0, 1, 2);
    gridLayout->addWidget(ok, 3, 2);
    gridLayout->addWidget(cancel, 3, 3);
}

void CEditMapSources::ApplyTexts() {
    // The window says what it is for, not the form's working name.
    setWindowTitle(LanguageText("Emap.Add picture"));
    label->setText(LanguageText("Emap.Picture Path:"));
    browse->setText(LanguageText("Emap.Browse"));
    label_2->setText(LanguageText("Emap.Picture Name:"));
    label_3->setText(LanguageText("Emap.Picture Discribe:"));
    ok->setText(LanguageText("Emap.OK"));
    cancel->setText(LanguageText("Emap.Cancel"));
}

void CEditMapSources::Prompt(const char* key) {
    TipsDlg tip(this);
    tip.ShowTip(LanguageText(key), LanguageText("System.Prompt"), true, 0);
}

void CEditMapSources::on_browse_clicked() {
    // A cancelled file dialog returns an empty string, which also replaces an earlier choice.
    filepath->setText(QFileDialog::getOpenFileName(this, LanguageText("Emap.Browse"), QDir::currentPath(),
                                                   tr("Images (*.png *.xpm *.jpg *.bmp)")));
}

void CEditMapSources::on_ok_clicked() {
    // Until the copy has succeeded m_path holds the source path, and the three members are filled
    // even when a check below refuses the input.
    m_path = filepath->text();
    m_name = mapName->text();
    m_desc = description->toPlainText();
    if (m_path.isEmpty()) {
        Prompt("Tip.The path of picture is empty!");
        return;
    }
    if (m_name.isEmpty()) {
        Prompt("Tip.The name of picture is empty!");
        return;
    }
    // Only a file that decodes as a picture is taken: anything else would lie in the maps folder and
    // show nowhere.
    if (!QFileInfo(m_path).isFile()) {
        Prompt("Tip.Copy picture failed!");
        return;
    }
    // The size is read before anything is decoded: a small file may name a picture of gigabytes.
    const QSize size = MapPictureSize::Read(m_path);
    // A size that cannot be read passes this test and is left to DecodesAsPicture() to judge.
    if (size.isValid() && !MapPictureSize::WithinBound(size)) {
        TipsDlg tip(this);
        tip.ShowTip(MapPictureSize::TooLargeText(QFileInfo(m_path).fileName(), size) + QLatin1Char(' ') +
                        LanguageText("Tip.Nothing was added."),
                    LanguageText("System.Prompt"), true, 0);
        return;
    }
    if (!DecodesAsPicture(m_path)) {
        Prompt("Tip.The file is no picture that can be shown: nothing was added.");
        return;
    }
    QString stored;
    if (!CopyIntoMapsFolder(m_path, &stored)) {
        Prompt("Tip.Copy picture failed!");
        return;
    }
    m_path = stored;
    accept();
}

void CEditMapSources::on_cancel_clicked() {
    reject();
}

bool CEditMapSources::DecodesAsPicture(const QString& path) {
    // By what the file holds, not by its name; never decoded beyond the bound.
    return !MapPictureSize::Load(path).isNull();
}

bool CEditMapSources::CopyIntoMapsFolder(const QString& source, QString* storedName) {
    const QFileInfo info(source);
    if (!info.isFile() || !EMapDocument::IsPlainFileName(info.fileName()))
        return false;
    // File names are appended to the folder below without a separator, so MapsFolder() has to end
    // in one.
    const QString folder = EMapDocument::MapsFolder();
    if (!QDir().mkpath(folder))
        return false;
    QByteArray sourceDigest;
    // If "plan.png" exists with other content and "plan_1.png" holds the same content as the
    // source, the second round returns "plan_1.png" without copying. After 10000 taken names the
    // search gives up.
    for (int n = 0; n < 10000; ++n) {
        const QString name = n == 0 ? info.fileName() : NumberedName(info, n);
        const QString target = folder + name;
        if (!QFileInfo::exists(target)) {
            // QFile::copy refuses an existing target, so a file that appears just after the check
            // above is not overwritten; the call fails instead.
            if (!QFile::copy(source, target))
                return false;
            *storedName = name;
            return true;
        }
        // The source may have been picked from the maps folder itself. Canonical paths resolve
        // links, and no digest is needed.
        if (QFileInfo(target).canonicalFilePath() == info.canonicalFilePath()) {
            *storedName = name;
            return true;
        }
        // The source is hashed at the first name clash and the digest kept for later rounds. If it
        // is still empty afterwards, the source is unreadable and the search ends.
        if (sourceDigest.isEmpty())
            sourceDigest = Digest(source);
        if (sourceDigest.isEmpty())
            return false;
        // A target that cannot be read yields an empty digest, which never equals the source's, so
        // the next number is tried.
        if (Digest(target) == sourceDigest) {
            *storedName = name;
            return true;
        }
    }
    return false;
}
