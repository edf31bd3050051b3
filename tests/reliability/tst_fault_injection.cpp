// Faults of the server, injected through the scripted backend, over every
// exchange the viewer makes: each ends in its documented outcome (a log
// line, an action disabled, nothing shown), no reply block is kept, and
// once the fault is gone the same action works again.

#include "CPopKeyLinkPassport.h"
#include "ReliabilityHost.h"

#include <CLiteModel.h>
#include <CPopManualInput.h>
#include <CTavCliAbo.h>
#include <CTavToolObject.h>

#include "ModelLookup.h"

#include <QFile>
#include <QDir>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using namespace reliability;

namespace {

enum Exchange {
    FileRequest,        // the server document (launch parameter)
    Upload,             // the reload sends the launch file
    RecByKey,           // what a key names (object menu)
    MeasParamsX,        // a measurement's parameter block (manual input)
    HintX,              // the passport's hint
    ModelAtStart,       // the model tables at start
    ModelForPassport,   // the passport's model records
    ObjectForms,        // the links submenu ("SrvReq_ObjectForms")
};

enum Fault {
    Refused,        // the send fails
    LinkDropped,    // the link drops while the viewer waits
    BadStatus,      // status 3
    NoBlock,        // a reply without a block
    EmptyData,      // status 0, no data
    Garbage,        // status 0, data that neither unpacks nor parses
};

const char* exchangeName(int e)
{
    static const char* const names[] = {"file request", "upload",       "RecByKeyLink",         "MeasParams",
                                        "ObjectHint",   "model at start", "model for passport", "SrvReq_ObjectForms"};
    return names[e];
}

const char* faultName(int f)
{
    static const char* const names[] = {"send refused", "link dropped", "status 3",
                                        "no block",     "empty data",   "garbage"};
    return names[f];
}

} // namespace

Q_DECLARE_METATYPE(Exchange)
Q_DECLARE_METATYPE(Fault)

class TestFaultInjection : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

    // The launch file the reload uploads: a name below the current
    // directory (the test's own), as only such a name is sent.
    static QString uploadName() { return QStringLiteral("upload.html"); }
    QString uploadPath() const { return m_tmp.path() + QLatin1Char('/') + uploadName(); }

    // The request name a fault of the exchange is set on.
    QByteArray faultTarget(Exchange e) const
    {
        switch (e) {
        case FileRequest:
            return "day.html";
        case Upload:
            return uploadName().toLocal8Bit();
        case RecByKey:
            return "RecByKeyLink";
        case MeasParamsX:
            return "MeasParams";
        case HintX:
            return "ObjectHint";
        case ModelAtStart:
        case ModelForPassport:
            return "LiteModel";
        case ObjectForms:
            return "CalcExec";
        }
        return QByteArray();
    }

    static void inject(FaultBackend& b, const QByteArray& name, Fault f)
    {
        switch (f) {
        case Refused:
            b.setFault(name, ScriptedBackend::Refuse);
            break;
        case LinkDropped:
            b.setFault(name, ScriptedBackend::DropLink, 20);
            break;
        case BadStatus:
            b.setOverride(name, [] { return TavMakeReply(3); });
            break;
        case NoBlock:
            b.setFault(name, ScriptedBackend::NullBlock);
            break;
        case EmptyData:
            b.setOverride(name, [] { return TavMakeReply(0); });
            break;
        case Garbage:
            b.setOverride(name, [] { return TavMakeReply(0, "MDX1 <Hint><not packed, not XML"); });
            break;
        }
    }

    static void heal(World& w)
    {
        w.backend.clearFaults();
        w.backend.clearOverrides();
        if (!w.session.isLinked())
            w.session.reconnect();
        w.app.clearLog();
    }

    static QString shownText(World& w)
    {
        QTextEdit* edit = w.view->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        return edit ? edit->toPlainText() : QString();
    }

    // Runs the exchange once; ok tells which outcome to check.
    void exercise(World& w, Exchange e, Fault f, bool ok)
    {
        CTavViewHtml* v = w.view.get();
        switch (e) {
        case FileRequest: {
            QCOMPARE(v->SetParamCommand(QStringLiteral("file_server=reports/day.html")), 1);
            // A failed load prepares nothing: the wait also shows that no
            // document replaces the shown one later.
            QVERIFY(w.shown());
            const QStringList log = w.logTexts();
            if (ok) {
                QVERIFY2(log.isEmpty(), qPrintable(log.join('|')));
                QVERIFY(shownText(w).contains(QStringLiteral("день")));
                QCOMPARE(v->m_serverFileName, QStringLiteral("day.html"));
            } else {
                const QString expected = f == Refused ? QStringLiteral("Ошибка запроса файла reports/day.html")
                                         : (f == LinkDropped || f == NoBlock)
                                             ? QStringLiteral("Ошибка чтения файла reports/day.html")
                                             : QStringLiteral("Файл reports/day.html не найден");
                QCOMPARE(log, QStringList{expected});
                QCOMPARE(w.app.logLines().first().level, 2);
                QCOMPARE(w.app.logLines().first().source, QStringLiteral("CTavViewHtml::LoadServerFile"));
                QVERIFY(shownText(w).contains(QStringLiteral("первый")));
                QCOMPARE(v->m_serverFileName, QStringLiteral("first.html"));
            }
            break;
        }
        case Upload: {
            QVERIFY(QMetaObject::invokeMethod(v, "OnReloadServerFileClick", Q_ARG(bool, false)));
            // One line saying what went to the server (or that it did not).
            const QStringList log = w.logTexts();
            QCOMPARE(log.size(), 1);
            QVERIFY2(log.first().startsWith(QStringLiteral("Файл %1 ").arg(uploadPath())), qPrintable(log.first()));
            QCOMPARE(w.app.logLines().first().source, QStringLiteral("CTavViewHtml::SaveServerFile"));
            // A sent file is news (level 1); only a failed send is an error.
            QCOMPARE(w.app.logLines().first().level, log.first().contains(QStringLiteral(" не отправлен ")) ? 2 : 1);
            QVERIFY(v->m_reloadRequested);
            QCOMPARE(v->m_title, QStringLiteral("upload"));
            if (ok)
                QCOMPARE(w.backend.fileContent("", faultTarget(Upload)), QByteArray("<p>локальный</p>"));
            break;
        }
        case RecByKey:
        case ObjectForms: {
            w.rightClickKey(QStringLiteral("M-1"));
            QVERIFY(v->m_contextMenu->isVisible());
            const bool recOk = ok || e != RecByKey;
            QCOMPARE(v->m_actShowPassport->isEnabled(), recOk);
            QCOMPARE(v->m_actShowRetro->isEnabled(), recOk);
            QCOMPARE(v->m_actManualInput->isEnabled(), recOk);
            QVERIFY(v->m_linksMenu);
            QVERIFY(v->m_contextMenu->actions().contains(v->m_linksMenu->menuAction()));
            // A dropped link fails every later exchange of the same click.
            const bool linksOk = ok || (e == RecByKey && f != LinkDropped);
            QCOMPARE(v->m_linksMenu->isEnabled(), linksOk);
            QCOMPARE(v->m_linksMenu->actions().size(), linksOk ? 2 : 0);
            w.closeMenus();
            break;
        }
        case MeasParamsX: {
            v->m_clickedLink = QStringLiteral("keylink=M-1");
            QVERIFY(QMetaObject::invokeMethod(v, "OnSetManuslAction"));
            // The block is passed on as sent: a text that means nothing to
            // the viewer is the popup's to judge.
            const bool shown = ok || f == Garbage;
            QCOMPARE(v->m_manualInputPopup && !v->m_manualInputPopup->isHidden(), shown);
            if (shown) {
                QCOMPARE(v->m_manualInputPopup->m_locId, 42);
                QCOMPARE(v->m_manualInputPopup->m_params,
                         ok ? kMeasBlock : QByteArray("MDX1 <Hint><not packed, not XML"));
                v->m_manualInputPopup->hide();
            }
            break;
        }
        case HintX:
        case ModelForPassport: {
            v->m_clickedLink = QStringLiteral("keylink=M-1");
            QVERIFY(QMetaObject::invokeMethod(v, "OnShowPassportAction"));
            CPopKeyLinkPassport* p = v->m_passportPopup;
            QVERIFY(p);
            QVERIFY(!p->isHidden());   // placed and shown in every case
            QCOMPARE(p->m_passport.key(), ok ? QStringLiteral("M-1") : QString());
            QCOMPARE(p->m_model != nullptr, ok);
            if (ok)
                QVERIFY(p->HasKey("SW-1"));
            p->hide();
            QVERIFY(!p->m_model);
            break;
        }
        case ModelAtStart: {
            QCOMPARE(v->ModuleStart(), 1);
            QCOMPARE(v->m_title, QStringLiteral("Модуль просмотра документа Html"));
            QVERIFY(v->m_abo->isSubscribed(621) && v->m_abo->isSubscribed(622));
            QVERIFY(v->m_liteModelTool);
            QCOMPARE(v->m_tablesTable != nullptr, ok);
            QCOMPARE(v->m_fieldsTable != nullptr, ok);
            if (ok) {
                QCOMPARE(MDAKeyCount(v->m_tablesTable->m_arr.m_h), 2);
                QVERIFY(isEquipment(&w.session, v->m_tablesTable, QStringLiteral("SW-1")));
            } else {
                // Without the tables nothing counts as equipment; the menu
                // still opens.
                QVERIFY(!isEquipment(&w.session, v->m_tablesTable, QStringLiteral("SW-1")));
                if (!w.session.isLinked())
                    w.session.reconnect();
                w.rightClickKey(QStringLiteral("SW-1"));
                QVERIFY(v->m_contextMenu->isVisible());
                QVERIFY(v->m_actShowPassport->isEnabled());
                QVERIFY(!v->m_actShowRetro->isEnabled());
                w.closeMenus();
            }
            break;
        }
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        QVERIFY(QDir::setCurrent(m_tmp.path()));
        QFile f(uploadPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("<p>локальный</p>").toUtf8());
    }

    void faults_data()
    {
        QTest::addColumn<Exchange>("exchange");
        QTest::addColumn<Fault>("fault");
        for (int e = FileRequest; e <= ObjectForms; ++e) {
            for (int f = Refused; f <= Garbage; ++f)
                QTest::addRow("%s, %s", exchangeName(e), faultName(f)) << Exchange(e) << Fault(f);
        }
    }

    void faults()
    {
        QFETCH(Exchange, exchange);
        QFETCH(Fault, fault);

        World w(exchange != ModelAtStart);
        CTavViewHtml* v = w.view.get();
        if (exchange == FileRequest) {
            QCOMPARE(v->SetParamCommand(QStringLiteral("file_server=reports/first.html")), 1);
            QVERIFY(w.shown());
            QVERIFY(shownText(w).contains(QStringLiteral("первый")));
        }
        if (exchange == Upload) {
            const QString cmd = QStringLiteral("file_server=") + uploadName();
            v->m_params.setParams(cmd, QLatin1Char(','));
            v->m_paramCommand = cmd;
        }
        w.app.clearLog();
        const int requestsBefore = w.backend.requestCount() + w.backend.refusedCount();

        inject(w.backend, faultTarget(exchange), fault);
        exercise(w, exchange, fault, false);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(w.backend.requestCount() + w.backend.refusedCount() > requestsBefore);
        QCOMPARE(w.session.heldReplies(), 0);
        for (const QString& line : w.logTexts())
            QVERIFY2(!line.startsWith(QStringLiteral("Исключение")), qPrintable(line));

        heal(w);
        exercise(w, exchange, fault, true);
        QCOMPARE(w.session.heldReplies(), 0);
    }
};

QTEST_MAIN(TestFaultInjection)
#include "tst_fault_injection.moc"
