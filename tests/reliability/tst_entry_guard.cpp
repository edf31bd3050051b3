// Every call from the host into the viewer (the factory, the overridden
// virtuals, the slots through the slot table) survives a standard
// exception or a failed allocation inside: the host sees the fallback
// result and at most one log line, never a terminated process, and the
// viewer keeps working afterwards with no reply block kept.
//
// Exceptions come from host-side hooks the viewer calls: the session's
// text codec, the host's handling of a run request and the host log.
// Allocation failures are injected into the allocations of the viewer's
// own code, one after the other, until a call completes without one.

#include "ReliabilityHost.h"
#include "TavAllocFault.h"

#include <CPopManualInput.h>
#include <CTavCliMod.h>
#include <CTavFileDialog.h>

#include <QLineEdit>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextEdit>
#include <QtTest>

#include <atomic>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define TAV_LEAK_SCAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAV_LEAK_SCAN 1
#endif
#endif
#ifdef TAV_LEAK_SCAN
#include <sanitizer/lsan_interface.h>
#endif
#include <functional>
#include <new>
#include <stdexcept>

extern "C" CTavCliMod* CppCliModule(CTavCliApp* app, const char* name);

// Allocation failures (TavAllocFault): the n-th allocation made by code of
// this program (the viewer is linked in statically) on the arming thread
// throws.

// While it lives, what this thread allocates is left out of the leak scan.
// Used only around a construction that an injected failure aborts: the
// period dialog loses its m_ui, and forms built by uic the layouts they
// had not yet given a parent (the window's own constructor releases its
// form struct itself). Those losses are known and listed in docs/security.md; the scan
// still covers everything else, the same calls without a failure included.
class AbortedConstructionLeaks {
public:
    explicit AbortedConstructionLeaks(bool on) : m_on(on)
    {
#ifdef TAV_LEAK_SCAN
        if (m_on)
            __lsan_disable();
#endif
    }
    ~AbortedConstructionLeaks()
    {
#ifdef TAV_LEAK_SCAN
        if (m_on)
            __lsan_enable();
#endif
    }
    AbortedConstructionLeaks(const AbortedConstructionLeaks&) = delete;
    AbortedConstructionLeaks& operator=(const AbortedConstructionLeaks&) = delete;

private:
    bool m_on;
};

// ---------------------------------------------------------------------------
// Exception hooks.

namespace {

std::atomic<bool> g_codecThrows{false};

// The session's codec: Windows-1251 until armed, then it throws.
class HookCodec : public QTextCodec {
public:
    QByteArray name() const override { return "TavTestHookCodec"; }
    int mibEnum() const override { return 3999001; }

protected:
    QString convertToUnicode(const char* in, int len, ConverterState* state) const override
    {
        if (g_codecThrows)
            throw std::runtime_error("codec hook");
        return QTextCodec::codecForName("Windows-1251")->toUnicode(in, len, state);
    }
    QByteArray convertFromUnicode(const QChar* in, int len, ConverterState* state) const override
    {
        if (g_codecThrows)
            throw std::runtime_error("codec hook");
        return QTextCodec::codecForName("Windows-1251")->fromUnicode(in, len, state);
    }
};

// A viewer whose host log throws while armed.
class LogThrowingView : public CTavViewHtml {
public:
    using CTavViewHtml::CTavViewHtml;
    bool armed = false;
    int LogFile(int level, QString source, QString text) override
    {
        if (armed)
            throw std::runtime_error("log hook");
        return CTavViewHtml::LogFile(level, source, text);
    }
};

enum Hook { CodecThrows, RunThrows, LogThrows };

struct HookCase {
    const char* name;
    Hook hook;
    std::function<void(reliability::World&)> setup;
    std::function<int(reliability::World&)> call;   // the entry's result (0 for a slot)
    int fallback;
    const char* source;                              // the guard's log source; null: no line
};

QString g_localFile;
int g_saveCount = 0;

// A small document is shown well within this; a load that never ends
// fails the test after it.
constexpr int kShownMs = 15000;

// Loads the server file and waits until it is shown (the wait runs the
// document's attach on the GUI thread, inside an armed sweep too).
void showServerFile(reliability::World& w)
{
    w.view->SetParamCommand(QStringLiteral("file_server=reports/day.html"));
    w.shown(kShownMs);
}

void setLaunchFile(reliability::World& w)
{
    // Below the current directory (the test's own): only such a name is sent.
    const QString cmd = QStringLiteral("file_server=") + QFileInfo(g_localFile).fileName();
    w.view->m_params.setParams(cmd, QLatin1Char(','));
    w.view->m_paramCommand = cmd;
}

int invoke(reliability::World& w, const char* slot)
{
    return QMetaObject::invokeMethod(w.view.get(), slot) ? 0 : -100;
}

int triggerFirstLink(reliability::World& w)
{
    if (!w.view->m_linksMenu || w.view->m_linksMenu->actions().isEmpty())
        return -100;
    w.view->m_linksMenu->actions().first()->trigger();
    return 0;
}

void openObjectMenu(reliability::World& w)
{
    w.rightClickKey(QStringLiteral("M-1"));
    w.closeMenus();
}

const QList<HookCase>& hookCases()
{
    static const QList<HookCase> cases = {
        {"launch parameters, codec throws", CodecThrows, nullptr,
         [](reliability::World& w) { return w.view->SetParamCommand(QStringLiteral("file_server=reports/day.html")); },
         -1, "CTavViewHtml::SetParamCommand"},
        {"event message, codec throws", CodecThrows, showServerFile,
         [](reliability::World& w) {
             CTavCliMod* mod = w.view.get();
             MDXCliParam* msg = TavMakeEvent(621, "DIR=(reports),FNAME=day.html");
             const int r = mod->MessageData(msg);
             MDXPrmFree(msg);
             return r;
         },
         1, "CTavViewHtml::MessageData"},
        {"right-click on a key link, codec throws", CodecThrows, nullptr,
         [](reliability::World& w) {
             w.rightClickKey(QStringLiteral("M-1"));
             w.closeMenus();
             return 0;
         },
         0, "CTavViewHtml::slotCustomMenuRequested"},
        {"links entry, codec throws", CodecThrows, openObjectMenu, triggerFirstLink, 0, "CTavViewHtml::OnLinksAction"},
        {"reload, codec throws", CodecThrows, setLaunchFile,
         [](reliability::World& w) {
             return QMetaObject::invokeMethod(w.view.get(), "OnReloadServerFileClick", Q_ARG(bool, false)) ? 0 : -100;
         },
         0,
         "CTavViewHtml::OnReloadServerFileClick"},
        {"links entry, host run throws", RunThrows, openObjectMenu, triggerFirstLink, 0, "CTavViewHtml::OnLinksAction"},
        {"retrospective, host run throws", RunThrows, nullptr,
         [](reliability::World& w) { return invoke(w, "OnShowRetroAction"); }, 0, "CTavViewHtml::OnShowRetroAction"},
        {"failed load, host log throws", LogThrows, nullptr,
         [](reliability::World& w) { return w.view->SetParamCommand(QStringLiteral("file_server=reports/none.html")); },
         -1, nullptr},
    };
    return cases;
}

// Entry points swept with failed allocations.
struct SweepCase {
    const char* name;
    bool start;
    bool constructs;      // a failure may abort a constructor of the viewer's
    std::function<void(reliability::World&)> setup;
    std::function<void(reliability::World&)> call;
    const char* source;   // the guards that may report, "|" between them
};

const QList<SweepCase>& sweepCases()
{
    using W = reliability::World;
    static const QList<SweepCase> cases = {
        {"factory", false, true, nullptr,
         [](W& w) {
             CTavCliMod* mod = CppCliModule(&w.app, "view");
             delete mod;
         },
         nullptr},
        {"launch parameters, server file", true, false, nullptr, showServerFile,
         "CTavViewHtml::SetParamCommand|CTavDocumentPreparer::slot_jobEnded"},
        {"launch parameters, local file", true, false, nullptr,
         [](W& w) {
             w.view->SetParamCommand(QStringLiteral("FILE=") + g_localFile);
             w.shown(kShownMs);
         },
         "CTavViewHtml::SetParamCommand|CTavViewHtml::slot_fileDialogSelected|CTavDocumentPreparer::slot_jobEnded"},
        {"start", false, false, nullptr, [](W& w) { w.view->ModuleStart(); }, "CTavViewHtml::ModuleStart"},
        {"event for the shown file", true, false, showServerFile,
         [](W& w) {
             w.app.deliverEvent(TavMakeEvent(621, "DIR=(reports),FNAME=day.html"));
             w.shown(kShownMs);
         },
         "CTavViewHtml::MessageData|CTavDocumentPreparer::slot_jobEnded"},
        {"right-click on a key link", true, false, showServerFile,
         [](W& w) {
             w.rightClickKey(QStringLiteral("M-1"));
             w.closeMenus();
         },
         "CTavViewHtml::slotCustomMenuRequested"},
        {"right-click on plain text", true, false, showServerFile,
         [](W& w) {
             w.view->m_clickedLink = QString("");
             QMetaObject::invokeMethod(w.view.get(), "slotCustomMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
             w.closeMenus();
         },
         "CTavViewHtml::slotCustomMenuRequested"},
        // The popup is made on first use: a failure may abort its construction.
        {"passport", true, true, [](W& w) { w.view->m_clickedLink = QStringLiteral("keylink=M-1"); },
         [](W& w) { invoke(w, "OnShowPassportAction"); }, "CTavViewHtml::OnShowPassportAction"},
        {"manual input", true, false, [](W& w) { w.view->m_clickedLink = QStringLiteral("keylink=M-1"); },
         [](W& w) { invoke(w, "OnSetManuslAction"); }, "CTavViewHtml::OnSetManuslAction"},
        {"remote control", true, false, [](W& w) { w.view->m_clickedLink = QStringLiteral("keylink=M-1"); },
         [](W& w) { invoke(w, "OnRemoteControlAction"); }, "CTavViewHtml::OnRemoteControlAction"},
        {"retrospective", true, false, nullptr, [](W& w) { invoke(w, "OnShowRetroAction"); },
         "CTavViewHtml::OnShowRetroAction"},
        {"links entry", true, false, openObjectMenu, [](W& w) { triggerFirstLink(w); }, "CTavViewHtml::OnLinksAction"},
        {"reload", true, false, setLaunchFile,
         [](W& w) { QMetaObject::invokeMethod(w.view.get(), "OnReloadServerFileClick", Q_ARG(bool, false)); },
         "CTavViewHtml::OnReloadServerFileClick"},
        {"auto-update toggle", true, false, showServerFile,
         [](W& w) { QMetaObject::invokeMethod(w.view.get(), "OnSubscriptionButtonClick", Q_ARG(bool, true)); },
         "CTavViewHtml::OnSubscriptionButtonClick"},
        {"clear", true, false, showServerFile,
         [](W& w) { QMetaObject::invokeMethod(w.view.get(), "ClearHtmlOnClick", Q_ARG(bool, false)); },
         "CTavViewHtml::ClearHtmlOnClick"},
        {"find next", true, false,
         [](W& w) {
             showServerFile(w);
             w.view->m_findEdit->setText(QStringLiteral("день"));
         },
         [](W& w) { QMetaObject::invokeMethod(w.view.get(), "OnActNextClick", Q_ARG(bool, false)); },
         "CTavViewHtml::OnActNextClick"},
        {"find previous", true, false,
         [](W& w) {
             showServerFile(w);
             w.view->m_findEdit->setText(QStringLiteral("ток"));
         },
         [](W& w) { QMetaObject::invokeMethod(w.view.get(), "OnActPrevClick", Q_ARG(bool, false)); },
         "CTavViewHtml::OnActPrevClick"},
        {"period dialog", true, true, nullptr, [](W& w) { invoke(w, "showHistoryDialog"); }, "CTavViewHtml::showHistoryDialog"},
        {"stored text again", true, false, showServerFile,
         [](W& w) { QMetaObject::invokeMethod(w.view.get(), "OnNoSelectTimeButtonClick", Q_ARG(bool, false)); },
         "CTavViewHtml::OnNoSelectTimeButtonClick"},
        {"open dialog", true, false, nullptr,
         [](W& w) {
             QMetaObject::invokeMethod(w.view.get(), "LoadHtmlOnClick", Q_ARG(bool, false));
             w.view->m_openFileDialog->hide();
         },
         "CTavViewHtml::LoadHtmlOnClick"},
        {"save to a new file", true, false, showServerFile,
         [](W& w) {
             QMetaObject::invokeMethod(w.view.get(), "slot_fileDialog2_Selected",
                                       Q_ARG(QString, QFileInfo(g_localFile).absolutePath() + "/saved-" +
                                                          QString::number(++g_saveCount) + ".html"));
         },
         "CTavViewHtml::slot_fileDialog2_Selected"},
        {"link pressed", true, false, nullptr,
         [](W& w) {
             QMetaObject::invokeMethod(w.view.get(), "OnLinkClicked", Q_ARG(QString, QStringLiteral("keylink=M-1")));
         },
         nullptr},
        {"idle and reconnect", true, false, nullptr,
         [](W& w) {
             CTavCliMod* mod = w.view.get();
             mod->AppIdleEvent();
             mod->ModSesReconnect();
         },
         nullptr},
    };
    return cases;
}

constexpr int kMaxSweep = 600;

} // namespace

class TestEntryGuard : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;

    // The viewer still does its main job afterwards.
    static void checkStillWorks(reliability::World& w)
    {
        g_codecThrows = false;
        w.backend.clearFaults();
        if (!w.session.isLinked())
            w.session.reconnect();
        QCOMPARE(w.view->SetParamCommand(QStringLiteral("file_server=reports/day.html")), 1);
        QVERIFY(w.shown(kShownMs));
        QTextEdit* edit = w.view->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        QVERIFY(edit && edit->toPlainText().contains(QStringLiteral("день")));
        QCOMPARE(w.session.heldReplies(), 0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(allocfault::init());
        new HookCodec;   // codecs register themselves and live as long as the process
        QVERIFY(m_tmp.isValid());
        g_localFile = m_tmp.path() + QStringLiteral("/local.html");
        QVERIFY(QDir::setCurrent(m_tmp.path()));
        QFile f(g_localFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<p>локальный файл</p>").toUtf8());
    }

    void exceptions_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < hookCases().size(); ++i)
            QTest::newRow(hookCases().at(i).name) << i;
    }

    void exceptions()
    {
        QFETCH(int, index);
        const HookCase& c = hookCases().at(index);
        reliability::World w(true, "TavTestHookCodec");
        LogThrowingView* logView = nullptr;
        if (c.hook == LogThrows) {
            w.view.reset(logView = new LogThrowingView(&w.app));
            w.view->ModuleStart();
        }
        QMetaObject::Connection runHook;
        if (c.hook == RunThrows)
            runHook = connect(&w.app, &CTavCliApp::runRequested, this, [] { throw std::runtime_error("run hook"); });
        if (c.setup)
            c.setup(w);
        w.app.clearLog();

        g_codecThrows = c.hook == CodecThrows;
        if (logView)
            logView->armed = true;
        const int result = c.call(w);
        g_codecThrows = false;
        if (logView)
            logView->armed = false;
        disconnect(runHook);
        // The loading cases wait for their document inside the call, so
        // that its attach is swept too; the toolkit's own event handling
        // is not the module's to guard, and runs unarmed.
        QVERIFY(w.shown(kShownMs));

        QCOMPARE(result, c.fallback);
        const QList<TavLogLine> log = w.app.logLines();
        if (c.source) {
            QCOMPARE(log.size(), 1);
            QCOMPARE(log.first().level, 2);
            QCOMPARE(log.first().source, QString::fromLatin1(c.source));
            QVERIFY2(log.first().text.startsWith(QStringLiteral("Исключение: ")), qPrintable(log.first().text));
            QVERIFY2(log.first().text.contains(c.hook == CodecThrows ? "codec hook" : "run hook"),
                     qPrintable(log.first().text));
        } else {
            QVERIFY(log.isEmpty());
        }
        QCOMPARE(w.session.heldReplies(), 0);
        checkStillWorks(w);
    }

    void allocationFailures_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < sweepCases().size(); ++i)
            QTest::newRow(sweepCases().at(i).name) << i;
    }

    void allocationFailures()
    {
        QFETCH(int, index);
        const SweepCase& c = sweepCases().at(index);
        int n = 1;
        for (; n <= kMaxSweep; ++n) {
            reliability::World w(c.start);
            if (c.setup)
                c.setup(w);
            // Swept from a settled window: the launch's document shown.
            QVERIFY(w.shown(kShownMs));
            w.closeMenus();
            w.app.clearLog();

            bool fired = false;
            {
                AbortedConstructionLeaks pause(c.constructs);
                allocfault::arm(n);
                c.call(w);
                fired = allocfault::disarm();
            }
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            int guardLines = 0;
            for (const TavLogLine& line : w.app.logLines()) {
                if (!line.text.startsWith(QStringLiteral("Исключение")))
                    continue;
                ++guardLines;
                const QStringList sources = QString::fromLatin1(c.source ? c.source : "").split(QLatin1Char('|'));
                QVERIFY2(sources.contains(line.source),
                         qPrintable(QStringLiteral("allocation %1: %2: %3").arg(n).arg(line.source, line.text)));
                QCOMPARE(line.text, QStringLiteral("Исключение: out of memory"));
            }
            QVERIFY2(guardLines <= 1, qPrintable(QStringLiteral("allocation %1").arg(n)));
            if (!fired)
                QCOMPARE(guardLines, 0);
            QVERIFY2(w.session.heldReplies() == 0, qPrintable(QStringLiteral("allocation %1").arg(n)));
            checkStillWorks(w);
            if (QTest::currentTestFailed()) {
                qWarning("failed at allocation %d", n);
                return;
            }
            if (!fired)
                break;
        }
        QVERIFY2(n <= kMaxSweep, "the call makes more allocations than the sweep covers");
        qInfo("%s: %d allocations of the viewer's own code, each failed once", c.name, n - 1);
    }
};

QTEST_MAIN(TestEntryGuard)
#include "tst_entry_guard.moc"
