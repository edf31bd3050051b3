// The note over the view: a document being prepared is announced (with a
// busy cursor) and the note goes when it is shown; an update of the shown
// server file that fails says the report on screen is older, until the next
// good load; the automatic update with nothing to follow says so. None of
// it changes what the view shows, its cursor or its scroll values.
#include "CTavDocumentPreparer.h"
#include "CTavDocumentSign.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"
#include "TavTestTable.h"

#include <QAction>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

namespace {

QString table(int rows, const QString& version)
{
    QString html = QStringLiteral("<p>Сводка %1</p><table border=\"1\">").arg(version);
    for (int i = 0; i < rows; ++i)
        html += QStringLiteral("<tr><td>%1</td><td>Насос подкачки №%1</td></tr>").arg(i);
    return html + QStringLiteral("</table>");
}

CTavDocumentSign* signOf(const DocFixture& f)
{
    return f.edit()->findChild<CTavDocumentSign*>(QStringLiteral("documentSign"));
}

int deliver(DocFixture& f, MDXCliParam* msg)
{
    const int result = f.view->MessageData(msg);
    MDXPrmFree(msg);
    return result;
}

struct ViewState {
    int position = 0;
    int anchor = 0;
    int v = 0;
    int h = 0;
    bool operator==(const ViewState& o) const
    {
        return position == o.position && anchor == o.anchor && v == o.v && h == o.h;
    }
};

ViewState stateOf(const LinkQTextEdit* edit)
{
    return {edit->textCursor().position(), edit->textCursor().anchor(), edit->verticalScrollBar()->value(),
            edit->horizontalScrollBar()->value()};
}

} // namespace

class TestDocumentSign : public QObject {
    Q_OBJECT
private slots:
    void busyWhilePreparing();
    void busyDelayCountsTheFetch_data();
    void busyDelayCountsTheFetch();
    void staleAfterFailedUpdate_data();
    void staleAfterFailedUpdate();
    void nothingToFollow();
    void followsTheViewport_data();
    void followsTheViewport();
};

void TestDocumentSign::busyWhilePreparing()
{
    DocFixture f;
    f.view->resize(900, 600);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    QVERIFY(f.show(table(300, QStringLiteral("прежняя")), QStringLiteral("reports/day.html")));
    CTavDocumentSign* sign = signOf(f);
    QVERIFY(sign);
    QVERIFY(!sign->isVisible());
    // The operator has scrolled and selected in the shown report.
    f.edit()->verticalScrollBar()->setValue(200);
    QTextCursor c = f.edit()->textCursor();
    c.setPosition(40);
    c.setPosition(52, QTextCursor::KeepAnchor);
    f.edit()->setTextCursor(c);
    f.edit()->verticalScrollBar()->setValue(200);
    const ViewState before = stateOf(f.edit());
    const Qt::CursorShape shape = f.edit()->viewport()->cursor().shape();

    f.serve("reports", "day.html", table(20000, QStringLiteral("новая")));
    QVERIFY(f.view->LoadServerFile(QStringLiteral("reports/day.html"), true));
    QTRY_VERIFY(sign->isVisible());
    QVERIFY2(sign->text().startsWith(QStringLiteral("Подготовка документа: ")), qPrintable(sign->text()));
    QCOMPARE(f.edit()->viewport()->cursor().shape(), Qt::BusyCursor);
    QVERIFY(!sign->hasFocus() && sign->focusPolicy() == Qt::NoFocus);
    // Within the view's corner, over the report, which stays as it was.
    QVERIFY(f.edit()->viewport()->geometry().contains(sign->geometry()));
    QVERIFY(stateOf(f.edit()) == before);

    QVERIFY(f.settled());
    QVERIFY(!sign->isVisible());
    QCOMPARE(f.edit()->viewport()->cursor().shape(), shape);
    QVERIFY(f.viewText().startsWith(QStringLiteral("Сводка новая")));
}

void TestDocumentSign::busyDelayCountsTheFetch_data()
{
    QTest::addColumn<bool>("markedStart");
    QTest::addColumn<bool>("shownAtOnce");
    QTest::newRow("fetch took the whole delay: at once") << true << true;
    QTest::newRow("no load start told: the whole delay after the text") << false << false;
}

// The fetch of a load holds the GUI thread before the text reaches the
// preparer; the sign's delay counts from the load's start, so a fetch that
// took the delay already has the sign at the next turn of the event loop.
void TestDocumentSign::busyDelayCountsTheFetch()
{
    QFETCH(bool, markedStart);
    QFETCH(bool, shownAtOnce);
    DocFixture f;
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    CTavDocumentPreparer* preparer = f.view.get()->m_preparer;
    if (markedStart)
        preparer->loadStarting();
    // The fetch, as it holds the GUI thread.
    QTest::qSleep(CTavDocumentPreparer::kBusyDelayMs + 50);
    preparer->show(table(20000, QStringLiteral("долгая")), QStringLiteral("reports/day.html"), QString());
    QCoreApplication::processEvents();
    QCOMPARE(signOf(f)->isVisible(), shownAtOnce);
    QVERIFY(f.settled());
    QVERIFY(!signOf(f)->isVisible());
}

void TestDocumentSign::staleAfterFailedUpdate_data()
{
    QTest::addColumn<int>("failure");   // 0: not found, 1: above the size, 2: request refused
    QTest::addColumn<QString>("why");
    QTest::newRow("file gone from the server") << 0 << QStringLiteral("файл не найден на сервере");
    QTest::newRow("file above the size") << 1 << QStringLiteral("файл больше 32 МиБ");
    QTest::newRow("request not sent") << 2 << QStringLiteral("запрос не отправлен");
}

void TestDocumentSign::staleAfterFailedUpdate()
{
    QFETCH(int, failure);
    QFETCH(QString, why);

    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Версия 1</p>"), QStringLiteral("reports/day.html")));
    f.view->SetSubscriptionButton(true);
    CTavDocumentSign* sign = signOf(f);
    QVERIFY(sign && sign->note().isEmpty());

    if (failure == 0) {
        f.backend.setFileStatus("reports", "day.html", 3);
    } else if (failure == 1) {
        const QByteArray big(int(32 * 1024 * 1024) + 1, 'x');
        f.backend.setFileReply("day.html", [big] {
            TavTestTable t({{"dir", MDX_T_TEXT}, {"name", MDX_T_TEXT}, {"size", MDX_T_INT32}, {"data", MDX_T_TEXT}});
            t.row({QByteArray("reports"), QByteArray("day.html"), big.size(), big});
            return TavMakeReply(0, t.pack());
        });
    } else {
        f.backend.setFault("day.html", ScriptedBackend::Refuse);
    }
    QCOMPARE(deliver(f, docEvent(621, "DIR=(reports),FNAME=day.html")), 1);
    QVERIFY(f.settled());
    QCOMPARE(f.viewText(), QStringLiteral("Версия 1"));
    // Since when the report on screen is shown, and why it was not updated.
    const QRegularExpression note(QStringLiteral("^Показан отчёт от \\d\\d:\\d\\d:\\d\\d: обновление не показано \\(%1\\)$")
                                      .arg(QRegularExpression::escape(why)));
    QVERIFY2(note.match(sign->note()).hasMatch(), qPrintable(sign->note()));
    QVERIFY(sign->isVisibleTo(f.edit()));

    // The next good load: the note goes.
    f.backend.setFault("day.html", ScriptedBackend::NoFault);
    f.backend.setFileStatus("reports", "day.html", 0);
    f.backend.setFileReply("day.html", [] {
        TavTestTable t({{"dir", MDX_T_TEXT}, {"name", MDX_T_TEXT}, {"size", MDX_T_INT32}, {"data", MDX_T_TEXT}});
        t.row({QByteArray("reports"), QByteArray("day.html"), 0, QStringLiteral("<p>Версия 2</p>").toUtf8()});
        return TavMakeReply(0, t.pack());
    });
    QCOMPARE(deliver(f, docEvent(621, "DIR=(reports),FNAME=day.html")), 1);
    QTRY_COMPARE(f.viewText(), QStringLiteral("Версия 2"));
    QVERIFY(sign->note().isEmpty());
    QVERIFY(!sign->isVisibleTo(f.edit()));
}

void TestDocumentSign::nothingToFollow()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local.html"));
    QVERIFY(writeFile(path, QByteArray("<p>Локальный</p>")));
    DocFixture f;
    f.view->slot_fileDialogSelected(path);
    QVERIFY(f.settled());
    CTavDocumentSign* sign = signOf(f);
    const QString tip = f.view->m_actAutoUpdate->toolTip();
    QVERIFY(sign->note().isEmpty());

    f.view->m_actAutoUpdate->trigger();   // on again, with nothing to follow
    QVERIFY(f.view->m_actAutoUpdate->isChecked());
    QVERIFY2(sign->note().contains(QStringLiteral("обновлять нечего")), qPrintable(sign->note()));
    QVERIFY(f.view->m_actAutoUpdate->toolTip().startsWith(tip));
    QVERIFY(f.view->m_actAutoUpdate->toolTip().contains(QStringLiteral("обновлять нечего")));

    // A server document loaded: the update has something to follow.
    QVERIFY(f.show(QStringLiteral("<p>Серверный</p>"), QStringLiteral("reports/day.html")));
    QVERIFY(sign->note().isEmpty());
    QCOMPARE(f.view->m_actAutoUpdate->toolTip(), tip);
}

// The window resized while a note shows: the note stays in the viewport's
// top right corner and every word of it is shown, wrapped where the
// viewport is narrower than its line.
void TestDocumentSign::followsTheViewport_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::newRow("narrowed below the note's line") << QSize(990, 602) << QSize(420, 400);
    QTest::newRow("widened") << QSize(600, 400) << QSize(1200, 700);
    QTest::newRow("narrowed, the note's line still fits") << QSize(1200, 700) << QSize(800, 500);
}

void TestDocumentSign::followsTheViewport()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("local.html"));
    QVERIFY(writeFile(path, QByteArray("<p>Локальный</p>")));
    DocFixture f;
    f.view->resize(from);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    f.view->slot_fileDialogSelected(path);
    QVERIFY(f.settled());
    f.view->m_actAutoUpdate->trigger();
    CTavDocumentSign* sign = signOf(f);
    QVERIFY(sign->isVisible());

    f.view->resize(to);
    QTRY_COMPARE(f.view->size(), to);
    QCoreApplication::processEvents();
    const QRect area = f.edit()->viewport()->geometry();
    const QRect at = sign->geometry();
    QVERIFY2(area.contains(at), qPrintable(QStringLiteral("sign %1,%2 %3x%4 outside the viewport %5,%6 %7x%8")
                                               .arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height())
                                               .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
    QVERIFY(area.right() - at.right() < 16 && at.top() - area.top() < 16);
    const QRect text = QFontMetrics(sign->font()).boundingRect(QRect(0, 0, sign->contentsRect().width(), 10000),
                                                               Qt::TextWordWrap, sign->text());
    QVERIFY(text.width() <= sign->contentsRect().width());
    QVERIFY(text.height() <= sign->contentsRect().height());
}

QTEST_MAIN(TestDocumentSign)
#include "tst_documentsign.moc"
