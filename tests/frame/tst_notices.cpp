// The window's notices to its host: documentShown, documentFailed and
// documentRefused, reached by name as a host reaches them, one for every
// load that asked for a document, from the event loop.
#include "CTavDocumentPreparer.h"
#include "CTavHtmlBounds.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"

#include <QDir>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The three notices of one window, connected by their signature text.
struct Notices {
    explicit Notices(QObject* window)
        : shown(window, SIGNAL(documentShown()))
        , failed(window, SIGNAL(documentFailed()))
        , refused(window, SIGNAL(documentRefused()))
    {
    }
    bool valid() const { return shown.isValid() && failed.isValid() && refused.isValid(); }
    int total() const { return shown.count() + failed.count() + refused.count(); }
    QSignalSpy* byName(const QString& name)
    {
        if (name == QLatin1String("shown"))
            return &shown;
        if (name == QLatin1String("failed"))
            return &failed;
        return &refused;
    }

    QSignalSpy shown;
    QSignalSpy failed;
    QSignalSpy refused;
};

} // namespace

class TestNotices : public QObject {
    Q_OBJECT
private slots:
    void signalsOutsideTheWindowsTable();
    void launch_data();
    void launch();
    void failedUpdateKeepsTheDocument();
    void supersededLoadTellsNothing();
    void preparerRefusal();
};

void TestNotices::signalsOutsideTheWindowsTable()
{
    // Hosts address the window's own methods by their index from
    // methodOffset(): the notices come before that table, in a base.
    const QMetaObject& mo = CTavViewHtml::staticMetaObject;
    for (const char* signature : {"documentShown()", "documentFailed()", "documentRefused()"}) {
        const int index = mo.indexOfSignal(signature);
        QVERIFY2(index >= 0, signature);
        QVERIFY2(index < mo.methodOffset(), signature);
        QCOMPARE(mo.method(index).access(), QMetaMethod::Public);
    }
}

void TestNotices::launch_data()
{
    QTest::addColumn<QString>("params");    // %1: a scratch directory
    QTest::addColumn<QString>("notice");    // the one expected
    QTest::addColumn<QString>("viewText");  // after it

    QTest::newRow("server file shown") << "file_server=reports/day.html" << "shown" << "Сводка";
    QTest::newRow("server file not found") << "file_server=reports/none.html" << "failed" << "";
    QTest::newRow("server link refuses the request") << "file_server=reports/refused.html" << "failed" << "";
    QTest::newRow("local file shown") << "\"file_local=%1/local.html\"" << "shown" << "Локальный";
    QTest::newRow("local file missing") << "\"file_local=%1/missing.html\"" << "failed" << "";
    QTest::newRow("local name is a directory") << "\"FILE=%1\"" << "refused" << "";
    QTest::newRow("server file above the document size") << "file_server=reports/big.html" << "refused" << "";
}

void TestNotices::launch()
{
    QFETCH(QString, params);
    QFETCH(QString, notice);
    QFETCH(QString, viewText);

    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("local.html"), QStringLiteral("<p>Локальный</p>").toUtf8()));
    DocFixture f;
    f.serve("reports", "day.html", QStringLiteral("<p>Сводка</p>"));
    f.backend.setFile("reports", "big.html", QByteArray(int(kMaxDocumentBytes) + 1, 'x'));
    f.backend.setFault("refused.html", ScriptedBackend::Refuse);
    Notices notices(f.view.get());
    QVERIFY(notices.valid());

    if (params.contains(QLatin1String("%1")))
        params = params.arg(dir.path());
    QCOMPARE(f.view->SetParamCommand(params), 1);
    QCOMPARE(notices.total(), 0);  // not inside the call: a host may connect after it
    // The settled request's notice is posted by then, a failure before it
    // earlier still: both are delivered by the next turn of the loop.
    QVERIFY(f.settled());
    QCoreApplication::processEvents();
    QCOMPARE(notices.byName(notice)->count(), 1);
    QCOMPARE(notices.total(), 1);
    QCOMPARE(f.viewText(), viewText);
}

void TestNotices::failedUpdateKeepsTheDocument()
{
    DocFixture f;
    f.serve("reports", "day.html", QStringLiteral("<p>Версия 1</p>"));
    QCOMPARE(f.view->SetParamCommand("file_server=reports/day.html"), 1);  // the update on, too
    QVERIFY(f.settled());
    QCoreApplication::processEvents();
    Notices notices(f.view.get());

    // The file is gone when the server says it changed.
    f.backend.setFileStatus("reports", "day.html", 2);
    MDXCliParam* msg = docEvent(621, "DIR=(reports),FNAME=day.html");
    QCOMPARE(f.view->MessageData(msg), 1);
    MDXPrmFree(msg);
    QTRY_COMPARE(notices.failed.count(), 1);
    QVERIFY(f.settled());
    QCoreApplication::processEvents();
    QCOMPARE(notices.total(), 1);
    QCOMPARE(f.viewText(), QStringLiteral("Версия 1"));
}

void TestNotices::supersededLoadTellsNothing()
{
    DocFixture f;
    f.serve("reports", "day.html", QStringLiteral("<p>День</p>"));
    f.serve("reports", "night.html", QStringLiteral("<p>Ночь</p>"));
    Notices notices(f.view.get());
    QCOMPARE(f.view->SetParamCommand("file_server=reports/day.html"), 1);
    QCOMPARE(f.view->SetParamCommand("file_server=reports/night.html"), 1);
    QVERIFY(f.settled());
    QTRY_COMPARE(notices.shown.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(notices.total(), 1);
    QCOMPARE(f.viewText(), QStringLiteral("Ночь"));
}

void TestNotices::preparerRefusal()
{
    // A text longer than a document may be, handed over by no load that
    // bounds its bytes: the preparer refuses it, the window tells.
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Прежний</p>")));
    QCoreApplication::processEvents();
    Notices notices(f.view.get());
    f.view->m_preparer->show(QString(int(kMaxDocumentBytes) + 1, QLatin1Char('x')), QStringLiteral("big.html"),
                             QStringLiteral("tst_notices"));
    QTRY_COMPARE(notices.refused.count(), 1);
    QCOMPARE(notices.total(), 1);
    QCOMPARE(f.viewText(), QStringLiteral("Прежний"));
}

QTEST_MAIN(TestNotices)
#include "tst_notices.moc"
