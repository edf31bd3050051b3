#pragma once

#include "CTavServerBackend.h"
#include "TavServerLog.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>

class QObject;
class QTextCodec;
class QThread;
class CTavDmsReport;
class CTavRootWatcher;
class CTavServerModel;
class CTavServerRoot;

// The embedded server: answers a session's requests from a data root
// directory and its data model file (docs/server-model.md), and raises
// the file events 621 (changed) and 622 (deleted) for the files below the
// root. Watching and report regeneration run on a thread of its own;
// handle() may run on any one thread at a time.
class CTavEmbeddedServer : public CTavServerBackend {
public:
    struct Options {
        QString root;                                  // the data root
        QByteArray codec = "Windows-1251";             // the session's text codec
        QString modelFile = QStringLiteral("model.json");   // relative to the root
        bool watch = true;                             // raise file events
        int settleMs = 200;                            // quiet time before a change is reported
        int maxDelayMs = 1000;                         // longest wait for a file written without pause
        int reportPeriodMs = 0;                        // "DMS results" regeneration; 0: off
        QString reportFile = QStringLiteral("reports/dms-results.html");
        qint64 maxFileBytes = 64 * 1024 * 1024;        // files served and uploads
        int maxBodyBytes = 1024 * 1024;                // packet bodies
        TavServerLog log;
    };

    explicit CTavEmbeddedServer(const Options& options);
    ~CTavEmbeddedServer() override;
    CTavEmbeddedServer(const CTavEmbeddedServer&) = delete;
    CTavEmbeddedServer& operator=(const CTavEmbeddedServer&) = delete;

    TavReply handle(const TavRequest& req) override;
    void setEventSink(EventSink sink) override;

    // The canonical root; empty when the root is no directory.
    QString root() const;
    QTextCodec* codec() const { return m_codec; }
    std::shared_ptr<const CTavServerModel> model() const;

    // Writes the "DMS results" report once, with fresh values (any thread).
    bool regenerateReport();
    // Ends watching and regeneration; no event is raised afterwards.
    void stop();

    // The text of a file event for a path relative to the root:
    // "DIR=(dir),FNAME=name", "DIR=(null)" for the root itself, a value
    // quoted when it holds a comma or a quote. False when the codec cannot
    // encode the name.
    static bool eventText(const QString& relPath, QTextCodec* codec, QByteArray* out);

private:
    int answerFile(const TavRequest& req, QByteArray* data);
    int answerPut(const TavRequest& req);
    int answerPacket(const TavRequest& req, QByteArray* data);
    int decodePath(const TavRequest& req, QString* rel) const;
    void onChange(int change, const QString& relPath);
    void raise(int event, const QString& relPath);
    void reloadModel();
    void log(int level, const QString& text) const;

    Options m_options;
    QTextCodec* m_codec = nullptr;
    std::unique_ptr<CTavServerRoot> m_root;
    mutable std::mutex m_modelLock;
    std::shared_ptr<const CTavServerModel> m_model;
    std::mutex m_sinkLock;
    EventSink m_sink;
    std::mutex m_reportLock;
    std::unique_ptr<CTavDmsReport> m_report;
    bool m_reportWarned = false;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr;          // lives on m_thread
    CTavRootWatcher* m_watcher = nullptr;  // child of m_context
};
