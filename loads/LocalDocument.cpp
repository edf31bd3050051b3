#include "CTavViewHtml.h"

#include "CTavDocumentPreparer.h"
#include "CTavHtmlBounds.h"
#include "CTavLoadNotifier.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "TavLocalFile.h"
#include "TavServerName.h"
#include "TavUtf8.h"
#include "ui_CTavViewHtml.h"

#include <CTavFileDialog.h>

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

namespace {

const QString kLocalSource = QStringLiteral("CTavViewHtml::slot_fileDialogSelected");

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
        // The view and its document emptied, and a document still being
        // prepared dropped (it would come back after the clear).
        m_preparer->clear();
        m_title = tavGenericTitle();
        SetModTitle(m_title, m_subTitle);
    });
}

void CTavViewHtml::slot_fileDialogSelected(QString sFile)
{
    tavGuard(this, "CTavViewHtml::slot_fileDialogSelected", [&] {
        if (sFile.isEmpty())
            return;
        m_preparer->loadStarting();
        // Only a regular file within the document size is read; a name that
        // cannot be opened at all changes nothing and says nothing.
        QByteArray bytes;
        QString reason;
        const TavReadStatus read = tavReadLocalFile(sFile, kMaxDocumentBytes, true, &bytes, &reason);
        if (read == TavReadStatus::Unavailable) {
            m_loadNotifier->tellFailed();
            return;
        }
        if (read != TavReadStatus::Ok) {
            LogFile(2, kLocalSource, QStringLiteral("Файл %1 не открыт: %2").arg(sFile, reason));
            // The shown document stays; the note over it says the chosen
            // one was not opened, and why, until the next is shown.
            m_preparer->markNotOpened(QStringLiteral("Файл %1 не открыт: %2").arg(sFile, reason));
            // Not a document of this kind (a pipe, a device, too large) is
            // refused; a read that broke off failed.
            if (read == TavReadStatus::Refused)
                m_loadNotifier->tellRefused();
            else
                m_loadNotifier->tellFailed();
            return;
        }
        m_serverDir = QString("");
        m_serverFileName = QString("");
        if (!tavDecodeUtf8(bytes.constData(), bytes.size(), &m_htmlText))
            LogFile(1, kLocalSource, tavNotUtf8Line(sFile));
        m_preparer->show(m_htmlText, sFile, kLocalSource);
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
        auto refuse = [&](const QString& reason) {
            const QString text = QStringLiteral("Не удалось сохранить файл %1: %2").arg(sFile, reason);
            LogFile(2, QStringLiteral("CTavViewHtml::slot_fileDialog2_Selected"), text);
            QMessageBox::warning(nullptr, caption, text, QMessageBox::Ok);
        };
        const QFileInfo target(sFile);
        if (target.exists() || target.isSymLink()) {
            // A pipe, device or directory is no file to overwrite, nor is a
            // file the process may not write: refused before asking.
            QString reason;
            if (!tavLocalFileWritable(sFile, &reason)) {
                refuse(reason);
                return;
            }
            const auto answer = QMessageBox::question(nullptr, caption,
                                                      QStringLiteral("Файл %1 уже существует. Перезаписать?").arg(sFile),
                                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
            if (answer != QMessageBox::Yes)
                return;
        }
        QString reason;
        if (!tavWriteLocalFile(sFile, ui->textEdit->toHtml().toUtf8(), &reason))
            refuse(reason);
    });
}
