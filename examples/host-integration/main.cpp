// A host that embeds the viewer module: it loads the installed module
// library with QLibrary, asks its factory for the "view" window, drives the
// window through the host interface and waits for its notices (signals
// reached by name: a document shown, a load failed), then uses the
// exported class TimeIntervalDialog directly, deletes the window and
// unloads the library before it ends. Prints what it saw; exit 0 when all
// held.
//
//   host-integration [module library]   (default: the installed one)

#include <CTavCliApp.h>
#include <CTavCliMod.h>
#include <CTavCliSes.h>
#include <CTavServerBackend.h>
#include <TavViewHtmlVersion.h>
#include <TimeIntervalDialog.h>

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QLibrary>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

using Factory = CTavCliMod* (*)(CTavCliApp*, const char*);
using Version = const char* (*)();

// This host has no server: every request is answered "not found".
class NoServer : public CTavServerBackend {
public:
    TavReply handle(const TavRequest&) override
    {
        TavReply reply;
        reply.prm = TavMakeReply(2);
        return reply;
    }
};

int failures = 0;

void check(bool ok, const QString& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.toUtf8().constData());
    if (!ok)
        ++failures;
}

// Runs the event loop until the condition holds or five seconds passed.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return condition();
}

// Counts the window's notices. Connected by their signature text: the host
// has no header of the window class, as for the window's slots.
class Notices : public QObject {
    Q_OBJECT
public:
    explicit Notices(QObject* window)
    {
        connected = connect(window, SIGNAL(documentShown()), this, SLOT(onShown()))
                    && connect(window, SIGNAL(documentFailed()), this, SLOT(onFailed()))
                    && connect(window, SIGNAL(documentRefused()), this, SLOT(onRefused()));
    }
    int total() const { return shown + failed + refused; }

    bool connected = false;
    int shown = 0;
    int failed = 0;
    int refused = 0;

public slots:
    void onShown() { ++shown; }
    void onFailed() { ++failed; }
    void onRefused() { ++refused; }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QString modulePath = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(TAVVIEWHTML_MODULE);

    // The host's application object, with a session of its own.
    NoServer backend;
    CTavCliSes session(&backend);
    CTavCliApp app(&session);

    QLibrary library(modulePath);
    if (!library.load()) {
        std::fprintf(stderr, "host-integration: %s\n", library.errorString().toUtf8().constData());
        return 1;
    }
    auto version = reinterpret_cast<Version>(library.resolve("TavViewHtmlVersion"));
    auto factory = reinterpret_cast<Factory>(library.resolve("CppCliModule"));
    check(version && QByteArray(version()) == TAVVIEWHTML_PACKAGE_VERSION,
          QStringLiteral("module version %1, package %2")
              .arg(QLatin1String(version ? version() : "none"), QLatin1String(TAVVIEWHTML_PACKAGE_VERSION)));
    check(version && QByteArray(version()) == TavViewHtmlVersion(), QStringLiteral("linked and loaded library agree"));
    if (!factory) {
        std::fprintf(stderr, "host-integration: no CppCliModule in %s\n", modulePath.toUtf8().constData());
        return 1;
    }

    QTemporaryDir tmp;
    const QString document = tmp.filePath(QStringLiteral("embedded.html"));
    QFile file(document);
    if (!tmp.isValid() || !file.open(QIODevice::WriteOnly))
        return 1;
    file.write("<html><body><h1>Embedded document</h1><p>Shown by the host.</p></body></html>");
    file.close();

    // Factory, parameters, start, show. With the parameters first, start
    // puts the module's generic name into the title; the other way round
    // the document's path stays there.
    CTavCliMod* window = factory(&app, "view");
    check(window != nullptr, QStringLiteral("factory made the \"view\" window"));
    if (!window)
        return 1;
    check(factory(&app, "other") == nullptr, QStringLiteral("factory refuses other module names"));
    // Connected before the launch parameters: they start the first load.
    Notices notices(window);
    check(notices.connected,
          QStringLiteral("the window has its notices documentShown, documentFailed, documentRefused"));
    check(window->SetParamCommand(QStringLiteral("\"file_local=%1\"").arg(document)) == 1,
          QStringLiteral("SetParamCommand named a document"));
    // Sized before the start: the document is prepared for this width.
    window->resize(1100, 780);
    check(window->ModuleStart() == 1, QStringLiteral("ModuleStart"));
    window->show();
    check(window->windowTitle().startsWith(QStringLiteral("Модуль просмотра документа Html")),
          QStringLiteral("title: %1").arg(window->windowTitle()));
    check(waitFor([&] { return notices.total() > 0; }) && notices.shown == 1 && notices.total() == 1,
          QStringLiteral("documentShown: the document is shown"));

    // This host has no server: a server document fails, and the window
    // says so (the document shown before stays on screen).
    check(window->SetParamCommand(QStringLiteral("file_server=reports/missing.html")) == 1,
          QStringLiteral("SetParamCommand named a server document"));
    check(waitFor([&] { return notices.total() > 1; }) && notices.failed == 1 && notices.total() == 2,
          QStringLiteral("documentFailed: the server document was not loaded"));

    // The exported period dialog, as a popup of the module window.
    auto* dialog = new TimeIntervalDialog(window, 1);
    dialog->setRequestPossible(true);
    const QDateTime start(QDate(2024, 3, 1), QTime(8, 0));
    const QDateTime end(QDate(2024, 3, 2), QTime(20, 30));
    dialog->setDateTime(start, end);
    QDateTime gotStart;
    QDateTime gotEnd;
    QObject::connect(dialog, &TimeIntervalDialog::intervalChanged, [&](const QDateTime& s, const QDateTime& e) {
        gotStart = s;
        gotEnd = e;
    });
    dialog->show();
    auto* apply = dialog->findChild<QPushButton*>(QStringLiteral("applyButton"));
    check(apply != nullptr, QStringLiteral("period dialog has its apply button"));
    if (apply)
        apply->click();
    check(gotStart == start && gotEnd == end && !dialog->isVisible(),
          QStringLiteral("period applied: %1 .. %2")
              .arg(gotStart.toString(Qt::ISODate), gotEnd.toString(Qt::ISODate)));

    // The host owns the window; its children (the dialog) go with it.
    delete window;
    // A host that loads modules on demand unloads them when their windows
    // are gone. The library stays mapped (its threads live as long as the
    // process), so the application still ends cleanly after this.
    check(library.unload() && !library.isLoaded(), QStringLiteral("module library unloaded"));
    std::printf("%s\n", failures ? "host-integration: FAILED" : "host-integration: all checks passed");
    return failures ? 1 : 0;
}

#include "main.moc"
