/*
 * Answers client requests from a directory tree and a loaded data model, and pushes file-change
 * events to a sink. A request enters through handle(), which picks the file, upload or packet path
 * and turns the resulting status and data into a reply on the caller's thread. When watching or
 * periodic reports are wanted and the root is valid, a second thread hosts the watcher and the
 * timer; changes travel from there through onChange() and raise() to the sink. Separate mutexes
 * guard the model pointer, the sink and the report generator. stop() takes that thread down before
 * it drops the sink.
 */
#include "CTavEmbeddedServer.h"

#include "CTavDmsReport.h"
#include "CTavPackedTable.h"
#include "CTavRootWatcher.h"
#include "CTavServerModel.h"
#include "CTavServerRoot.h"
#include "TavServerStatus.h"

#include <QDateTime>
#include <QDir>
#include <QMetaObject>
#include <QObject>
#include <QTextCodec>
#include <QThread>
#include <QTimer>

namespace {

const QString kSource = QStringLiteral("CTavEmbeddedServer");
constexpr int kMaxRequestName = 128;

// A parameter value as the viewer's parameter parser reads it back: quoted
// (quotes doubled) when it holds a separator or a quote.
QString paramValue(const QString& v)
{
    // Outer blanks force quotes too, so that they stay part of the value.
    if (!v.contains(QLatin1Char(',')) && !v.contains(QLatin1Char('"')) && v.trimmed() == v)
        return v;
    QString q = v;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

CTavEmbeddedServer::CTavEmbeddedServer(const Options& options) : m_options(options)
{
    m_codec = QTextCodec::codecForName(m_options.codec);
    if (!m_codec) {
        log(TAV_LOG_ERROR, QStringLiteral("Кодировка %1 неизвестна: используется Windows-1251")
                               .arg(QString::fromLatin1(m_options.codec)));
        m_codec = QTextCodec::codecForName("Windows-1251");
    }
    // Needed before reloadModel(), which resolves the model file against this root.
    m_root = std::make_unique<CTavServerRoot>(m_options.root);
    if (!m_root->isValid())
        log(TAV_LOG_ERROR, QStringLiteral("Корень данных %1 не найден: файлы не обслуживаются").arg(m_options.root));
    m_report = std::make_unique<CTavDmsReport>(quint32(QDateTime::currentMSecsSinceEpoch()));
    reloadModel();

    // Without a valid root there is nothing to watch or write to, so no thread starts; requests
    // are still answered on the caller's thread.
    const bool watch = m_options.watch && m_root->isValid();
    const bool regenerate = m_options.reportPeriodMs > 0 && m_root->isValid();
    if (!watch && !regenerate)
        return;

    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QStringLiteral("TavEmbeddedServer"));
    // Has no parent, because moveToThread() refuses an object with one; stop() deletes it.
    m_context = new QObject;
    m_context->moveToThread(m_thread.get());
    // The event loop has to run for the blocking call below to return.
    m_thread->start();
    // Set up on the server's thread; returns once the first scan is done,
    // so every change from now on is seen.
    QMetaObject::invokeMethod(
        m_context,
        [this, watch, regenerate] {
            if (watch) {
                m_watcher = new CTavRootWatcher(
                    m_root->path(), m_options.settleMs,
                    [this](CTavRootWatcher::Change c, const QString& rel) { onChange(int(c), rel); },
                    [this](const QString& text) { log(TAV_LOG_WARNING, text); }, m_options.maxDelayMs);
                // Parented here, on the thread both live on, so deleting m_context deletes the
                // watcher as well.
                m_watcher->setParent(m_context);
                m_watcher->start();
            }
            if (regenerate) {
                auto* timer = new QTimer(m_context);
                QObject::connect(timer, &QTimer::timeout, m_context, [this] { regenerateReport(); });
                timer->start(m_options.reportPeriodMs);
                // The periodic timer first fires after a whole period, so one report is queued
                // now. It runs after this set-up and does not hold up the constructor.
                QTimer::singleShot(0, m_context, [this] { regenerateReport(); });
            }
        },
        Qt::BlockingQueuedConnection);
}

CTavEmbeddedServer::~CTavEmbeddedServer()
{
    stop();
}

// Must not run on m_thread itself: the blocking call and wait() would wait for their own thread. A
// second call finds m_thread empty and just clears the sink again, so the destructor may follow an
// explicit stop().
void CTavEmbeddedServer::stop()
{
    if (m_thread) {
        if (m_context && m_thread->isRunning()) {
            // Objects of the thread go on the thread: their timers stop there.
            QObject* context = m_context;
            QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
        }
        // Cleared so that later uploads and reports do not post to the deleted watcher.
        m_context = nullptr;
        m_watcher = nullptr;
        m_thread->quit();
        m_thread->wait();
        m_thread.reset();
    }
    std::lock_guard<std::mutex> g(m_sinkLock);
    m_sink = nullptr;
}

QString CTavEmbeddedServer::root() const
{
    return m_root->path();
}

std::shared_ptr<const CTavServerModel> CTavEmbeddedServer::model() const
{
    // The caller's copy keeps its model alive even when a reload replaces m_model meanwhile.
    std::lock_guard<std::mutex> g(m_modelLock);
    return m_model;
}

void CTavEmbeddedServer::setEventSink(EventSink sink)
{
    // Taken under the lock that raising holds: once this returns, the old
    // sink is not called any more.
    std::lock_guard<std::mutex> g(m_sinkLock);
    m_sink = std::move(sink);
}

void CTavEmbeddedServer::log(int level, const QString& text) const
{
    // Reached from the request thread as well as from m_thread, so the callback must cope with
    // both.
    if (m_options.log)
        m_options.log(level, kSource, text);
}

void CTavEmbeddedServer::reloadModel()
{
    auto next = std::make_shared<CTavServerModel>();
    const QString file = m_root->isValid() ? QDir(m_root->path()).filePath(m_options.modelFile) : m_options.modelFile;
    const bool ok = next->load(file, [this](int level, const QString& source, const QString& text) {
        if (m_options.log)
            m_options.log(level, source, text);
    });
    // Parsing is done by now, so requests wait for the pointer swap alone. The first load is
    // stored even if it failed, which leaves m_model non-null from then on.
    std::lock_guard<std::mutex> g(m_modelLock);
    // A model that breaks while the server runs keeps the last good one.
    if (ok || !m_model)
        m_model = std::move(next);
}

// Splits at the last slash: "docs/a,b.txt" gives DIR=(docs),FNAME="a,b.txt", and "a.txt" directly
// in the root gives DIR=(null),FNAME=a.txt. On failure out is left empty.
bool CTavEmbeddedServer::eventText(const QString& relPath, QTextCodec* codec, QByteArray* out)
{
    out->clear();
    if (!codec || relPath.isEmpty())
        return false;
    const int slash = relPath.lastIndexOf(QLatin1Char('/'));
    const QString dir = slash < 0 ? QStringLiteral("null") : relPath.left(slash);
    const QString name = relPath.mid(slash + 1);
    // Both values go into one arg() call, so a "%2" inside a directory name is not taken for a
    // placeholder.
    const QString text = QStringLiteral("DIR=%1,FNAME=%2")
                             .arg(paramValue(QLatin1Char('(') + dir + QLatin1Char(')')), paramValue(name));
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QByteArray bytes = codec->fromUnicode(text.constData(), text.size(), &state);
    // The codec replaces what it cannot encode and counts it; a wrong name must not be sent. Zero
    // bytes, as UTF-16 yields for plain letters, are refused too.
    if (state.invalidChars > 0 || bytes.contains('\0'))
        return false;
    *out = bytes;
    return true;
}

void CTavEmbeddedServer::onChange(int change, const QString& relPath)
{
    // Both paths are cleaned so that "./model.json" in the options matches "model.json" from the
    // watcher. The reload comes before the event, so a client that reacts to it is answered from
    // the new model. A deleted model file leaves the loaded model in use.
    if (QDir::cleanPath(relPath) == QDir::cleanPath(m_options.modelFile) && change == CTavRootWatcher::Changed) {
        reloadModel();
        log(TAV_LOG_INFO, QStringLiteral("Модель данных перечитана"));
    }
    raise(change == CTavRootWatcher::Changed ? 621 : 622, relPath);
}

void CTavEmbeddedServer::raise(int event, const QString& relPath)
{
    QByteArray text;
    if (!eventText(relPath, m_codec, &text)) {
        log(TAV_LOG_WARNING, QStringLiteral("Имя %1 не передаётся в кодировке сессии: событие %2 не отправлено")
                                 .arg(relPath)
                                 .arg(event));
        return;
    }
    // Held while the sink runs, so the sink must not call setEventSink() or stop(), which take the
    // same mutex.
    std::lock_guard<std::mutex> g(m_sinkLock);
    if (!m_sink)
        return;
    // Built after the sink check, so no message is created that nobody receives.
    if (MDXCliParam* msg = TavMakeEvent(event, text))
        m_sink(msg);
}

bool CTavEmbeddedServer::regenerateReport()
{
    const std::shared_ptr<const CTavServerModel> model = this->model();
    const QVector<TavReportRow> rows = model ? model->reportRows() : QVector<TavReportRow>();
    QByteArray html;
    {
        // Guards the generator's random state and the warned flag; the file is written after the
        // lock is released.
        std::lock_guard<std::mutex> g(m_reportLock);
        if (rows.isEmpty()) {
            // Warned once per server, or the timer would repeat the line each period.
            if (!m_reportWarned)
                log(TAV_LOG_WARNING, QStringLiteral("В модели данных нет измерений для отчёта \"DMS results\""));
            m_reportWarned = true;
            return false;
        }
        html = m_report->generate(rows, QDateTime::currentDateTime());
    }
    QString rel;
    // Brings the configured name into the same cleaned relative form that uploads use; an empty
    // directory means the root.
    int st = CTavServerRoot::relativePath(QString(), m_options.reportFile, &rel);
    if (st == TAV_STATUS_OK)
        st = m_root->write(rel, html);
    if (st != TAV_STATUS_OK) {
        log(TAV_LOG_ERROR, QStringLiteral("Отчёт %1 не записан (состояние %2)").arg(m_options.reportFile).arg(st));
        return false;
    }
    // touch() must run on the watcher's thread, so it is queued. The pointer and path are captured
    // by value because the call runs after this function may have returned.
    if (m_watcher)
        QMetaObject::invokeMethod(m_watcher, [w = m_watcher, rel] { w->touch(rel); }, Qt::QueuedConnection);
    return true;
}

TavReply CTavEmbeddedServer::handle(const TavRequest& req)
{
    TavReply reply;
    int status = TAV_STATUS_IO_ERROR;
    QByteArray data;
    try {
        switch (req.kind) {
        case TavRequest::File:
            status = answerFile(req, &data);
            break;
        case TavRequest::Put:
            status = answerPut(req);
            break;
        case TavRequest::Packet:
            status = answerPacket(req, &data);
            break;
        default:
            status = TAV_STATUS_BAD_REQUEST;
            break;
        }
    } catch (...) {
        // Nothing a request carries may take the server down.
        status = TAV_STATUS_IO_ERROR;
        data.clear();
    }
    // A failed request may have filled part of the data; the client gets the status without it.
    if (status != TAV_STATUS_OK)
        data.clear();
    reply.prm = TavMakeReply(status, data);
    return reply;
}

// Decodes both parts with the session codec, then joins them. Any ".." is refused, even in
// "docs/../x", which would stay inside the root. Decoding never answers REFUSED, so dir and name
// are both filled when the warning is logged.
int CTavEmbeddedServer::decodePath(const TavRequest& req, QString* rel) const
{
    QString dir, name;
    int st = CTavServerRoot::decodeName(req.dir, m_codec, &dir);
    if (st == TAV_STATUS_OK)
        st = CTavServerRoot::decodeName(req.name, m_codec, &name);
    if (st == TAV_STATUS_OK)
        st = CTavServerRoot::relativePath(dir, name, rel);
    if (st == TAV_STATUS_REFUSED)
        log(TAV_LOG_WARNING, QStringLiteral("Отказано: путь \"%1\" / \"%2\" ведёт за пределы корня данных")
                                 .arg(dir, name));
    return st;
}

int CTavEmbeddedServer::answerFile(const TavRequest& req, QByteArray* data)
{
    QString rel;
    int st = decodePath(req, &rel);
    if (st != TAV_STATUS_OK)
        return st;
    QByteArray content;
    QString why;
    st = m_root->read(rel, m_options.maxFileBytes, &content, &why);
    // The client learns a status only: what happened is said here.
    if (st == TAV_STATUS_REFUSED)
        log(TAV_LOG_WARNING, QStringLiteral("Отказано: %1 ссылается за пределы корня данных").arg(rel));
    else if (st != TAV_STATUS_OK)
        log(TAV_LOG_WARNING, QStringLiteral("Файл %1 не отдан: %2").arg(rel, why));
    if (st != TAV_STATUS_OK)
        return st;
    // One record whose dir and name are the request's own bytes, not re-encoded. The field numbers
    // are checked because addRecord() takes its values in that order.
    CTavPackedTable t;
    const bool ok = t.addField("dir", MDX_T_TEXT) == 0 && t.addField("name", MDX_T_TEXT) == 1
                    && t.addField("size", MDX_T_INT32) == 2 && t.addField("data", MDX_T_TEXT) == 3
                    && t.addRecord({req.dir, req.name, int(content.size()), content}) && t.pack(data);
    return ok ? TAV_STATUS_OK : TAV_STATUS_IO_ERROR;
}

int CTavEmbeddedServer::answerPut(const TavRequest& req)
{
    // A body of exactly maxFileBytes is still accepted.
    if (req.body.size() > m_options.maxFileBytes)
        return TAV_STATUS_BAD_REQUEST;
    QString rel;
    int st = decodePath(req, &rel);
    if (st != TAV_STATUS_OK)
        return st;
    // Creates missing directories on the way and replaces an existing file by renaming a finished
    // one over it.
    st = m_root->write(rel, req.body);
    if (st == TAV_STATUS_REFUSED)
        log(TAV_LOG_WARNING, QStringLiteral("Отказано: запись %1 за пределы корня данных").arg(rel));
    if (st == TAV_STATUS_OK && m_watcher) {
        // Announced like any other change (and merged with what the watch sees).
        QMetaObject::invokeMethod(m_watcher, [w = m_watcher, rel] { w->touch(rel); }, Qt::QueuedConnection);
    }
    return st;
}

int CTavEmbeddedServer::answerPacket(const TavRequest& req, QByteArray* data)
{
    if (req.name.isEmpty() || req.name.size() > kMaxRequestName || req.body.size() > m_options.maxBodyBytes)
        return TAV_STATUS_BAD_REQUEST;
    // Held for the whole answer, so a reload in between cannot mix two models in one reply.
    const std::shared_ptr<const CTavServerModel> model = this->model();
    if (!model)
        return TAV_STATUS_NOT_FOUND;
    const QByteArray& name = req.name;
    if (name == "RecByKeyLink")
        return model->recByKeyLink(req.body, data);
    if (name == "MeasParams")
        return model->measParams(req.body, data);
    if (name == "ObjectHint")
        return model->objectHint(req.body, data);
    if (name == "LiteModel")
        return model->liteModel(req.body, data);
    if (name == "CalcExec")
        return model->calcExec(req.body, m_codec, data);
    // Names are compared byte for byte, so a different letter case also ends here.
    return TAV_STATUS_BAD_REQUEST;
}
