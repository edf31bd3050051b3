// What the viewer holds after many update events and right-clicks: one
// text document (each reload shows a new one, every one it replaced
// released), one links submenu, no leftover standard menus, no reply
// block, and as many objects as after the first round. (The long run with
// its memory figures is bench/reliability/bench_soak.)

#include "CTavUpdateGate.h"
#include "ReliabilityHost.h"

#include <QContextMenuEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace reliability;

class TestSoakStructure : public QObject {
    Q_OBJECT

    static int objectCount(QObject* root) { return root->findChildren<QObject*>().size(); }

    // A right-click as the operator makes it: the press reaches the view,
    // then the context-menu request; the menu is closed again.
    static void rightClickAt(World& w, QTextEdit* edit, const QPoint& pos)
    {
        QTest::mousePress(edit->viewport(), Qt::RightButton, Qt::NoModifier, pos);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, pos, edit->viewport()->mapToGlobal(pos));
        QCoreApplication::sendEvent(edit->viewport(), &menuEvent);
        QTest::mouseRelease(edit->viewport(), Qt::RightButton, Qt::NoModifier, pos);
        w.closeMenus();
    }

private slots:
    // Each round's events collapse within their turn; the pacing between
    // rounds (a wall-clock interval) is tst_autoupdate's.
    void initTestCase() { CTavUpdateGate::setMinIntervalMs(0); }

    void manyEventsAndClicks()
    {
        World w;
        CTavViewHtml* v = w.view.get();
        QCOMPARE(v->SetParamCommand(QStringLiteral("file_server=reports/day.html")), 1);
        QVERIFY(w.shown());
        QVERIFY(v->m_actAutoUpdate->isChecked());
        auto* edit = v->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        QVERIFY(edit);
        v->show();
        QVERIFY(QTest::qWaitForWindowExposed(v));

        // Where the anchor and the plain text are.
        QTextCursor c(v->m_document);
        c.movePosition(QTextCursor::End);
        c.setPosition(v->m_document->toPlainText().indexOf(QStringLiteral("ток")) + 1);
        const QPoint onLink = edit->cursorRect(c).center();
        const QPoint onText(2, 4);
        QVERIFY(!edit->anchorAt(onLink).isEmpty());
        QVERIFY(edit->anchorAt(onText).isEmpty());

        const int menusBefore = v->findChildren<QMenu*>().size();
        // Replaced documents are deleted on threads of their own: counted
        // there, as they go (the count outlives the window).
        const auto released = std::make_shared<std::atomic<int>>(0);
        int replaced = 0;
        QTextDocument* shownDoc = v->m_document;
        QVERIFY(shownDoc);
        connect(shownDoc, &QObject::destroyed, [released] { ++*released; });
        int baseline = -1;
        const int rounds = 120;
        for (int round = 0; round < rounds; ++round) {
            // Each round's event comes in a turn of the event loop of its
            // own, as the host delivers them (events of one turn collapse).
            QCoreApplication::sendPostedEvents();
            w.backend.clearRequests();
            w.app.deliverEvent(TavMakeEvent(621, "DIR=(reports),FNAME=day.html"));
            for (int i = 0; i < 10; ++i)
                w.app.deliverEvent(TavMakeEvent(621, "DIR=(reports),FNAME=other" + QByteArray::number(i) + ".html"));
            w.app.deliverEvent(TavMakeEvent(622, "DIR=(reports),FNAME=day.html"));
            QCOMPARE(w.backend.requestCount("day.html"), 1);
            QCOMPARE(w.backend.requestCount(), 1);
            QVERIFY(w.shown());
            QVERIFY(v->m_document != shownDoc);
            shownDoc = v->m_document;
            connect(shownDoc, &QObject::destroyed, [released] { ++*released; });
            ++replaced;

            rightClickAt(w, edit, onLink);
            QCOMPARE(v->m_clickedLink, QStringLiteral("keylink=M-1"));
            rightClickAt(w, edit, onText);
            QCOMPARE(v->m_clickedLink, QString(""));
            QVERIFY(!v->m_standardMenu);

            if (round == 9)
                baseline = objectCount(v);
        }

        QTRY_COMPARE(released->load(), replaced);
        QCOMPARE(replaced, rounds);
        QCOMPARE(v->findChildren<QTextDocument*>().size(), 1);
        QCOMPARE(v->findChildren<QTextDocument*>().first(), v->m_document);
        QCOMPARE(edit->document(), v->m_document);
        QVERIFY(v->m_linksMenu);
        QCOMPARE(v->m_contextMenu->findChildren<QMenu*>().size(), 1);
        QCOMPARE(v->findChildren<QMenu*>().size(), menusBefore + 1);
        QVERIFY(edit->findChildren<QMenu*>().isEmpty());
        QCOMPARE(objectCount(v), baseline);
        QCOMPARE(w.session.heldReplies(), 0);
        QVERIFY(w.logTexts().isEmpty());
    }
};

QTEST_MAIN(TestSoakStructure)
#include "tst_soak_structure.moc"
