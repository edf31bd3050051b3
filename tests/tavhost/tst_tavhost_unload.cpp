// A host that unloads the module library after deleting its windows, as
// hosts that load modules on demand do. The module's workers live as long
// as the process and its post routine runs at the application's end, so
// the library stays mapped: unload returns, a later load gets the same
// library, and the process ends cleanly in ~QApplication. The last part is
// checked by the process's own exit status, after every test function.

#include "CTavCliApp.h"
#include "CTavCliMod.h"
#include "CTavCliSes.h"
#include "CTavServerBackend.h"

#include <QFile>
#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <dlfcn.h>

#include <memory>

namespace {

using Factory = CTavCliMod* (*)(CTavCliApp*, const char*);

// No server: the documents are local files.
class NoServer : public CTavServerBackend {
public:
    TavReply handle(const TavRequest&) override
    {
        TavReply reply;
        reply.prm = TavMakeReply(2);
        return reply;
    }
};

QString shownText(CTavCliMod* window)
{
    auto* edit = window->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    return edit ? edit->toPlainText() : QString();
}

bool isMapped()
{
    void* handle = dlopen(MODULE_LIB, RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

} // namespace

class TestTavhostUnload : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    NoServer m_backend;
    CTavCliSes m_session{&m_backend};
    CTavCliApp m_app{&m_session};

    // Loads the library, shows a document in a "view" window until a
    // worker has prepared it, deletes the window and unloads; *used is
    // the factory it called.
    void showAndUnload(const QString& heading, Factory* used)
    {
        QLibrary library(QStringLiteral(MODULE_LIB));
        QVERIFY2(library.load(), qPrintable(library.errorString()));
        auto factory = reinterpret_cast<Factory>(library.resolve("CppCliModule"));
        QVERIFY(factory);

        const QString path = m_tmp.filePath(heading + QStringLiteral(".html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<h1>%1</h1><p>A local document.</p>").arg(heading).toUtf8());
        file.close();

        std::unique_ptr<CTavCliMod> window(factory(&m_app, "view"));
        QVERIFY(window);
        QCOMPARE(window->SetParamCommand(QStringLiteral("\"file_local=%1\"").arg(path)), 1);
        window->resize(800, 600);
        QCOMPARE(window->ModuleStart(), 1);
        window->show();
        // Shown only once a worker has laid it out.
        QTRY_VERIFY_WITH_TIMEOUT(shownText(window.get()).contains(heading), 20000);
        window.reset();

        QVERIFY2(library.unload(), qPrintable(library.errorString()));
        QVERIFY(!library.isLoaded());
        *used = factory;
    }

private slots:
    void unloadKeepsTheLibrary()
    {
        QVERIFY(m_tmp.isValid());
        Factory first = nullptr;
        showAndUnload(QStringLiteral("First"), &first);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(isMapped(), "the library was unmapped while its workers run");

        // The same library again, its workers still serving.
        Factory again = nullptr;
        showAndUnload(QStringLiteral("Second"), &again);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(reinterpret_cast<void*>(again), reinterpret_cast<void*>(first));
        QVERIFY(isMapped());
    }
};

QTEST_MAIN(TestTavhostUnload)
#include "tst_tavhost_unload.moc"
