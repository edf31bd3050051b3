// The application, the subscription object and the module base: event
// delivery on the GUI thread, the log, run requests and titles.

#include <CTavCliAbo.h>
#include <CTavCliApp.h>
#include <CTavCliMod.h>
#include <CTavCliSes.h>
#include <ScriptedBackend.h>
#include <TavTestHost.h>

#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>
#include <thread>

namespace {

// A module that records the events it receives and where it ran.
class RecordingModule : public CTavCliMod {
public:
    explicit RecordingModule(CTavCliApp* app) : CTavCliMod(app) {}

    // Takes the event number from field 1 of the message. ev starts at 0, so a recorded 0 stands
    // for a message that gave no number.
    int MessageData(MDXCliParam* msg) override
    {
        int32_t ev = 0;
        MDRGetAsInt32(MDRFldByNum(msg, 1), msg, &ev);
        events.append(ev);
        // Sticky: one delivery on another thread turns the flag false for good, whatever thread
        // later ones use.
        onGuiThread = onGuiThread && QThread::currentThread() == qApp->thread();
        // Runs after the event is recorded, so a hook that destroys another module still leaves
        // this module's own entry to check.
        if (onMessage)
            onMessage();
        return 1;
    }

    QList<int> events;
    // Starts true, so it means something only once events is known to be non-empty; the tests
    // compare the events first.
    bool onGuiThread = true;
    std::function<void()> onMessage;
};

void subscribe(CTavCliMod* mod, std::initializer_list<int> events)
{
    // SubEvent takes a pointer and a count, so the list is put into contiguous storage first. A
    // failing QCOMPARE in this helper leaves the helper only; the calling test goes on.
    const QVector<int> list(events);
    QCOMPARE(mod->m_abo->SubEvent(list.constData(), list.size()), 1);
}

} // namespace

// Most tests take a ready-wired TavTestHost. Where the order of destruction or a missing part is
// the subject, the test builds backend, session and application itself.
class TestClientApp : public QObject {
    Q_OBJECT

private slots:
    void eventsReachSubscribedModulesOnTheGuiThread()
    {
        TavTestHost host;
        RecordingModule a(host.app.get()), b(host.app.get()), quiet(host.app.get());
        // The subscriptions overlap on purpose: 621 must reach a alone, 622 both a and b, and 700
        // nobody, while quiet subscribes to nothing.
        subscribe(&a, {621, 622});
        subscribe(&b, {622});

        // Raised from a foreign thread, as a server does.
        std::thread raiser([&] {
            host.backend.raiseEvent(621, "DIR=(null),FNAME=a.html");
            host.backend.raiseEvent(622, "DIR=(null),FNAME=b.html");
            host.backend.raiseEvent(700, "x");
        });
        // After the join all three events have been raised, yet this thread has not returned to
        // its event loop. The lists must therefore still be empty; QTRY_COMPARE then runs the loop
        // and lets the deliveries through.
        raiser.join();
        QVERIFY(a.events.isEmpty());   // nothing inside the raising call
        QTRY_COMPARE(a.events, (QList<int>{621, 622}));
        QTRY_COMPARE(b.events, (QList<int>{622}));
        // One more turn of the loop, so that a stray delivery still queued would show up before
        // quiet is checked.
        QCoreApplication::processEvents();
        QVERIFY(quiet.events.isEmpty());
        QVERIFY(a.onGuiThread);
        QVERIFY(b.onGuiThread);
    }

    void destroyedModuleIsNotCalled()
    {
        TavTestHost host;
        auto* gone = new RecordingModule(host.app.get());
        RecordingModule stays(host.app.get());
        subscribe(gone, {621});
        // The second subscriber is the witness: once it has its event, delivery has run with the
        // deleted module out of the way.
        subscribe(&stays, {621});
        host.backend.raiseEvent(621, "x");
        delete gone;   // between posting and delivery
        QTRY_COMPARE(stays.events.size(), 1);
    }

    void moduleDestroyedDuringDeliveryIsSkipped()
    {
        TavTestHost host;
        RecordingModule first(host.app.get());
        auto* second = new RecordingModule(host.app.get());
        // Turns null when the module is destroyed, which lets the test confirm the deletion
        // without touching the dead object.
        QPointer<RecordingModule> watch(second);
        subscribe(&first, {621});
        subscribe(second, {621});
        // For the skip to be put to use, first has to be called before second, so it is created
        // and subscribed first. Its hook then removes a module that the running delivery has yet
        // to reach.
        first.onMessage = [&] { delete second; };
        // Called directly instead of through raiseEvent, so delivery is over when the call returns
        // and no event loop is needed.
        host.app->deliverEvent(TavMakeEvent(621, "x"));
        QCOMPARE(first.events.size(), 1);
        QVERIFY(watch.isNull());
    }

    void messagesWithoutEventNumberReachNobody()
    {
        TavTestHost host;
        RecordingModule mod(host.app.get());
        // 0 is subscribed too: if an unreadable number were taken as 0, the module would get the
        // message and the test would fail.
        subscribe(&mod, {0, 621});
        // The block has a single field, number 0, so field 1, where the event number is looked
        // for, does not exist.
        MDXCliParam* odd = MDXPrmCreate(10);
        MDXPrmFldAdd(odd, "only", MDX_T_TEXT);
        host.app->deliverEvent(odd);
        host.app->deliverEvent(nullptr);
        QVERIFY(mod.events.isEmpty());
    }

    void pendingMessagesGoWithTheApplication()
    {
        // Posted but never delivered: the application frees them (checked
        // by the leak detector of the sanitizer build).
        ScriptedBackend backend;
        CTavCliSes ses(&backend);
        {
            CTavCliApp app(&ses);
            // True means that the message was accepted. No event loop runs before the closing
            // brace, so both messages are still pending when the application is destroyed.
            QVERIFY(backend.raiseEvent(621, "x"));
            QVERIFY(backend.raiseEvent(621, "y"));
        }
        QVERIFY(backend.raiseEvent(621, "z"));   // no handler now: the session frees it
        // A delivery left in the queue would run here, against an application that no longer
        // exists.
        QCoreApplication::processEvents();
    }

    void logIsBoundedAndAnnounced()
    {
        CTavCliApp app(nullptr);
        QSignalSpy spy(&app, &CTavCliApp::logged);
        // Numbered texts show which lines survive. The five surplus lines push out 0 to 4, so the
        // oldest kept is 5 and the newest is logLimit + 4.
        for (int i = 0; i < CTavCliApp::logLimit + 5; ++i)
            app.log(1, QStringLiteral("src"), QString::number(i));
        const QList<TavLogLine> lines = app.logLines();
        QCOMPARE(lines.size(), int(CTavCliApp::logLimit));
        QCOMPARE(lines.first().text, QStringLiteral("5"));
        QCOMPARE(lines.last().text, QString::number(CTavCliApp::logLimit + 4));
        // The signal comes once per log() call, so lines that have since been dropped from the
        // list are counted as well.
        QCOMPARE(spy.count(), CTavCliApp::logLimit + 5);
        QCOMPARE(spy.last(), (QVariantList{1, QStringLiteral("src"), QString::number(CTavCliApp::logLimit + 4)}));
        app.clearLog();
        QVERIFY(app.logLines().isEmpty());
    }

    void logFileWritesTheHostLog()
    {
        TavTestHost host;
        QCOMPARE(host.module->LogFile(2, QStringLiteral("CTavViewHtml::LoadServerFile"),
                                      QStringLiteral("Файл a.html не найден")),
                 1);
        const QList<TavLogLine> lines = host.app->logLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].level, 2);
        QCOMPARE(lines[0].source, QStringLiteral("CTavViewHtml::LoadServerFile"));
        QCOMPARE(lines[0].text, QStringLiteral("Файл a.html не найден"));
    }

    void moduleWithoutApplication()
    {
        // Without an application the module still owns a subscription object, but that object has
        // no session.
        CTavCliMod mod(nullptr);
        QVERIFY(mod.m_abo);
        QVERIFY(!mod.m_abo->Ses());
        QCOMPARE(mod.LogFile(1, "s", "t"), -1);
        // The request is well formed, so the -1 can come only from the missing application.
        TavRunRequest req{0, "RUN_FILE", "x"};
        QCOMPARE(mod.doCall(TAV_CALL_RUN, &req), -1);
        const int ev = 621;
        QCOMPARE(mod.m_abo->SubEvent(&ev, 1), 1);
        QVERIFY(mod.m_abo->isSubscribed(621));
    }

    void applicationMayGoBeforeItsModules()
    {
        ScriptedBackend backend;
        CTavCliSes ses(&backend);
        // Held by pointer so that it can be destroyed ahead of the module, against the usual
        // reverse order of locals.
        auto app = std::make_unique<CTavCliApp>(&ses);
        RecordingModule mod(app.get());
        subscribe(&mod, {621});
        app.reset();
        QVERIFY(!mod.app());
        QCOMPARE(mod.LogFile(1, "s", "t"), -1);
    }   // the module's destructor must not reach the dead application

    void subEventRejectsNothingToAdd()
    {
        TavTestHost host;
        const int ev = 621;
        // Each call has one bad argument: a null list with a count of 1, then a valid list with a
        // count of 0. Neither may leave anything in the subscribed set.
        QCOMPARE(host.module->m_abo->SubEvent(nullptr, 1), -1);
        QCOMPARE(host.module->m_abo->SubEvent(&ev, 0), -1);
        QVERIFY(host.module->m_abo->events().isEmpty());
        QCOMPARE(host.module->m_abo->Ses(), host.session.get());
        QCOMPARE(host.module->m_abo->module(), host.module.get());
    }

    void doCallHandsRunRequestsToTheApplication_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("withBlock");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<QByteArray>("text");
        // Return value of doCall. It also sets the expected number of signals: one for 1, none for
        // -1.
        QTest::addColumn<int>("result");
        QTest::newRow("run file") << 64 << true << QByteArray("RUN_FILE") << QByteArray("forms/f1.frm;object=K7") << 1;
        QTest::newRow("run module") << 64 << true << QByteArray("RUN_MOD") << QByteArray("view;file=x") << 1;
        QTest::newRow("null block") << 64 << false << QByteArray() << QByteArray() << -1;
        // A default-constructed QByteArray is null, unlike QByteArray(""), and the test body turns
        // that into a null pointer.
        QTest::newRow("null kind") << 64 << true << QByteArray() << QByteArray("x") << -1;
        QTest::newRow("null text") << 64 << true << QByteArray("RUN_FILE") << QByteArray() << -1;
        QTest::newRow("other code") << 65 << true << QByteArray("RUN_FILE") << QByteArray("x") << -1;
    }
    void doCallHandsRunRequestsToTheApplication()
    {
        QFETCH(int, code);
        QFETCH(bool, withBlock);
        QFETCH(QByteArray, kind);
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        TavTestHost host;
        QSignalSpy spy(host.app.get(), &CTavCliApp::runRequested);
        // constData() of a null QByteArray still returns a valid pointer to an empty string, so
        // null has to be passed explicitly. The request borrows its text from kind and text, which
        // outlive the call.
        TavRunRequest req{1, kind.isNull() ? nullptr : kind.constData(), text.isNull() ? nullptr : text.constData()};
        QCOMPARE(host.module->doCall(code, withBlock ? &req : nullptr), result);
        QCOMPARE(spy.count(), result == 1 ? 1 : 0);
        if (result == 1)
            QCOMPARE(spy.first(), (QVariantList{1, kind, text}));
    }

    void titleShowsBothParts_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subTitle");
        QTest::addColumn<QString>("shown");
        QTest::newRow("both") << "Модуль просмотра документа Html" << "Просмотр документа Html"
                              << "Модуль просмотра документа Html - Просмотр документа Html";
        QTest::newRow("title only") << "day" << "" << "day";
        // The " - " appears only when both parts are non-empty; a single part stands alone.
        QTest::newRow("subtitle only") << "" << "Просмотр документа Html" << "Просмотр документа Html";
        QTest::newRow("neither") << "" << "" << "";
    }
    void titleShowsBothParts()
    {
        QFETCH(QString, title);
        QFETCH(QString, subTitle);
        QFETCH(QString, shown);
        CTavCliMod mod(nullptr);
        // With a title already set, the "neither" row proves that two empty parts clear it instead
        // of leaving "before" in place.
        mod.setWindowTitle("before");
        mod.SetModTitle(title, subTitle);
        QCOMPARE(mod.windowTitle(), shown);
    }
};

QTEST_MAIN(TestClientApp)
#include "tst_client_app.moc"
