#include "CTavViewHtml.h"

#include "CTavDocumentPreparer.h"
#include "CTavHtmlBounds.h"
#include "CTavLoadNotifier.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "TavLocalFile.h"
#include "TavFollowing.h"
#include "TavServerName.h"
#include "TavUtf8.h"
#include "ui_CTavViewHtml.h"

#include <CTavCliSes.h>
#include <TavMdx.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextCodec>

namespace {

const QString kLoadSource = QStringLiteral("CTavViewHtml::LoadServerFile");
// A reply's packed text: the document and what frames it (the field list,
// the other values of its one record, a few separators).
constexpr int64_t kMaxPackedReplyBytes = kMaxDocumentBytes + 1024 * 1024;

QByteArray encodeName(const CTavCliSes* ses, const QString& text)
{
    QTextCodec* codec = ses ? ses->codec() : nullptr;
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

// The reply block goes back to the session on every way out.
class ReplyHolder {
public:
    explicit ReplyHolder(CTavCliSes* ses)
        : m_ses(ses)
    {
    }
    ~ReplyHolder()
    {
        if (m_prm)
            m_ses->PrmFree(m_prm);
    }
    ReplyHolder(const ReplyHolder&) = delete;
    ReplyHolder& operator=(const ReplyHolder&) = delete;

    MDXCliParam* m_prm = nullptr;

private:
    CTavCliSes* m_ses = nullptr;
};

} // namespace

bool CTavViewHtml::LoadServerFile(const QString& name, bool fromEvent)
{
    m_preparer->loadStarting();
    // An update of the shown file that fails leaves an older report on
    // screen: the operator is told so over the view, besides the log.
    auto stale = [&](const QString& why) {
        if (fromEvent)
            m_preparer->markStale(why);
    };
    // A reply above the document size, judged before or after unpacking:
    // one line that says so (the reply did arrive), with the size received
    // (the packed reply's or the content's, counted only now).
    auto refuseOversized = [&](const char* text) {
        LogFile(2, kLoadSource,
                QStringLiteral("Файл %1 не показан: размер %2 МиБ больше предела размера документа %3 МиБ; "
                               "показан прежний документ")
                    .arg(name, tavMebibytes(int64_t(qstrlen(text))), tavMebibytes(kMaxDocumentBytes)));
        stale(QStringLiteral("файл больше %1 МиБ").arg(tavMebibytes(kMaxDocumentBytes)));
        m_loadNotifier->tellRefused();
        return false;
    };
    const TavServerName parts = tavSplitServerName(name);
    CTavCliSes* ses = session();
    const QByteArray encodedName = encodeName(ses, parts.file);
    QByteArray encodedDir = encodeName(ses, parts.dir);
    if (encodedDir == ".")
        encodedDir.clear();

    ReplyHolder reply(ses);
    if (!ses || !ses->FileGet(encodedDir.constData(), encodedName.constData(), &reply.m_prm, false)) {
        LogFile(2, kLoadSource, QStringLiteral("Ошибка запроса файла %1").arg(name));
        stale(QStringLiteral("запрос не отправлен"));
        return false;
    }
    if (!ses->WaitResult(&reply.m_prm, -1) || !reply.m_prm) {
        LogFile(2, kLoadSource, QStringLiteral("Ошибка чтения файла %1").arg(name));
        stale(QStringLiteral("нет ответа сервера"));
        return false;
    }

    int32_t status = -1;
    if (MDRGetAsInt32(MDRFldByNum(reply.m_prm, 0), reply.m_prm, &status) != MDX_OK || status != 0) {
        LogFile(2, kLoadSource, QStringLiteral("Файл %1 не найден").arg(name));
        stale(QStringLiteral("файл не найден на сервере"));
        return false;
    }

    CMDArray array;
    const char* packed = nullptr;
    MDRGetTextPtr(MDRFldByNum(reply.m_prm, 2), reply.m_prm, &packed);
    // The packed reply carries the document's bytes as they are (length-
    // prefixed, nothing escaped): one longer than the document size and the
    // reply's own framing holds no document within it. Judged by a bounded
    // scan before anything is unpacked or copied on the GUI thread.
    if (packed && qstrnlen(packed, size_t(kMaxPackedReplyBytes) + 1) > size_t(kMaxPackedReplyBytes)) {
        return refuseOversized(packed);
    }
    MDXArrayUnPack(array.m_h, packed, 1);
    const MDXRec* record = MDARec(array.m_h, 0, 0);
    if (!record) {
        LogFile(2, kLoadSource, QStringLiteral("Файл %1 не найден").arg(name));
        stale(QStringLiteral("файл не найден на сервере"));
        return false;
    }

    QString html;
    if (const MDXFld* contentField = MDRFldByNum(array.m_h, 3)) {
        MDXVal value;
        if (MDRGetVal(contentField, record, &value) == MDX_OK && !value.isNull && value.text) {
            // Up to the terminating NUL; a text above the document size is
            // not decoded at all.
            const size_t bytes = qstrnlen(value.text, size_t(kMaxDocumentBytes) + 1);
            if (bytes > size_t(kMaxDocumentBytes)) {
                return refuseOversized(value.text);
            }
            if (!tavDecodeUtf8(value.text, int(bytes), &html))
                LogFile(1, kLoadSource, tavNotUtf8Line(name));
        }
    }

    m_serverDir = (parts.dir == QLatin1String(".") || parts.dir == QLatin1String("/")) ? QString("") : parts.dir;
    m_serverFileName = parts.file;
    tavTellFollowing(this);

    m_htmlText = html;
    // Shown once prepared; the shown document stays until then.
    m_preparer->show(m_htmlText, name, kLoadSource);
    return true;
}

bool CTavViewHtml::SaveServerFile(const QString& localPath, const QString& serverDir, const QString& serverName)
{
    // Only a regular file within the document size goes out: a pipe would
    // block the GUI thread, a device never end. Every upload is logged, so
    // that what leaves the machine can be told afterwards.
    const QString source = QStringLiteral("CTavViewHtml::SaveServerFile");
    QByteArray bytes;
    QString reason;
    // The name is the server file's too: only a name that could be a file
    // of the server's data root is sent, one below the current directory,
    // so that a launch or a report link naming /etc/passwd uploads nothing.
    if (!tavPlainRelativeName(localPath, &reason)) {
        LogFile(2, source, QStringLiteral("Файл %1 не отправлен на сервер: %2").arg(localPath, reason));
        return false;
    }
    const TavReadStatus read = tavReadLocalFile(localPath, kMaxDocumentBytes, true, &bytes, &reason, QDir::currentPath());
    if (read == TavReadStatus::Unavailable)
        return false;
    if (read != TavReadStatus::Ok) {
        LogFile(2, source, QStringLiteral("Файл %1 не отправлен на сервер: %2").arg(localPath, reason));
        return false;
    }
    CTavCliSes* ses = session();
    if (!ses)
        return false;
    const QByteArray dir = encodeName(ses, serverDir);
    const QByteArray name = encodeName(ses, serverName);
    const QString absolute = QFileInfo(localPath).absoluteFilePath();
    const QString serverPath = serverDir.isEmpty() ? serverName : serverDir + QLatin1Char('/') + serverName;
    const bool sent = ses->FilePut(dir.constData(), name.constData(), reinterpret_cast<unsigned char*>(bytes.data()),
                                   bytes.size(), 0.0, nullptr, false);
    // A sent file is news, not an error: level 1; a refused send is level 2.
    if (sent)
        LogFile(1, source, QStringLiteral("Файл %1 (%2 байт) отправлен на сервер как %3").arg(absolute).arg(bytes.size()).arg(serverPath));
    else
        LogFile(2, source, QStringLiteral("Файл %1 не отправлен на сервер как %2").arg(absolute, serverPath));
    return sent;
}

void CTavViewHtml::OnReloadServerFileClick(bool)
{
    tavGuard(this, "CTavViewHtml::OnReloadServerFileClick", [&] {
        m_reloadRequested = true;
        const QString serverParam = m_params.getValue(QStringLiteral("file_server"), QString(""));
        if (m_serverFileName.isEmpty() && !serverParam.isEmpty()) {
            const TavServerName parts = tavSplitServerName(serverParam);
            m_serverDir = parts.dir == QLatin1String(".") ? QString("") : parts.dir;
            m_serverFileName = parts.file;
        }
        if (serverParam.isEmpty()) {
            QMessageBox::information(nullptr, QStringLiteral("Предупреждение"),
                                     QStringLiteral("В параметрах запуска модуля не указан серверный файл %1").arg(m_paramCommand),
                                     QMessageBox::Ok);
            return;
        }
        SaveServerFile(serverParam, QString(""), serverParam);
        m_title = tavCutExtension(m_serverFileName.isEmpty() ? serverParam : m_serverFileName);
        SetModTitle(m_title, m_subTitle);
    });
}
