/*
 * Hosts an embedded server, a session and a client application in one process and opens windows
 * for modules. start builds the three in that order, each on the one before, then opens the first
 * window; the destructor takes them down in reverse once the windows are gone. Requests from
 * modules come back through the application's signal to runRequest, which opens another module, a
 * viewer on an HTML document, or a retrospective window. For the last of these, eventFilter has
 * already noted the link pressed in a module's view. Log lines pass through the application while
 * it exists and end in writeLog.
 */
#include "CTavHost.h"

#include "CTavCliApp.h"
#include "CTavCliMod.h"
#include "CTavCliSes.h"
#include "CTavEmbeddedServer.h"
#include "CTavFileCommand.h"
#include "CTavModCommand.h"
#include "CTavRetroWindow.h"
#include "CTavTranslations.h"

#include <QEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTextEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QLocale>
#include <QTextCodec>

#include <cstdio>

namespace {

const QString kSource = QStringLiteral("tavhost");

// An item of a launch parameter string, quoted when the value needs it.
QString paramItem(const QString& key, const QString& value)
{
    // Key and value are quoted together and inner quotes are doubled: the value a,b under key k
    // gives "k=a,b" in quotes, so its comma does not split the parameter string.
    const QString item = key + QLatin1Char('=') + value;
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')))
        return item;
    QString q = item;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace

CTavHost::CTavHost(const CTavHostOptions& options, QObject* parent) : QObject(parent), m_options(options)
{
    if (!m_options.m_logFile.isEmpty()) {
        m_logFile.setFileName(m_options.m_logFile);
        // When the open fails, the report reaches stderr alone, since writeLog skips a file that
        // is not open.
        if (!m_logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            writeLog(2, kSource, QStringLiteral("Журнал %1 не открыт: %2").arg(m_options.m_logFile, m_logFile.errorString()));
    }
    // A library given by path: modules named in run requests are looked up
    // beside it first.
    if (m_options.m_module.contains(QLatin1Char('/')))
        m_loader.prependSearchDir(QFileInfo(m_options.m_module).absolutePath());
}

CTavHost::~CTavHost()
{
    // No event after this; windows go before the session they use.
    if (m_server)
        m_server->stop();
    // Windows that were already destroyed have left null pointers here, and deleting null does
    // nothing.
    for (const QPointer<CTavRetroWindow>& w : qAsConst(m_retrospectives))
        delete w.data();
    m_retrospectives.clear();
    for (const QPointer<CTavCliMod>& w : qAsConst(m_windows))
        delete w.data();
    m_windows.clear();
    // Cleared before the application is destroyed, so that a log call during the teardown goes to
    // writeLog instead of a dying object.
    m_logApp = nullptr;
    // The application holds a pointer to the session and the session one to the server, so the
    // users go first.
    m_app.reset();
    m_session.reset();
    m_server.reset();
}

QString CTavHost::logLine(int level, const QString& source, const QString& text)
{
    return QStringLiteral("[%1] %2: %3").arg(level).arg(source, text);
}

void CTavHost::writeLog(int level, const QString& source, const QString& text)
{
    const QByteArray line = logLine(level, source, text).toUtf8() + '\n';
    std::fputs(line.constData(), stderr);
    // Flushed line by line, here and for the file, so the last messages are not lost if the
    // process dies.
    std::fflush(stderr);
    if (m_logFile.isOpen()) {
        m_logFile.write(line);
        m_logFile.flush();
    }
}

void CTavHost::log(int level, const QString& source, const QString& text)
{
    // The pointer is read once into a local, so the test and the call use the same value.
    if (CTavCliApp* app = m_logApp.load())
        app->log(level, source, text);   // announced through logged(), written there
    else
        writeLog(level, source, text);
}

QList<CTavCliMod*> CTavHost::windows() const
{
    QList<CTavCliMod*> out;
    // Entries of destroyed windows stay in the list as null and are skipped. The size of the
    // result is therefore the number of windows still existing, which openModule uses to place the
    // next one.
    for (const QPointer<CTavCliMod>& w : m_windows) {
        if (w)
            out << w.data();
    }
    return out;
}

QList<CTavRetroWindow*> CTavHost::retrospectives() const
{
    QList<CTavRetroWindow*> out;
    for (const QPointer<CTavRetroWindow>& w : m_retrospectives) {
        if (w)
            out << w.data();
    }
    return out;
}

bool CTavHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto* viewport = qobject_cast<QWidget*>(watched);
        // The filter sits on the viewport, because that is the widget that gets the mouse presses;
        // its parent is the text edit, whose anchorAt expects viewport coordinates.
        auto* edit = viewport ? qobject_cast<QTextEdit*>(viewport->parentWidget()) : nullptr;
        if (edit) {
            // A press beside any link stores an empty string, so an older link does not linger.
            m_pressedLink = edit->anchorAt(static_cast<QMouseEvent*>(event)->pos());
            m_pressedIn = qobject_cast<CTavCliMod*>(edit->window());
        }
    }
    // The press is passed on, so the view still handles it as usual.
    return QObject::eventFilter(watched, event);
}

bool CTavHost::start(QString* error)
{
    CTavEmbeddedServer::Options o;
    o.root = m_options.m_root;
    o.codec = m_options.m_codec.toLatin1();
    // Seconds may be fractional: 0.5 becomes 500 ms.
    o.reportPeriodMs = int(m_options.m_periodSec * 1000);
    o.log = [this](int level, const QString& source, const QString& text) { log(level, source, text); };
    // Codec and data root are checked before anything is created, so these two failures leave no
    // server, session or application behind.
    if (!QTextCodec::codecForName(o.codec)) {
        *error = QStringLiteral("кодировка %1 неизвестна").arg(m_options.m_codec);
        return false;
    }
    if (!QFileInfo(m_options.m_root).isDir()) {
        *error = QStringLiteral("каталог данных %1 не найден").arg(m_options.m_root);
        return false;
    }
    m_server = std::make_unique<CTavEmbeddedServer>(o);
    m_session = std::make_unique<CTavCliSes>(m_server.get(), o.codec.constData());
    m_app = std::make_unique<CTavCliApp>(m_session.get());
    connect(m_app.get(), &CTavCliApp::logged, this, &CTavHost::writeLog);
    // Run requests are handled after the module's slot has returned.
    connect(m_app.get(), &CTavCliApp::runRequested, this, &CTavHost::runRequest, Qt::QueuedConnection);
    // Set after logged() is connected: from here on log() hands lines to the application, and
    // without the connection they would not reach writeLog.
    m_logApp = m_app.get();
    log(0, kSource, QStringLiteral("Сервер: каталог данных %1, кодировка %2").arg(m_server->root(), m_options.m_codec));
    installTranslations();

    // If the first window fails, the server, session and application stay alive until the host is
    // destroyed.
    return openModule(m_options.m_module, m_options.m_moduleName, m_options.m_params, error) != nullptr;
}

void CTavHost::installTranslations()
{
    QLocale locale;
    // A language that cannot be parsed falls back to Russian instead of stopping the start.
    if (!CTavTranslations::parseLanguage(m_options.m_lang, &locale))
        locale = QLocale(QLocale::Russian, QLocale::Russia);
    m_translations = std::make_unique<CTavTranslations>(locale);
    QString file;
    if (m_translations->installToolkit(&file))
        log(0, kSource, QStringLiteral("Перевод стандартных текстов Qt: %1").arg(file));
    else if (!m_translations->isSourceLanguage())
        log(1, kSource, QStringLiteral("Перевод стандартных текстов Qt (%1) не найден: они останутся английскими "
                                       "(пакет qttranslations5-l10n)").arg(file));
}

void CTavHost::installModuleTranslation(const QString& library)
{
    if (!m_translations)
        return;
    QString error;
    const QString path = m_loader.locate(library, &error);
    // Loading the library registers its resources, the catalogue among them.
    if (path.isEmpty() || !m_loader.factory(path, &error))
        return;   // create() reports it
    // Takes the name up to the first dot and drops a leading "lib": libTavViewHtml.so.1 becomes
    // TavViewHtml.
    QString name = QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0);
    if (name.startsWith(QLatin1String("lib")))
        name.remove(0, 3);
    QString file;
    if (m_translations->installModule(name, &file)) {
        if (!file.isEmpty())
            log(0, kSource, QStringLiteral("Перевод модуля %1: %2").arg(name, file));
        return;
    }
    if (!m_translations->isSourceLanguage())
        log(0, kSource, QStringLiteral("Модуль %1 без перевода на %2 (%3)").arg(name, m_translations->locale().name(), file));
}

QRect CTavHost::windowPlace(int n, const QRect& available, bool realScreen)
{
    // Without a real screen this is the final answer: n = 2 gives 1100 x 780 at (120, 120).
    QRect place(QPoint(40 + 40 * n, 40 + 40 * n), kWindowSize);
    if (!realScreen || available.isEmpty())
        return place;
    // At a scale of 2 the default size is larger than most screens: the
    // window's bars and the popups centred in it would lie off screen.
    // Leave room for the window manager's frame.
    const QSize room = (available.size() - QSize(80, 80)).expandedTo(QSize(320, 240));
    // The size shrinks to the room but does not grow: a free area of 1024 x 768 gives 944 x 688.
    // On very small screens the minimum of 320 x 240 applies.
    place.setSize(place.size().boundedTo(room));
    place.moveTopLeft(available.topLeft() + place.topLeft());
    // On a free area of 1920 x 1080, windows 0 to 6 cascade. Window 7 would start at 320 and end
    // at row 1099, past 1079, so it returns to the first position, as do those after it.
    if (place.right() > available.right() || place.bottom() > available.bottom())
        place.moveTopLeft(available.topLeft() + QPoint(40, 40));
    return place;
}

CTavCliMod* CTavHost::openModule(const QString& library, const QString& module, const QString& params, QString* error)
{
    // Done before the window is created, so that texts the module translates while building it
    // already find the catalogue.
    installModuleTranslation(library);
    CTavCliMod* w = m_loader.create(library, module, m_app.get(), error);
    if (!w)
        return nullptr;
    // The window deletes itself when closed, which is why the host keeps it in a QPointer; callers
    // should not hold on to the returned pointer without such a guard.
    w->setAttribute(Qt::WA_DeleteOnClose);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // The offscreen platform's screen is nominal (800 x 600): shots keep
    // the window's own size there.
    const bool realScreen = screen && QGuiApplication::platformName() != QLatin1String("offscreen");
    // Counted before the new window is appended, so the first one gets n = 0.
    const QRect place = windowPlace(windows().size(), realScreen ? screen->availableGeometry() : QRect(), realScreen);
    w->resize(place.size());
    w->move(place.topLeft());
    m_windows.append(w);
    // Lets eventFilter see presses in this view. A module without a child of this name still
    // opens, but its links are not noted.
    if (auto* edit = w->findChild<QTextEdit*>(QStringLiteral("textEdit")))
        edit->viewport()->installEventFilter(this);
    // Started before the launch parameters: the start sets the module's
    // generic titles, the parameters then name the document in the title
    // (the other way round the generic name would replace it).
    try {
        w->ModuleStart();
        // Skipped when ModuleStart throws. The exception stops at the handler below, and the
        // window is still shown and returned, so the caller sees a success.
        w->SetParamCommand(params);
    } catch (...) {
        log(2, kSource, QStringLiteral("Модуль %1.%2 прервал запуск исключением").arg(library, module));
    }
    w->show();
    log(0, kSource, QStringLiteral("Открыт модуль %1.%2 с параметрами \"%3\"").arg(library, module, params));
    emit windowOpened(w);
    return w;
}

void CTavHost::runRequest(int flag, const QByteArray& kind, const QByteArray& text)
{
    const QString source = QStringLiteral("tavhost: ") + QString::fromLatin1(kind);
    if (kind == "RUN_MOD") {
        // Module commands are read as UTF-8, while file commands below use the session's codec.
        const QString command = QString::fromUtf8(text);
        const CTavModCommand c = CTavModCommand::parse(command);
        if (!c.isValid()) {
            log(2, source, QStringLiteral("Команда \"%1\" не разобрана: %2; пропущена").arg(command, c.error()));
            return;
        }
        // Tested before openModule, so the fixed document is replaced by the host's own window and
        // the named library is not loaded for it.
        if (c.namesRetrospective()) {
            openRetrospective();
            return;
        }
        QString error;
        if (!openModule(c.m_library, c.m_module, c.m_params, &error))
            log(2, source, QStringLiteral("Команда \"%1\" не выполнена: %2").arg(command, error));
        return;
    }
    if (kind == "RUN_FILE") {
        QTextCodec* codec = m_session && m_session->codec() ? m_session->codec() : QTextCodec::codecForName("UTF-8");
        const QString command = codec->toUnicode(text);
        const CTavFileCommand c = CTavFileCommand::parse(command);
        if (!c.isValid()) {
            log(2, source, QStringLiteral("Команда \"%1\" без цели; пропущена").arg(command));
            return;
        }
        // Other targets are logged and left unopened; the flag has no effect beyond the Ctrl note
        // in that message.
        if (!c.isHtml()) {
            log(1, source, QStringLiteral("Цель %1 (объект %2%3) не документ HTML: демонстрационный хост её не открывает")
                               .arg(c.m_target, c.m_object, flag ? QStringLiteral(", Ctrl") : QString()));
            return;
        }
        QString error;
        if (!c.isServerName(&error)) {
            log(2, source, QStringLiteral("Документ %1 не открыт: %2").arg(c.m_target, error));
            return;
        }
        // The document opens in the module given by the host's options, not in one named by the
        // request. paramItem keeps a comma in the file name from starting a new parameter.
        if (!openModule(m_options.m_module, m_options.m_moduleName, paramItem(QStringLiteral("file_server"), c.m_target),
                        &error))
            log(2, source, QStringLiteral("Документ %1 не открыт: %2").arg(c.m_target, error));
        return;
    }
    log(2, source, QStringLiteral("Неизвестный вид запроса; пропущен: %1").arg(QString::fromUtf8(text)));
}

void CTavHost::openRetrospective()
{
    // The key of a key link, as the viewer reads it.
    QString key;
    // The prefix is 8 characters long, so "keylink= T1 " gives the key T1. Any other link, or
    // none, leaves the key empty, and the window opens all the same.
    if (m_pressedLink.startsWith(QLatin1String("keylink="), Qt::CaseInsensitive))
        key = m_pressedLink.mid(8).trimmed();
    QDateTime start = m_period[0];
    QDateTime end = m_period[1];
    // Until a period has been chosen, m_period holds invalid dates and the default is used.
    if (!start.isValid() || !end.isValid())
        CTavRetroWindow::defaultPeriod(&start, &end);
    auto* w = new CTavRetroWindow(key, m_server ? m_server->model() : nullptr, m_pressedIn.data(), start, end);
    // Remembers the choice for the next retrospective; windows already open keep their own period.
    connect(w, &CTavRetroWindow::periodChosen, this, [this](const QDateTime& from, const QDateTime& to) {
        m_period[0] = from;
        m_period[1] = to;
    });
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool realScreen = screen && QGuiApplication::platformName() != QLatin1String("offscreen");
    // Both kinds of window are counted, so a retrospective continues the modules' cascade instead
    // of covering the first window.
    const QRect place = windowPlace(windows().size() + retrospectives().size(),
                                    realScreen ? screen->availableGeometry() : QRect(), realScreen);
    w->resize(place.size());
    w->move(place.topLeft());
    m_retrospectives.append(w);
    w->show();
    log(0, kSource, QStringLiteral("Ретроспектива %1 за %2 — %3: окно хоста вместо документа %4")
                        .arg(key.isEmpty() ? QStringLiteral("неизвестного объекта") : key,
                             start.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                             end.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                             QString::fromUtf8(CTavModCommand::kRetrospectiveDocument)));
    emit retrospectiveOpened(w);
}
