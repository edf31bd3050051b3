// tavhost: the demo host of the viewer module. Serves a data directory
// with the embedded server, loads the module library, opens its window.

#include "CTavCliMod.h"
#include "CTavEmbeddedServer.h"
#include "CTavHost.h"
#include "CTavHostOptions.h"
#include "CTavModuleLoader.h"
#include "CTavScreenshotter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

void fail(const QString& text)
{
    std::fputs(("tavhost: " + text + '\n').toUtf8().constData(), stderr);
}

// --version: the host's own version and that of the module library it
// would load, read from the library's TavViewHtmlVersion().
int printVersions(const CTavHostOptions& options)
{
    std::fputs("tavhost " TAVHOST_VERSION "\n", stdout);
    CTavModuleLoader loader;
    QString error;
    const QString path = loader.locate(options.m_module, &error);
    if (path.isEmpty()) {
        fail(error);
        return 2;
    }
    auto version = reinterpret_cast<const char* (*)()>(loader.resolve(path, "TavViewHtmlVersion", &error));
    if (!version) {
        fail(error);
        return 2;
    }
    const QString line = QStringLiteral("%1 %2 (%3)\n")
                             .arg(QFileInfo(path).fileName(), QString::fromUtf8(version()), path);
    std::fputs(line.toUtf8().constData(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the window is drawn off screen (screenshots work).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // On a screen at scale 2 icons are drawn from their "@2x" pixels, not
    // from their scale 1 pixels doubled; set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavhost"));

    CTavHostOptions options;
    QString error;
    if (!options.parse(QApplication::arguments(), &error)) {
        fail(error + QStringLiteral(" (--help: справка)"));
        return 1;
    }
    if (options.m_exit)
        return 0;
    if (options.m_version)
        return printVersions(options);

    if (options.m_writeReport) {
        CTavEmbeddedServer::Options o;
        o.root = options.m_root;
        o.watch = false;
        o.log = [](int level, const QString& source, const QString& text) {
            std::fputs((CTavHost::logLine(level, source, text) + '\n').toUtf8().constData(), stderr);
        };
        CTavEmbeddedServer server(o);
        if (!server.regenerateReport()) {
            fail(QStringLiteral("отчёт не записан"));
            return 1;
        }
        std::fputs((QDir(server.root()).filePath(o.reportFile) + '\n').toUtf8().constData(), stdout);
        return 0;
    }

    CTavHost host(options);
    if (!host.start(&error)) {
        fail(error);
        return 2;
    }

    if (!options.m_screenshot.isEmpty()) {
        const bool periodic = options.m_periodSec > 0;
        auto* shooter = new CTavScreenshotter(
            host.windows().value(0), options.m_screenshot, options.m_afterUpdate, options.m_timeoutSec * 1000,
            [&host, periodic] {
                // Without a period the report is written once more now; with
                // one, the next regeneration brings the update.
                if (!periodic)
                    host.server()->regenerateReport();
            },
            [&host](int level, const QString& text) { host.log(level, QStringLiteral("tavhost"), text); }, &host);
        QObject::connect(shooter, &CTavScreenshotter::finished, &application, [](int code) {
            // Let the last log lines out before leaving.
            QTimer::singleShot(0, [code] { QApplication::exit(code); });
        });
        if (!options.m_reference.isEmpty())
            shooter->setReference(options.m_referenceHtml, options.m_reference);
        shooter->start();
    }
    return application.exec();
}
