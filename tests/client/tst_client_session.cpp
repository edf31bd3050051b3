// The session against the scripted server: what goes out, what comes back,
// and every way the exchange can fail.

#include <CTavCliSes.h>
#include <ScriptedBackend.h>
#include <TavTestTable.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTextCodec>

#include <atomic>
#include <memory>
#include <thread>

using Fault = ScriptedBackend::Fault;

namespace {

// Reply of the calling thread's oldest request: its data text, or a marker
// when the wait failed; the block is released either way.
QByteArray waitData(CTavCliSes& ses, int timeoutMs = -1)
{
    MDXCliParam* reply = nullptr;
    // The two markers keep a failed wait apart from a successful one that brought no block.
    if (!ses.WaitResult(&reply, timeoutMs))
        return QByteArrayLiteral("<failed>");
    if (!reply)
        return QByteArrayLiteral("<no block>");
    // The data has to be taken out before PrmFree, because the block is gone afterwards.
    const QByteArray data = TavTestData::replyData(reply);
    ses.PrmFree(reply);
    return data;
}

// True means only that the request was accepted for sending; the answer is fetched separately.
// With no body given, constData() is still non-null and the size is 0, which PacketExec accepts,
// unlike a null pointer with a size.
bool send(CTavCliSes& ses, const char* name, const QByteArray& body = QByteArray())
{
    return ses.PacketExec(name, body.constData(), body.size());
}

} // namespace

// QtTest calls init() and cleanup() around every test row, so scripted replies, faults and
// counters do not carry over from one to the next.
class TestClientSession : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_backend.reset(new ScriptedBackend);
        // The session works on a plain pointer to the backend, so the backend is created first
        // and, in cleanup(), destroyed last.
        m_ses.reset(new CTavCliSes(m_backend.get()));
    }
    void cleanup()
    {
        m_ses.reset();
        m_backend.reset();
    }

    void fileRequestGoesOutAndComesBack()
    {
        // Directory and file name travel in the session's codec, while the content is plain bytes
        // that the session must not convert.
        const QByteArray dir = m_ses->codec()->fromUnicode(QStringLiteral("отчёты/день"));
        const QByteArray name = m_ses->codec()->fromUnicode(QStringLiteral("сводка.html"));
        const QByteArray content = QStringLiteral("<p>Привет</p>").toUtf8();
        m_backend->setFile(dir, name, content);

        // FileGet only sends. The request can be inspected at once, and the answer is collected
        // later by WaitResult.
        QVERIFY(m_ses->FileGet(dir.constData(), name.constData(), nullptr, false));
        const QList<ScriptedBackend::Request> sent = m_backend->requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].kind, TavRequest::File);
        QCOMPARE(sent[0].dir, dir);
        QCOMPARE(sent[0].name, name);
        QVERIFY(sent[0].body.isEmpty());

        MDXCliParam* reply = nullptr;
        QVERIFY(m_ses->WaitResult(&reply, -1));
        QVERIFY(reply);
        QCOMPARE(TavTestData::replyStatus(reply), 0);
        QList<QByteArray> fields;
        QList<QVariantList> rows;
        QVERIFY(TavTestTable::unpack(TavTestData::replyData(reply), &fields, &rows));
        // A file answer is a packed table of one row, with the size in column 2 and the content in
        // column 3.
        QCOMPARE(fields, (QList<QByteArray>{"dir", "name", "size", "data"}));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][3].toByteArray(), content);
        // The size counts bytes, not characters: seven ASCII characters plus six Cyrillic letters
        // of two bytes each make 19, where the text has 13 characters.
        QCOMPARE(rows[0][2].toInt(), content.size());
        // The block counts as held from the moment WaitResult hands it out until PrmFree takes it
        // back.
        QCOMPARE(m_ses->heldReplies(), 1);
        m_ses->PrmFree(reply);
        QCOMPARE(m_ses->heldReplies(), 0);
    }

    void packetBodyBytesAreRecordedExactly()
    {
        // The explicit length is needed because the third byte is zero; without it the array would
        // end after two bytes.
        const QByteArray body("\x01\xff\x00K7", 5);
        m_backend->setReply("Echo", 0, "ok");
        QVERIFY(send(*m_ses, "Echo", body));
        // value(0) returns a default request if none was recorded, so the comparison fails instead
        // of reading past an empty list.
        QCOMPARE(m_backend->requests("Echo").value(0).body, body);
        QCOMPARE(m_backend->requests("Echo").value(0).kind, TavRequest::Packet);
        QCOMPARE(waitData(*m_ses), QByteArray("ok"));
    }

    void unscriptedRequestAnswersStatusOne()
    {
        QVERIFY(send(*m_ses, "Unknown"));
        MDXCliParam* reply = nullptr;
        // An unknown name is still answered: the wait succeeds, and the refusal shows only in the
        // status.
        QVERIFY(m_ses->WaitResult(&reply, -1));
        QCOMPARE(TavTestData::replyStatus(reply), 1);
        m_ses->PrmFree(reply);
    }

    void refusedSendGoesNowhere()
    {
        // Faults are keyed by name and apply to packets and files alike, so this one setting
        // refuses both calls below. Refused sends have their own counter and are not recorded as
        // requests.
        m_backend->setFault("RecByKeyLink", Fault::Refuse);
        QVERIFY(!send(*m_ses, "RecByKeyLink", "K1"));
        QVERIFY(!m_ses->FileGet("", "RecByKeyLink", nullptr, false));
        QCOMPARE(m_backend->requestCount(), 0);
        QCOMPARE(m_backend->refusedCount(), 2);
        // A non-null start value, never dereferenced, shows that WaitResult itself sets the
        // pointer to null when it fails.
        MDXCliParam* reply = reinterpret_cast<MDXCliParam*>(0x1);
        QVERIFY(!m_ses->WaitResult(&reply, -1));   // nothing outstanding: no wait at all
        QVERIFY(!reply);
    }

    void badArgumentsAreNotSent()
    {
        QVERIFY(!m_ses->PacketExec(nullptr, "x", 1));
        QVERIFY(!m_ses->PacketExec("X", nullptr, 3));
        QVERIFY(!m_ses->PacketExec("X", "x", -1));
        QVERIFY(!m_ses->FileGet("d", nullptr, nullptr, false));
        QCOMPARE(m_backend->requestCount(), 0);
    }

    void droppedLinkReleasesTheWaiter_data()
    {
        QTest::addColumn<bool>("fromOtherThread");
        QTest::newRow("server drops the link") << false;
        QTest::newRow("another thread drops the link") << true;
    }
    void droppedLinkReleasesTheWaiter()
    {
        QFETCH(bool, fromOtherThread);
        std::thread dropper;
        if (fromOtherThread) {
            // With no answer scripted, only dropLink() can end the wait.
            m_backend->setFault("MeasParams", Fault::NoAnswer);
            dropper = std::thread([this] {
                // The thread starts before the request is sent, so it first polls until the
                // backend has taken the request. The 50 ms after that give the main thread time to
                // enter WaitResult, so that the drop hits a thread already waiting.
                while (m_backend->handledCount() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                m_ses->dropLink();
            });
        } else {
            m_backend->setFault("MeasParams", Fault::DropLink, 100);
        }
        QVERIFY(send(*m_ses, "MeasParams", "locId=42"));
        QElapsedTimer clock;
        clock.start();
        MDXCliParam* reply = nullptr;
        // No time limit is given, so a false result here comes from the dropped link and not from
        // a timeout.
        QVERIFY(!m_ses->WaitResult(&reply, -1));
        QVERIFY(!reply);
        QVERIFY2(clock.elapsed() < 5000, "the waiter was not released promptly");
        // Only the second row starts this thread. It must be finished with dropLink() before the
        // link state is checked and restored.
        if (dropper.joinable())
            dropper.join();

        // Down until reconnected: sends fail, then work again.
        QVERIFY(!m_ses->isLinked());
        // The failed send must leave nothing outstanding: after the reconnect the next wait has to
        // return "back".
        QVERIFY(!send(*m_ses, "Echo"));
        m_ses->reconnect();
        QVERIFY(m_ses->isLinked());
        m_backend->setReply("Echo", 0, "back");
        QVERIFY(send(*m_ses, "Echo"));
        QCOMPARE(waitData(*m_ses), QByteArray("back"));
    }

    void droppedLinkFailsEveryWaiter()
    {
        // Two threads wait on requests that never answer; one drop frees both.
        m_backend->setFault("Never", Fault::NoAnswer);
        // Atomic because both waiting threads add to it.
        std::atomic<int> released{0};
        std::thread other([&] {
            if (send(*m_ses, "Never") && waitData(*m_ses) == "<failed>")
                ++released;
        });
        QVERIFY(send(*m_ses, "Never"));
        // Both requests must be with the backend before the drop. A send that came after it would
        // fail, that thread would not count itself, and released would stay at 1.
        QTRY_COMPARE(m_backend->handledCount(), 2);
        std::thread dropper([&] { m_ses->dropLink(); });
        if (waitData(*m_ses) == "<failed>")
            ++released;
        other.join();
        dropper.join();
        QCOMPARE(released.load(), 2);
    }

    void positiveLimitTimesOutAndGivesTheRequestUp()
    {
        m_backend->setReply("Slow", 0, "slow");
        // The reply takes 300 ms and the wait below gives up after 50, so the answer arrives when
        // its request has already been abandoned.
        m_backend->setFault("Slow", Fault::Delay, 300);
        m_backend->setReply("Fast", 0, "fast");
        QVERIFY(send(*m_ses, "Slow"));
        QCOMPARE(waitData(*m_ses, 50), QByteArray("<failed>"));
        QCOMPARE(waitData(*m_ses, 0), QByteArray("<failed>"));   // nothing outstanding any more
        // The late reply of the abandoned request never reaches a later wait.
        QVERIFY(send(*m_ses, "Fast"));
        QCOMPARE(waitData(*m_ses), QByteArray("fast"));
        // The late block must not stay behind as held either.
        QCOMPARE(m_ses->heldReplies(), 0);
    }

    void delayedReplyArrives()
    {
        m_backend->setReply("Late", 0, "late");
        m_backend->setFault("Late", Fault::Delay, 80);
        QVERIFY(send(*m_ses, "Late"));
        // The limit is an upper bound: a reply due after 80 ms ends the wait long before 5000.
        QCOMPARE(waitData(*m_ses, 5000), QByteArray("late"));
    }

    void replyWithoutBlock()
    {
        // The request is answered, but with a null block. For WaitResult that is a success, which
        // tells it apart from a dropped link.
        m_backend->setFault("Empty", Fault::NullBlock);
        QVERIFY(send(*m_ses, "Empty"));
        QCOMPARE(waitData(*m_ses), QByteArray("<no block>"));
    }

    void rawBlockIsHandedOverAsIs()
    {
        // The function builds the whole block itself, with no status or data fields. Ownership
        // passes out with the return value and ends at PrmFree below.
        m_backend->setRawReply("Raw", [] {
            MDXCliParam* p = MDXPrmCreate(7);
            MDXPrmFldAdd(p, "only", MDX_T_TEXT);
            MDRSetText(MDRFldByNum(p, 0), p, "x", 1);
            return p;
        });
        QVERIFY(send(*m_ses, "Raw"));
        MDXCliParam* reply = nullptr;
        QVERIFY(m_ses->WaitResult(&reply, -1));
        QVERIFY(reply);
        // Layout 7 and the single field show that the session neither rebuilds nor checks a block
        // of unusual shape.
        QCOMPARE(reply->layout, 7);
        QCOMPARE(MDRFldCount(reply), 1);
        m_ses->PrmFree(reply);
    }

    void repliesOfOneThreadComeInOrder()
    {
        m_backend->setReply("A", 0, "a");
        m_backend->setReply("B", 0, "b");
        // Only the first request is delayed. Both are sent before any wait, so the waits must
        // return the replies in the order of sending.
        m_backend->setFault("A", Fault::Delay, 50);
        QVERIFY(send(*m_ses, "A"));
        QVERIFY(send(*m_ses, "B"));
        QCOMPARE(waitData(*m_ses), QByteArray("a"));
        QCOMPARE(waitData(*m_ses), QByteArray("b"));
    }

    void eachThreadGetsItsOwnReply()
    {
        // The main thread's request is answered first (FIFO) but late; the
        // other thread must still get its own reply, not the main one's.
        m_backend->setReply("Main", 0, "main");
        m_backend->setReply("Tool", 0, "tool");
        m_backend->setFault("Main", Fault::Delay, 150);
        // Sent before the tool thread starts, so that this request is the older of the two in the
        // session.
        QVERIFY(send(*m_ses, "Main"));
        QByteArray toolGot;
        std::thread tool([&] {
            if (send(*m_ses, "Tool"))
                toolGot = waitData(*m_ses);
        });
        // The join makes it safe to read toolGot without a lock. It also means that the tool
        // thread was served while the main thread had not yet begun to wait.
        tool.join();
        QCOMPARE(toolGot, QByteArray("tool"));
        QCOMPARE(waitData(*m_ses), QByteArray("main"));
    }

    void waitWithoutReplyPointerReleasesTheBlock()
    {
        m_backend->setReply("X", 0, "x");
        QVERIFY(send(*m_ses, "X"));
        // Without a pointer the caller has no means of freeing the block, so the session has to do
        // it.
        QVERIFY(m_ses->WaitResult(nullptr, -1));
        QCOMPARE(m_ses->heldReplies(), 0);
    }

    void filePutWaitsForItsOwnReply()
    {
        // An earlier request of the same thread stays outstanding for
        // WaitResult; the upload takes only its own answer.
        m_backend->setReply("Before", 0, "before");
        m_backend->setFault("Before", Fault::Delay, 50);
        QVERIFY(send(*m_ses, "Before"));
        // Not const, because FilePut takes a pointer to writable bytes.
        QByteArray bytes = QStringLiteral("<html>новое</html>").toUtf8();
        // Unlike FileGet and PacketExec, FilePut sends and waits in one call. The delayed "before"
        // reply is still due at this point, so taking simply the thread's oldest reply would give
        // the wrong one.
        QVERIFY(m_ses->FilePut("", "day.html", reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), 0.0,
                               nullptr, false));
        const auto puts = m_backend->requests("day.html");
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].kind, TavRequest::Put);
        QCOMPARE(puts[0].dir, QByteArray());
        QCOMPARE(puts[0].body, bytes);
        QCOMPARE(m_backend->fileContent("", "day.html"), bytes);
        // The earlier reply must still be there for the ordinary wait.
        QCOMPARE(waitData(*m_ses), QByteArray("before"));
        QCOMPARE(m_ses->heldReplies(), 0);
    }

    void filePutResult_data()
    {
        // The fault is stored as an int because QtTest columns need a type known to the meta-type
        // system; the test body casts it back.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored") << int(Fault::NoFault) << 0 << true;
        // Here the exchange itself works and the reply carries status 3, yet FilePut must still
        // return false.
        QTest::newRow("cannot write") << int(Fault::NoFault) << 3 << false;
        QTest::newRow("refused send") << int(Fault::Refuse) << 0 << false;
        QTest::newRow("link drops") << int(Fault::DropLink) << 0 << false;
        QTest::newRow("no block") << int(Fault::NullBlock) << 0 << false;
    }
    void filePutResult()
    {
        QFETCH(int, fault);
        QFETCH(int, putStatus);
        QFETCH(bool, stored);
        m_backend->setFault("f.html", Fault(fault), 20);
        m_backend->setPutStatus(putStatus);
        unsigned char data[] = {'a', 'b'};
        MDXCliParam* reply = reinterpret_cast<MDXCliParam*>(0x1);
        QCOMPARE(m_ses->FilePut("d", "f.html", data, 2, 0.0, &reply, false), stored);
        // Two outcomes are allowed: a block with the scripted status, which the caller frees, or
        // null. A pointer left at 0x1 falls into the other branch and fails there.
        if (reply && reply != reinterpret_cast<MDXCliParam*>(0x1)) {
            QCOMPARE(TavTestData::replyStatus(reply), putStatus);
            m_ses->PrmFree(reply);
        } else {
            QVERIFY(!reply);
        }
        QCOMPARE(m_ses->heldReplies(), 0);
    }

    void eventsReachTheHandler()
    {
        std::atomic<int> got{0};
        std::atomic<int> number{0};
        // The handler runs inside raiseEvent, on the raising thread, so the counters are atomic
        // and can be checked right after the join without an event loop. It takes over the message
        // and has to free it.
        m_ses->setEventHandler([&](MDXCliParam* msg) {
            int32_t ev = 0;
            MDRGetAsInt32(MDRFldByNum(msg, 1), msg, &ev);
            number = ev;
            ++got;
            MDXPrmFree(msg);
        });
        std::thread raiser([this] { m_backend->raiseEvent(621, "DIR=(null),FNAME=a.html"); });
        raiser.join();
        QCOMPARE(got.load(), 1);
        QCOMPARE(number.load(), 621);

        // Without a handler the message is freed by the session.
        m_ses->setEventHandler(nullptr);
        QVERIFY(m_backend->raiseEvent(622, "x"));
        QCOMPARE(got.load(), 1);
    }

    void destructionNeverHangs()
    {
        m_backend->setFault("Never", Fault::NoAnswer);
        m_backend->setReply("Late", 0, "late");
        m_backend->setFault("Late", Fault::Delay, 60000);
        QVERIFY(send(*m_ses, "Late"));
        QVERIFY(send(*m_ses, "Never"));
        // A request counts as handled when it is taken up, not when it is answered. A count of 1
        // therefore means that "Late" is sitting in its delay with "Never" queued behind it, so
        // the destructor meets both kinds.
        QTRY_COMPARE(m_backend->handledCount(), 1);
        QElapsedTimer clock;
        clock.start();
        m_ses.reset();
        // The bound lies far below the 60000 ms delay, so a destructor that waited for the reply
        // could not pass.
        QVERIFY2(clock.elapsed() < 5000, "the session's destructor waited for a reply");
        // The backend's sink no longer reaches the session.
        QVERIFY(!m_backend->raiseEvent(621, "x"));
    }

    void codecIsASetting_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("expected");
        // The null name selects the constructor call without a codec argument.
        QTest::newRow("default") << QByteArray() << QByteArray("windows-1251");
        QTest::newRow("utf-8") << QByteArray("UTF-8") << QByteArray("UTF-8");
        // An unknown name must not leave the session without a codec, since file names are
        // converted through it.
        QTest::newRow("unknown falls back") << QByteArray("no-such-codec") << QByteArray("windows-1251");
    }
    void codecIsASetting()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, expected);
        // A separate local session, because the codec is chosen at construction. It is destroyed
        // at the end of the test, before cleanup() releases the backend.
        std::unique_ptr<CTavCliSes> ses(name.isNull() ? new CTavCliSes(m_backend.get())
                                                      : new CTavCliSes(m_backend.get(), name.constData()));
        QVERIFY(ses->codec());
        QCOMPARE(ses->codec()->name(), expected);
    }

private:
    // Members are destroyed in reverse order of declaration, so the backend has to stay above the
    // session that uses it.
    std::unique_ptr<ScriptedBackend> m_backend;
    std::unique_ptr<CTavCliSes> m_ses;
};

QTEST_GUILESS_MAIN(TestClientSession)
#include "tst_client_session.moc"
