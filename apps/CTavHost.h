#pragma once

#include "CTavHostOptions.h"
#include "CTavModuleLoader.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

class CTavCliApp;
class CTavCliMod;
class CTavRetroWindow;
class CTavCliSes;
class CTavEmbeddedServer;
class CTavTranslations;

// The demo host: the embedded server on the data root, one session, the
// client application, and the module windows it opens, at start and on
// run requests (doCall 64) of the modules.
class CTavHost : public QObject {
    Q_OBJECT
public:
    explicit CTavHost(const CTavHostOptions& options, QObject* parent = nullptr);
    ~CTavHost() override;

    // Starts the server and opens the first window; false with the reason.
    bool start(QString* error);

    // Opens a module window with launch parameters; null with the reason.
    CTavCliMod* openModule(const QString& library, const QString& module, const QString& params, QString* error);
    // Handles a run request as a module's doCall 64 hands it over.
    void runRequest(int flag, const QByteArray& kind, const QByteArray& text);

    CTavEmbeddedServer* server() const { return m_server.get(); }
    CTavCliApp* app() const { return m_app.get(); }
    QList<CTavCliMod*> windows() const;
    // The retrospective windows open now.
    QList<CTavRetroWindow*> retrospectives() const;
    void log(int level, const QString& source, const QString& text);

    // "[level] source: text"
    static QString logLine(int level, const QString& source, const QString& text);

    // The size a module window opens with (tavpictures takes its pictures
    // at it too).
    static constexpr QSize kWindowSize{1100, 780};
    // Where the n-th window (from 0) opens: kWindowSize, cascaded by 40 px,
    // kept within the screen's free area when there is a real screen.
    static QRect windowPlace(int n, const QRect& available, bool realScreen);

signals:
    void windowOpened(CTavCliMod* window);
    void retrospectiveOpened(CTavRetroWindow* window);

protected:
    // Presses in the module windows' views: the anchor under the last one
    // names the object a retrospective request is for (the request itself
    // names only a fixed document).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A viewer's "retrospective": the history of the measurement last
    // pressed on, in a window of the host's, instead of the fixed document.
    void openRetrospective();
    void writeLog(int level, const QString& source, const QString& text);
    // The toolkit's catalogue for --lang; a module's, once its library is loaded.
    void installTranslations();
    void installModuleTranslation(const QString& library);

    CTavHostOptions m_options;
    CTavModuleLoader m_loader;
    std::unique_ptr<CTavTranslations> m_translations;   // of --lang
    std::unique_ptr<CTavEmbeddedServer> m_server;
    std::unique_ptr<CTavCliSes> m_session;
    std::unique_ptr<CTavCliApp> m_app;
    std::atomic<CTavCliApp*> m_logApp{nullptr};
    QList<QPointer<CTavCliMod>> m_windows;
    QList<QPointer<CTavRetroWindow>> m_retrospectives;
    QString m_pressedLink;              // target of the anchor under the last press, "" when none
    QPointer<CTavCliMod> m_pressedIn;   // the window of that press
    QDateTime m_period[2];              // the period last chosen in a retrospective
    QFile m_logFile;
};
