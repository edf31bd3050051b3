// The command parsers of tavhost: RUN_MOD module commands, RUN_FILE
// targets and the command line.

#include "CTavFileCommand.h"
#include "CTavHost.h"
#include "CTavHostOptions.h"
#include "CTavModCommand.h"

#include <QTest>

// Table-driven checks of pure parsing and geometry: strings, argument lists and rectangles go in,
// and the parsed fields or the placed rectangle are compared. No host is started and no module is
// loaded, so a row may name libraries and files that do not exist.
class TestTavhostCommands : public QObject {
    Q_OBJECT

private slots:
    // The refused rows also state the library, module and parameters expected, since the parser
    // keeps the parts it could read.
    void modCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("params");
        // The quotes around the parameter belong to it and must come through unchanged.
        QTest::newRow("retrospective command")
            << "TavCpp.modCpp;cpp_mod=TavViewHtml.view,\"file=F:/Rolvi/html test/meas2.html\"" << true
            << "TavViewHtml" << "view" << "\"file=F:/Rolvi/html test/meas2.html\"";
        // The first comma ends the module name; later ones are part of the parameters.
        QTest::newRow("parameters keep their commas")
            << "TavCpp.modCpp;cpp_mod=TavViewHtml.view,file_server=a.html,x=1" << true << "TavViewHtml" << "view"
            << "file_server=a.html,x=1";
        QTest::newRow("no parameters") << "TavCpp.modCpp;cpp_mod=TavViewHtml.view" << true << "TavViewHtml" << "view"
                                       << QString();
        QTest::newRow("empty parameters") << "TavCpp.modCpp;cpp_mod=TavViewHtml.view," << true << "TavViewHtml"
                                          << "view" << QString();
        // Splitting at the first dot would give library "Tav" and module "Extra.view" here.
        QTest::newRow("library with dots: split at the last") << "R.m;cpp_mod=Tav.Extra.view,a=1" << true
                                                              << "Tav.Extra" << "view" << "a=1";
        // Blanks around the runner, the key and the names are dropped, and the key matches in
        // upper case.
        QTest::newRow("key in any case, blanks") << " TavCpp.modCpp ; CPP_MOD = TavViewHtml.view ,p=1" << true
                                                 << "TavViewHtml" << "view" << "p=1";
        QTest::newRow("without runner") << "cpp_mod=TavViewHtml.view,p=1" << true << "TavViewHtml" << "view" << "p=1";
        QTest::newRow("no cpp_mod") << "TavCpp.modCpp,file=x" << false << QString() << QString() << "file=x";
        // The key counts before the first comma only. After it the same text is handed on as a
        // parameter, and the command is invalid for want of a module.
        QTest::newRow("cpp_mod after the comma is a parameter") << "TavCpp.modCpp,cpp_mod=TavViewHtml.view" << false
                                                                << QString() << QString()
                                                                << "cpp_mod=TavViewHtml.view";
        // Without a dot neither name is filled in, whereas the next row, with a dot and nothing
        // after it, keeps its library.
        QTest::newRow("no module part") << "TavCpp.modCpp;cpp_mod=TavViewHtml,p" << false << QString() << QString()
                                        << "p";
        QTest::newRow("empty module") << "TavCpp.modCpp;cpp_mod=TavViewHtml.,p" << false << "TavViewHtml"
                                      << QString() << "p";
        QTest::newRow("empty library") << "TavCpp.modCpp;cpp_mod=.view,p" << false << QString() << "view" << "p";
        // A library is given by name: one with a path in it makes the command invalid, although
        // the text read is still reported.
        QTest::newRow("library path refused") << "TavCpp.modCpp;cpp_mod=/tmp/evil.view,p" << false << "/tmp/evil"
                                              << "view" << "p";
        QTest::newRow("relative library path refused") << "TavCpp.modCpp;cpp_mod=../lib/evil.view,p" << false
                                                       << "../lib/evil" << "view" << "p";
        QTest::newRow("empty text") << QString() << false << QString() << QString() << QString();
    }
    void modCommand()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, library);
        QFETCH(QString, module);
        QFETCH(QString, params);
        const CTavModCommand c = CTavModCommand::parse(text);
        QCOMPARE(c.isValid(), valid);
        // An error text must be there exactly when the command is invalid.
        QCOMPARE(c.error().isEmpty(), valid);
        QCOMPARE(c.m_library, library);
        QCOMPARE(c.m_module, module);
        QCOMPARE(c.m_params, params);
    }

    void fileCommand_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("object");
        QTest::addColumn<bool>("html");
        QTest::newRow("html document") << "reports/equipment.html;object=EQ.PS01.T1" << "reports/equipment.html"
                                       << "EQ.PS01.T1" << true;
        // The extension and the object key word match in any case, but the target keeps its own
        // spelling.
        QTest::newRow("htm, any case") << "A/B.HTM;OBJECT=k" << "A/B.HTM" << "k" << true;
        QTest::newRow("form") << "forms/f1.frm;object=K7" << "forms/f1.frm" << "K7" << false;
        QTest::newRow("no object") << "reports/a.html" << "reports/a.html" << QString() << true;
        // The object is still read when the target is missing; the command is invalid all the
        // same.
        QTest::newRow("no target") << ";object=K7" << QString() << "K7" << false;
        // Everything after the first "object=" is the key, so a second "object=" does not start a
        // new one.
        QTest::newRow("key holding separators stays one key")
            << "forms/f1.frm;object=K;object=OTHER" << "forms/f1.frm" << "K;object=OTHER" << false;
        QTest::newRow("key with semicolon") << "forms/f1.frm;object=a b;c" << "forms/f1.frm" << "a b;c" << false;
    }
    void fileCommand()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QString, object);
        QFETCH(bool, html);
        const CTavFileCommand c = CTavFileCommand::parse(text);
        QCOMPARE(c.m_target, target);
        QCOMPARE(c.m_object, object);
        // The target alone decides validity; a missing object is accepted.
        QCOMPARE(c.isValid(), !target.isEmpty());
        QCOMPARE(c.isHtml(), html);
    }

    void options()
    {
        CTavHostOptions o;
        QString error;
        QVERIFY(o.parse({"tavhost", "--root", "data", "--period", "2.5", "--screenshot", "a.png", "--after-update",
                         "b.png", "file_server=reports/dms-results.html"},
                        &error));
        QCOMPARE(o.m_root, QString("data"));
        QCOMPARE(o.m_periodSec, 2.5);
        // The codec and the module are not among the arguments, so these two comparisons pin the
        // defaults.
        QCOMPARE(o.m_codec, QString("Windows-1251"));
        QCOMPARE(o.m_module, QString("TavViewHtml"));
        QCOMPARE(o.m_afterUpdate, QString("b.png"));
        QCOMPARE(o.m_params, QString("file_server=reports/dms-results.html"));
    }

    void optionsRefused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("after-update without screenshot") << QStringList{"tavhost", "--after-update", "b.png"};
        // A reference needs both its file and a screenshot; this row and the next leave out one of
        // them in turn.
        QTest::newRow("reference without its file") << QStringList{"tavhost", "--screenshot", "a.png", "--reference", "r.png"};
        QTest::newRow("reference without screenshot")
            << QStringList{"tavhost", "--reference", "r.png", "--reference-html", "r.html"};
        // One argument without an option name is taken as the parameter string; a second one is
        // refused.
        QTest::newRow("two parameter strings") << QStringList{"tavhost", "file=a", "file=b"};
        QTest::newRow("negative period") << QStringList{"tavhost", "--period", "-1"};
        QTest::newRow("period not a number") << QStringList{"tavhost", "--period", "soon"};
        QTest::newRow("unknown option") << QStringList{"tavhost", "--bogus"};
    }
    void optionsRefused()
    {
        QFETCH(QStringList, args);
        CTavHostOptions o;
        QString error;
        QVERIFY(!o.parse(args, &error));
        QVERIFY(!error.isEmpty());
    }

    void windowPlace_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<bool>("realScreen");
        QTest::addColumn<QRect>("expected");
        const QRect hd(0, 0, 1920, 1050);
        // On a nominal screen the window keeps 1100x780 although 800x600 is smaller.
        QTest::newRow("nominal screen: own size") << 0 << QRect(0, 0, 800, 600) << false << QRect(40, 40, 1100, 780);
        // Each window is shifted by 40 both ways: window 2 stands at 40 + 2 * 40 = 120.
        QTest::newRow("large screen: own size, cascaded") << 2 << hd << true << QRect(120, 120, 1100, 780);
        // Too small for 1100x780, so the window shrinks to leave 40 on every side: 640 - 80 = 560
        // and 512 - 80 = 432.
        QTest::newRow("1280x1024 at scale 2") << 0 << QRect(0, 0, 640, 512) << true << QRect(40, 40, 560, 432);
        // The margin counts from the corner of the available area, not of the screen: 64 + 40 =
        // 104.
        QTest::newRow("panel on the left") << 0 << QRect(64, 0, 1216, 1024) << true << QRect(104, 40, 1100, 780);
        // Twelve shifts would put the window at 40 + 12 * 40 = 520, where its right edge, 520 +
        // 1100 = 1620, is past 1280; it is back at 40, 40 instead.
        QTest::newRow("cascade past the edge starts again") << 12 << QRect(0, 0, 1280, 1024) << true
                                                          << QRect(40, 40, 1100, 780);
    }
    void windowPlace()
    {
        QFETCH(int, n);
        QFETCH(QRect, available);
        QFETCH(bool, realScreen);
        QFETCH(QRect, expected);
        const QRect place = CTavHost::windowPlace(n, available, realScreen);
        QCOMPARE(place, expected);
        // The nominal case is left out because its window is larger than the area by design of the
        // row above.
        if (realScreen)
            QVERIFY(available.contains(place));
    }
};

// Runs without a GUI application: QRect and the parsers need none, so no display is required.
QTEST_GUILESS_MAIN(TestTavhostCommands)
#include "tst_tavhost_commands.moc"
