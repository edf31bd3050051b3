/*
 * Connects the viewer's local file actions with the disk. Load and save only show a file dialog;
 * the slot that receives the chosen name does the work, inside tavGuard like the other handlers
 * here. Loading fills m_document, created on the first load and reused after that, and hands it to
 * the view through tavShowHtml. Saving takes the HTML from the view and writes it through
 * writeWhole, which picks between direct writing and replacement.
 */
#include "CTavViewHtml.h"

#include "CTavHtmlBounds.h"
#include "CTavHtmlDocument.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "TavServerName.h"
#include "TavShowHtml.h"
#include "ui_CTavViewHtml.h"

#include <CTavFileDialog.h>

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

namespace {

// A pipe or a device cannot take a temporary file beside it and must not
// be replaced by one: it is written to directly, as before.
bool writesInPlace(const QString& path)
{
    // A directory is left out as well, so it takes the QSaveFile path and fails there with a
    // reason. A name that does not exist yet gives false.
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

// Writes the whole of data to path; an existing regular file is replaced only
// once the new content is complete. False with the reason on failure.
bool writeWhole(const QString& path, const QByteArray& data, QString* reason)
{
    if (writesInPlace(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *reason = file.errorString();
            return false;
        }
        // write may only fill the buffer; flush pushes it out while an error can still be
        // reported.
        if (file.write(data) != data.size() || !file.flush()) {
            *reason = file.errorString();
            return false;
        }
        file.close();
        // close returns nothing, so a failure in it shows only through error().
        if (file.error() != QFileDevice::NoError) {
            *reason = file.errorString();
            return false;
        }
        return true;
    }
    // QSaveFile writes to a temporary file and renames it over path in commit. Each return before
    // that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace

void CTavViewHtml::LoadHtmlOnClick(bool)
{
    tavGuard(this, "CTavViewHtml::LoadHtmlOnClick", [&] { m_openFileDialog->show(); });
}

void CTavViewHtml::SaveHtmlOnClick(bool)
{
    tavGuard(this, "CTavViewHtml::SaveHtmlOnClick", [&] { m_saveFileDialog->show(); });
}

void CTavViewHtml::ClearHtmlOnClick(bool)
{
    tavGuard(this, "CTavViewHtml::ClearHtmlOnClick", [&] {
        ui->textEdit->clear();
        // Null until the first local load, when the view still has another document.
        if (m_document)
            m_document->clear();
        m_title = tavGenericTitle();
        SetModTitle(m_title, m_subTitle);
    });
}

void CTavViewHtml::slot_fileDialogSelected(QString sFile)
{
    tavGuard(this, "CTavViewHtml::slot_fileDialogSelected", [&] {
        if (sFile.isEmpty())
            return;
        QFile file(sFile);
        // A file that cannot be opened leaves the shown document, the title and the server names
        // untouched, because they change only below this point.
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            return;
        m_serverDir = QString("");
        m_serverFileName = QString("");
        m_htmlText = QString::fromUtf8(file.readAll());
        // The viewer is the parent and deletes the document; later loads refill the same one.
        if (!m_document)
            m_document = new CTavHtmlDocument(this);
        CTavHtmlBounds::Figures figures;
        // m_htmlText keeps the whole text as read, while the view gets the result of bounded. Each
        // excess found in the figures becomes its own log entry.
        const QString shown = CTavHtmlBounds::bounded(m_htmlText, &figures);
        for (const QString& excess : CTavHtmlBounds::excesses(figures))
            LogFile(2, QStringLiteral("CTavViewHtml::slot_fileDialogSelected"), QStringLiteral("Документ %1: %2").arg(sFile, excess));
        tavShowHtml(ui->textEdit, m_document, shown);
        m_title = sFile;
        SetModTitle(m_title, m_subTitle);
        SetSubscriptionButton(false);
    });
}

void CTavViewHtml::slot_fileDialog2_Selected(QString sFile)
{
    tavGuard(this, "CTavViewHtml::slot_fileDialog2_Selected", [&] {
        if (sFile.isEmpty())
            return;
        const QString caption = tr("Save to Html File");
        const int dot = sFile.lastIndexOf(QLatin1Char('.'));
        if (dot < 0) {
            QMessageBox::information(nullptr, caption,
                                     QStringLiteral("Расширение файла %1 отсутствует и будет добавлено (html)").arg(sFile),
                                     QMessageBox::Ok);
            sFile += QLatin1String(".html");
        } else {
            const QString extension = sFile.mid(dot + 1);
            if (extension.compare(QLatin1String("html"), Qt::CaseInsensitive) != 0) {
                QMessageBox::information(nullptr, caption,
                                         QStringLiteral("Расширение файла %1 будет изменено на html").arg(extension),
                                         QMessageBox::Ok);
                sFile = sFile.left(dot + 1) + QLatin1String("html");
            }
        }
        // Asked after the extension is settled, so the question is about the name that will really
        // be written. Any answer but Yes ends the save with nothing written.
        if (QFile::exists(sFile)) {
            const auto answer = QMessageBox::question(nullptr, caption,
                                                      QStringLiteral("Файл %1 уже существует. Перезаписать?").arg(sFile),
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return;
        }
        QString reason;
        // The text comes from the view's document as Qt writes it out, not from m_htmlText, so the
        // saved markup can differ from the file that was loaded.
        if (!writeWhole(sFile, ui->textEdit->toHtml().toUtf8(), &reason)) {
            QMessageBox::warning(nullptr, caption,
                                 QStringLiteral("Не удалось сохранить файл %1: %2").arg(sFile, reason),
                                 QMessageBox::Ok);
        }
    });
}
