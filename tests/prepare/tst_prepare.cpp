// A load fetches the text and hands it to the window's document preparer;
// the document appears later, from the event loop. Until then the shown
// document stays and answers; a newer load supersedes a pending one, a
// clear or a closed window drops it, a failed load leaves it alone, and
// the replaced document is released.
#include "CTavDocumentPreparer.h"
#include "CTavKeptLayout.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"
#include "MessageBoxAnswerer.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace {

const QString kLoadSource = QStringLiteral("CTavViewHtml::LoadServerFile");

QString table(int rows, const QString& version)
{
    QString html = QStringLiteral("<p>Сводка %1</p><table border=\"1\">").arg(version);
    for (int i = 0; i < rows; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>Насос подкачки №%1</td></tr>").arg(i);
    return html + QStringLiteral("</table>");
}

// A run without a place to break: above the bounds, so the load logs a line.
QString overBounds(const QString& version)
{
    return QStringLiteral("<p>Сводка %1</p><p>%2</p>").arg(version, QString(3000, QLatin1Char('x')));
}

QString firstLine(const DocFixture& f)
{
    return f.viewText().section(QLatin1Char('\n'), 0, 0);
}

QStringList boundsLines(const DocFixture& f)
{
    return f.logTexts(kLoadSource).filter(QRegularExpression(QStringLiteral("^Документ ")));
}

// Lets the workers run what is queued and the event loop deliver what they
// posted: a dropped preparation has had every chance to show up.
void drain()
{
    CTavDocumentPreparer::waitForWorkers();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
}

// How many of the requests a spy on settled() saw were shown.
int shownCount(const QSignalSpy& spy)
{
    int shown = 0;
    for (const QList<QVariant>& args : spy)
        shown += args.at(0).value<CTavDocumentPreparer::Outcome>() == CTavDocumentPreparer::Shown ? 1 : 0;
    return shown;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPrepare : public QObject {
    Q_OBJECT
private slots:
    void secondLoadSupersedesFirst_data();
    void secondLoadSupersedesFirst();
    void burstShowsNewest_data();
    void burstShowsNewest();
    void shownDocumentAnswersWhilePending();
    void clearDropsPending_data();
    void clearDropsPending();
    void failedLoadLeavesPending();
    void replacedDocumentReleased_data();
    void replacedDocumentReleased();
    void keptLayoutTakenWhereBuilt();
    // Last: its abandoned preparation may still run when the process ends.
    void windowClosedWhilePreparing();
    void streamOfVersionsNeverStarves();
    void resizeWhilePreparingKeepsTheParse();
    void resizeOfLongDocumentOnAWorker_data();
    void resizeOfLongDocumentOnAWorker();
};

void TestPrepare::secondLoadSupersedesFirst_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");

    QTest::newRow("within bounds") << table(2000, QStringLiteral("первая")) << table(3, QStringLiteral("вторая"));
    QTest::newRow("above bounds") << overBounds(QStringLiteral("первая")) << overBounds(QStringLiteral("вторая"));
}

void TestPrepare::secondLoadSupersedesFirst()
{
    QFETCH(QString, first);
    QFETCH(QString, second);

    DocFixture f;
    QSignalSpy shown(f.view.get()->m_preparer, &CTavDocumentPreparer::settled);
    f.serve("reports", "first.html", first);
    f.serve("reports", "second.html", second);
    // No turn of the event loop between: the first is still pending.
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/first.html"), false));
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/second.html"), false));
    QVERIFY(f.settled());
    drain();

    QCOMPARE(shownCount(shown), 1);
    QCOMPARE(firstLine(f), QStringLiteral("Сводка вторая"));
    QCOMPARE(f.view->m_htmlText, second);
    // Bounds lines are logged on attaching: none for the dropped one.
    const QStringList lines = boundsLines(f);
    const bool secondOver = second.contains(QString(3000, QLatin1Char('x')));
    QCOMPARE(lines.isEmpty(), !secondOver);
    for (const QString& line : lines)
        QVERIFY2(line.startsWith(QStringLiteral("Документ reports/second.html: ")), qPrintable(line));
}

void TestPrepare::burstShowsNewest_data()
{
    QTest::addColumn<bool>("byEvents");

    QTest::newRow("loads") << false;
    QTest::newRow("update events") << true;
}

// A burst of versions of one document costs at most the preparation under
// way and the newest.
void TestPrepare::burstShowsNewest()
{
    QFETCH(bool, byEvents);
    const int burst = 10;
    const QString name = QStringLiteral("reports/day.html");

    DocFixture f;
    QSignalSpy shown(f.view.get()->m_preparer, &CTavDocumentPreparer::settled);
    f.serve("reports", "day.html", table(2000, QStringLiteral("v0")));
    QVERIFY(f.view->LoadServerFile(name, false));
    if (byEvents)
        f.view->SetSubscriptionButton(true);
    for (int i = 1; i <= burst; ++i) {
        f.serve("reports", "day.html", table(2000, QStringLiteral("v%1").arg(i)));
        if (byEvents) {
            MDXCliParam* msg = docEvent(621, "DIR=(reports),FNAME=day.html");
            QCOMPARE(f.view->MessageData(msg), 1);
            MDXPrmFree(msg);
        } else {
            QVERIFY(f.view->LoadServerFile(name, false));
        }
    }
    const QString newest = QStringLiteral("Сводка v%1").arg(burst);
    QTRY_COMPARE_WITH_TIMEOUT(firstLine(f), newest, 60000);
    QVERIFY(f.settled());
    drain();

    QCOMPARE(firstLine(f), newest);
    // The version being prepared is shown, then the newest queued behind
    // it; update events add the gate's one further load.
    const int most = byEvents ? 3 : 2;
    QVERIFY2(shownCount(shown) >= 1 && shownCount(shown) <= most, qPrintable(QString::number(shownCount(shown))));
}

// Without a turn of the event loop after the load, a long document is
// still being prepared: find, save and the stored text answer meanwhile.
void TestPrepare::shownDocumentAnswersWhilePending()
{
    const int rows = 20000;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DocFixture f;
    QVERIFY(f.show(table(3, QStringLiteral("прежняя")), QStringLiteral("reports/day.html")));
    QPointer<QTextDocument> old = f.view->m_document;
    QVERIFY(old);
    QSignalSpy shown(f.view.get()->m_preparer, &CTavDocumentPreparer::settled);

    const QString longer = table(rows, QStringLiteral("новая"));
    f.serve("reports", "day.html", longer);
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/day.html"), false));
    QVERIFY(f.view.get()->m_preparer->isPending());

    // Found in the shown document (the text is in both).
    f.view->m_findEdit->setText(QStringLiteral("Насос подкачки №2"));
    f.view->FindTextInEditor(false);
    QTextCursor found = f.edit()->textCursor();
    QCOMPARE(found.document(), old.data());
    QCOMPARE(found.selectedText(), QStringLiteral("Насос подкачки №2"));

    // Saved as shown.
    const QString path = dir.filePath(QStringLiteral("saved.html"));
    MessageBoxAnswerer boxes;
    f.view->slot_fileDialog2_Selected(path);
    QVERIFY(boxes.seen.isEmpty());
    const QString saved = QString::fromUtf8(readFile(path));
    QCOMPARE(saved, old->toHtml());
    QVERIFY(saved.contains(QStringLiteral("Сводка прежняя")));
    QVERIFY(!saved.contains(QStringLiteral("Сводка новая")));

    // The text is stored at once.
    QCOMPARE(f.view->m_htmlText, longer);
    QCOMPARE(shownCount(shown), 0);
    QCOMPARE(f.edit()->document(), old.data());

    QVERIFY(f.settled());
    QCOMPARE(shownCount(shown), 1);
    QCOMPARE(firstLine(f), QStringLiteral("Сводка новая"));
    QCOMPARE(f.viewText().count(QStringLiteral("Насос подкачки")), rows);
}

void TestPrepare::clearDropsPending_data()
{
    QTest::addColumn<bool>("shownBefore");

    QTest::newRow("nothing shown before") << false;
    QTest::newRow("a document shown before") << true;
}

void TestPrepare::clearDropsPending()
{
    QFETCH(bool, shownBefore);

    DocFixture f;
    if (shownBefore)
        QVERIFY(f.show(QStringLiteral("<p>Прежняя сводка</p>"), QStringLiteral("reports/old.html")));
    QPointer<QTextDocument> before = f.view->m_document;
    QSignalSpy shown(f.view.get()->m_preparer, &CTavDocumentPreparer::settled);
    f.serve("reports", "day.html", table(2000, QStringLiteral("новая")));
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/day.html"), false));
    QVERIFY(f.view.get()->m_preparer->isPending());
    f.view->m_actClear->trigger();
    QVERIFY(!f.view.get()->m_preparer->isPending());
    drain();

    QCOMPARE(shownCount(shown), 0);
    QCOMPARE(f.viewText(), QString());
    if (shownBefore) {
        // The shown document was emptied in place, not replaced.
        QVERIFY(before);
        QCOMPARE(f.view->m_document, before.data());
        QCOMPARE(f.edit()->document(), before.data());
        QVERIFY(before->isEmpty());
    }
    // The preparer is not left stuck: the next load shows.
    QVERIFY(f.show(QStringLiteral("<p>Следующая</p>"), QStringLiteral("reports/next.html")));
    QCOMPARE(f.viewText(), QStringLiteral("Следующая"));
    QCOMPARE(shownCount(shown), 1);
}

void TestPrepare::failedLoadLeavesPending()
{
    DocFixture f;
    QSignalSpy shown(f.view.get()->m_preparer, &CTavDocumentPreparer::settled);
    const QString html = table(2000, QStringLiteral("новая"));
    f.serve("reports", "day.html", html);
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/day.html"), false));
    QVERIFY(!f.view->LoadServerFile(QStringLiteral("reports/missing.html"), false));
    QVERIFY(f.view.get()->m_preparer->isPending());
    QVERIFY(f.settled());
    drain();

    QCOMPARE(shownCount(shown), 1);
    QCOMPARE(firstLine(f), QStringLiteral("Сводка новая"));
    QCOMPARE(f.view->m_htmlText, html);
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("day.html"));
}

void TestPrepare::replacedDocumentReleased_data()
{
    QTest::addColumn<bool>("local");

    QTest::newRow("server file") << false;
    QTest::newRow("local file") << true;
}

void TestPrepare::replacedDocumentReleased()
{
    QFETCH(bool, local);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    DocFixture f;
    QVERIFY(f.show(table(300, QStringLiteral("прежняя")), QStringLiteral("reports/day.html")));
    QPointer<QTextDocument> old = f.view->m_document;
    QVERIFY(old);
    const QString html = table(300, QStringLiteral("новая"));
    if (local) {
        const QString path = dir.filePath(QStringLiteral("local.html"));
        QVERIFY(writeFile(path, html.toUtf8()));
        f.view->slot_fileDialogSelected(path);
        QVERIFY(f.settled());
    } else {
        QVERIFY(f.show(html, QStringLiteral("reports/day.html")));
    }

    QCOMPARE(firstLine(f), QStringLiteral("Сводка новая"));
    QVERIFY(f.view->m_document);
    QCOMPARE(f.edit()->document(), f.view->m_document);
    QTRY_VERIFY(old.isNull());
}

// A build configured with the kept layout that does not take it would only
// be slower: nothing else tells.
void TestPrepare::keptLayoutTakenWhereBuilt()
{
#ifndef TAV_EXPECT_KEPT_LAYOUT
    QSKIP("built without the kept layout");
#endif
    QVERIFY(CTavKeptLayout::available());
    DocFixture f;
    const int before = CTavKeptLayout::skippedRelayouts();
    QVERIFY(f.show(table(300, QStringLiteral("новая"))));
    QCOMPARE(CTavKeptLayout::skippedRelayouts(), before + 1);
}

// The window goes while a long document is prepared for it; the process
// end waits for that preparation (nothing here does).
void TestPrepare::windowClosedWhilePreparing()
{
    DocFixture f;
    f.serve("reports", "long.html", table(20000, QStringLiteral("длинная")));
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/long.html"), false));
    QVERIFY(f.view.get()->m_preparer->isPending());
    f.view.reset();

    f.view.reset(new CTavViewHtml(f.app.get()));
    QSignalSpy shown(f.view.get()->m_preparer, &CTavDocumentPreparer::settled);
    QVERIFY(f.show(QStringLiteral("<p>Новое окно</p>"), QStringLiteral("reports/short.html")));
    QCOMPARE(f.viewText(), QStringLiteral("Новое окно"));
    QCOMPARE(shownCount(shown), 1);
}

// Versions of one report that come faster than one is prepared: the one
// under way is shown, never thrown away, and the newest after it; every
// version in between is superseded, so the stream shows a version for
// every preparation instead of none until it stops.
void TestPrepare::streamOfVersionsNeverStarves()
{
    DocFixture f;
    QStringList shownVersions;
    connect(f.view->m_preparer, &CTavDocumentPreparer::settled, this, [&](CTavDocumentPreparer::Outcome outcome) {
        if (outcome == CTavDocumentPreparer::Shown)
            shownVersions << firstLine(f);
    });
    const int versions = 6;
    for (int v = 1; v <= versions; ++v) {
        f.serve("reports", "day.html", table(v == 1 ? 20000 : 3000, QStringLiteral("v%1").arg(v)));
        QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/day.html"), true));
        QVERIFY(f.view->m_preparer->isPending());
    }
    QVERIFY(f.settled());
    drain();
    QCOMPARE(shownVersions,
             (QStringList{QStringLiteral("Сводка v1"), QStringLiteral("Сводка v%1").arg(versions)}));
}

// The view's width changes while a long report is prepared for it (a host
// sizing the window after the launch, the operator): the worker lays the
// document out again at the new width, the parse is not repeated, and the
// view keeps that layout on attaching.
void TestPrepare::resizeWhilePreparingKeepsTheParse()
{
    if (!CTavKeptLayout::available())
        QSKIP("the view lays every document out on attaching here");
    DocFixture f;
    f.view->resize(700, 500);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    f.serve("reports", "long.html", table(20000, QStringLiteral("длинная")));
    const int parses = CTavDocumentPreparer::parsesStarted();
    const int skipped = CTavKeptLayout::skippedRelayouts();
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/long.html"), false));
    QVERIFY(f.view->m_preparer->isPending());
    f.view->resize(1000, 500);
    QCoreApplication::processEvents();
    QVERIFY(f.settled());

    QCOMPARE(firstLine(f), QStringLiteral("Сводка длинная"));
    QCOMPARE(CTavDocumentPreparer::parsesStarted(), parses + 1);
    QCOMPARE(CTavKeptLayout::skippedRelayouts(), skipped + 1);
    QCOMPARE(f.edit()->document()->pageSize().width(), qreal(f.edit()->viewport()->width()));
}

void TestPrepare::resizeOfLongDocumentOnAWorker_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("typeMeanwhile");
    QTest::newRow("wider") << 1000 << false;
    QTest::newRow("narrower") << 520 << false;
    QTest::newRow("edited before the new layout comes") << 1000 << true;
}

// A long report shown, then the window resized: the GUI thread does not lay
// it out again; the shown layout stays until the worker's replaces it, with
// the cursor, the selection and the scroll values as they were. What the
// operator then sees is what the plain relayout in place shows. An edit
// before the new layout comes is laid out in place, as the worker's text
// is no longer the one shown.
void TestPrepare::resizeOfLongDocumentOnAWorker()
{
    if (!CTavKeptLayout::available())
        QSKIP("the view lays every document out in place here");
    QFETCH(int, width);
    QFETCH(bool, typeMeanwhile);
    const QString html = table(6000, QStringLiteral("длинная"));

    // The same report on the plain road: every layout in place.
    DocFixture plain;
    QVERIFY(plain.showInWindow(html, QSize(760, 500), DocFixture::PlainRoad));
    DocFixture f;
    QVERIFY(f.showInWindow(html, QSize(760, 500)));

    for (DocFixture* each : {&plain, &f}) {
        QTextCursor cursor(each->edit()->document());
        cursor.setPosition(5000);
        cursor.setPosition(5040, QTextCursor::KeepAnchor);
        each->edit()->setTextCursor(cursor);
        each->edit()->verticalScrollBar()->setValue(each->edit()->verticalScrollBar()->maximum() / 3);
    }
    QTextDocument* shown = f.edit()->document();
    const int anchor = f.edit()->textCursor().anchor();
    const int position = f.edit()->textCursor().position();
    QVERIFY(position > anchor);
    const int deferred = CTavKeptLayout::deferredRelayouts();
    const int parses = CTavDocumentPreparer::parsesStarted();
    plain.view->resize(width, 500);
    f.view->resize(width, 500);
    QCoreApplication::processEvents();
    QCOMPARE(CTavKeptLayout::deferredRelayouts(), deferred + 1);
    QCOMPARE(f.edit()->document(), shown);
    if (typeMeanwhile) {
        for (DocFixture* each : {&plain, &f}) {
            QTextCursor at(each->edit()->document());
            at.setPosition(12);
            each->edit()->setTextCursor(at);
            QTest::keyClicks(each->edit(), QStringLiteral("ab"));
        }
        QVERIFY(!CTavKeptLayout::isDeferring(shown));
        drain();
        QCOMPARE(f.edit()->document(), shown);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(f.edit()->document() != shown, 60000);
        QCOMPARE(CTavDocumentPreparer::parsesStarted(), parses + 1);
        QCOMPARE(f.edit()->textCursor().anchor(), anchor);
        QCOMPARE(f.edit()->textCursor().position(), position);
    }
    // A layout made in place goes on in steps from the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(plain.laidOutWhole() && f.laidOutWhole(), 60000);
    QCOMPARE(f.edit()->document()->pageSize().width(), qreal(f.edit()->viewport()->width()));
    QCOMPARE(f.edit()->verticalScrollBar()->value(), plain.edit()->verticalScrollBar()->value());
    QCOMPARE(f.edit()->verticalScrollBar()->maximum(), plain.edit()->verticalScrollBar()->maximum());
    // The carets blink each in its own phase.
    f.edit()->setCursorWidth(0);
    plain.edit()->setCursorWidth(0);
    QCOMPARE(f.edit()->viewport()->grab().toImage(), plain.edit()->viewport()->grab().toImage());
}

QTEST_MAIN(TestPrepare)
#include "tst_prepare.moc"
