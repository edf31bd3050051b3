// The document bounds: what the pass measures (nesting as the toolkit
// builds it), that real reports go to the toolkit exactly as they came,
// that hostile documents come out within every limit with all their text,
// and what the module does with them (shown reshaped, or refused with the
// old document kept).
#include "CTavHtmlBounds.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

QString rep(const QString& s, int n)
{
    return s.repeated(n);
}

QString page(const QString& body)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + body
           + QStringLiteral("</body></html>");
}

// A report as the server's generator writes it: a table of rows with a key
// link in each.
QString rowsReport(int rows)
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>"
                                  "<p>Сводка по подстанции «Северная» за смену</p>"
                                  "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">"
                                  "<tr><th>№</th><th>Объект</th><th>Наименование</th><th>Значение</th></tr>");
    for (int i = 0; i < rows; ++i) {
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=ИЗМ.%1\">ИЗМ.%1</a></td>"
                               "<td>Насос подкачки №%1, фидер %2</td><td>%3</td></tr>")
                    .arg(i)
                    .arg(i % 24)
                    .arg(i * 0.25, 0, 'f', 2);
    }
    return html + QStringLiteral("</table><p>Конец отчёта.</p></body></html>");
}

// The characters a reader sees, without white space and without what the
// bounds add (zero-width spaces, dotted circles).
QString visibleText(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    QString out;
    for (QChar c : doc.toPlainText()) {
        if (!c.isSpace() && c != QChar(0x200B) && c != QChar(0x25CC) && c != QChar::ObjectReplacementCharacter)
            out += c;
    }
    return out;
}

bool withinLimits(const CTavHtmlBounds::Figures& f)
{
    return f.tableDepth <= CTavHtmlBounds::kMaxTableDepth && f.elementDepth <= CTavHtmlBounds::kMaxElementDepth
           && f.longestRun <= CTavHtmlBounds::kMaxRunLength && f.longestMarks <= CTavHtmlBounds::kMaxMarks
           && f.strayTableParts == 0;
}

const QString kTable = QStringLiteral("<table border=\"1\"><tr><td>");
const QString kTableEnd = QStringLiteral("</td></tr></table>");
const QString kLoadSource = QStringLiteral("CTavViewHtml::LoadServerFile");

} // namespace

class TestHtmlBounds : public QObject {
    Q_OBJECT
private slots:
    void measures_data();
    void measures();
    void realDocumentsPassUntouched_data();
    void realDocumentsPassUntouched();
    void hostileDocumentsComeOutBounded_data();
    void hostileDocumentsComeOutBounded();
    void hostileReplyIsShownReshaped_data();
    void hostileReplyIsShownReshaped();
    void oversizedReplyIsRefusedAndOldDocumentStays();
    void otherRoadsShowReshaped_data();
    void otherRoadsShowReshaped();
};

void TestHtmlBounds::measures_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("elementDepth");
    QTest::addColumn<int>("tableDepth");
    QTest::addColumn<int>("longestRun");

    QTest::newRow("closed divs") << "<div><div>ab</div></div><div>c</div>" << 2 << 0 << 2;
    QTest::newRow("unclosed divs nest") << "<div><div><div>x" << 3 << 0 << 1;
    QTest::newRow("close tag closes up to its own open tag") << "<div><span><b>x</div><div>y" << 3 << 0 << 1;
    QTest::newRow("close tag without open tag is passed over") << "<div></span></table>x" << 1 << 0 << 1;
    QTest::newRow("p and li do not nest in themselves") << "<ul><li>a<li>b<li>c</ul><p>a<p>b<p>c" << 2 << 0 << 1;
    QTest::newRow("nested lists nest") << rep("<ul><li>", 5) << 10 << 0 << 0;
    QTest::newRow("void tags take no children, self-closed ones count as open")
        << "<br><img src=\"a.png\"><hr><span/>x<meta>" << 1 << 0 << 1;
    QTest::newRow("cells go to their row, rows to their table")
        << "<table><tr><td>a<td>b<tr><td>c</table>" << 3 << 1 << 1;
    QTest::newRow("unclosed nested tables") << rep("<table><tr><td>", 3) + "x" << 9 << 3 << 1;
    QTest::newRow("closing tags inside comments do not count")
        << rep("<table><tr><td><!-- </td></tr></table> -->", 3) + "x" << 9 << 3 << 1;
    QTest::newRow("unterminated comment hides the rest") << "<div><!-- <div><div>" << 1 << 0 << 0;
    QTest::newRow("'>' inside a quoted attribute") << "<div title=\"a>b<div>\"><div>x</div></div>" << 2 << 0 << 1;
    QTest::newRow("run goes on across inline tags and references") << "ab<b>cd</b>&amp;ef gh" << 1 << 0 << 7;
    QTest::newRow("run ends at block tags") << "abc<br>de<p>fgh</p>ij" << 1 << 0 << 3;
    QTest::newRow("no-break spaces do not end a run") << "ab&nbsp;cd\xc2\xa0" "ef" << 0 << 0 << 8;
    QTest::newRow("surrogate pair counts once") << QString::fromUtf8("a\xf0\x9f\x98\x80" "b") << 0 << 0 << 3;
}

void TestHtmlBounds::measures()
{
    QFETCH(QString, html);
    QFETCH(int, elementDepth);
    QFETCH(int, tableDepth);
    QFETCH(int, longestRun);

    const CTavHtmlBounds::Figures f = CTavHtmlBounds::measure(html);
    QCOMPARE(f.elementDepth, elementDepth);
    QCOMPARE(f.tableDepth, tableDepth);
    QCOMPARE(f.longestRun, longestRun);
}

void TestHtmlBounds::realDocumentsPassUntouched_data()
{
    QTest::addColumn<QString>("html");

    const QDir reports(QStringLiteral(TAV_SAMPLE_REPORTS));
    const QStringList names = reports.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QFile file(reports.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(QStringLiteral("sample ") + name)) << QString::fromUtf8(file.readAll());
    }
    QTest::newRow("1,000 rows") << rowsReport(1000);
    QTest::newRow("50,000 rows") << rowsReport(50000);
    QTest::newRow("everything just at its limit")
        << page(rep(kTable, CTavHtmlBounds::kMaxTableDepth) + rep("<div>", CTavHtmlBounds::kMaxElementDepth - 14)
                + QString(CTavHtmlBounds::kMaxRunLength, QLatin1Char('a')) + " a"
                + QString(CTavHtmlBounds::kMaxMarks, QChar(0x301)));
    QTest::newRow("tag soup of paragraphs and items") << page(rep("<p>абзац", 5000) + rep("<li>пункт", 5000));
}

void TestHtmlBounds::realDocumentsPassUntouched()
{
    QFETCH(QString, html);

    CTavHtmlBounds::Figures figures;
    const QString out = CTavHtmlBounds::bounded(html, &figures);
    QVERIFY(withinLimits(figures));
    QVERIFY(CTavHtmlBounds::excesses(figures).isEmpty());
    // The very same text: what the toolkit gets, and so what it shows, is
    // what it got before the bounds existed.
    QVERIFY(out.isSharedWith(html));
}

void TestHtmlBounds::hostileDocumentsComeOutBounded_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");   // what must stay visible, without white space
    QTest::addColumn<QString>("limit");  // a word of the log line

    const QString cell = QStringLiteral("ячейка");
    QTest::newRow("20 nested tables") << page(rep(kTable + cell, 20) + "x" + rep(kTableEnd, 20))
                                      << rep(cell, 20) + "x" << "таблиц";
    QTest::newRow("20 nested tables unclosed") << page(rep(kTable + cell, 20) + "x") << rep(cell, 20) + "x"
                                               << "таблиц";
    QTest::newRow("20 nested tables, closing tags in comments")
        << page(rep(kTable + cell + "<!-- </td></tr></table> -->", 20) + "x") << rep(cell, 20) + "x" << "таблиц";
    QTest::newRow("deep tables with unclosed divs in the cells")
        << page(rep(kTable + "<div>" + cell + "</td><td><div>b", 12) + "x") << rep(cell + "b", 12) + "x" << "таблиц";
    QTest::newRow("10,000 nested div") << page(rep("<div>", 10000) + "x" + rep("</div>", 10000)) << "x"
                                       << "элементов";
    QTest::newRow("10,000 nested span, text on each level")
        << page(rep("<span>a", 10000) + rep("</span>", 10000)) << QString(10000, QLatin1Char('a')) << "элементов";
    QTest::newRow("10,000 nested ul li unclosed") << page(rep("<ul><li>п", 10000)) << rep("п", 10000)
                                                  << "элементов";
    QTest::newRow("20,000 character word") << page("<p>" + QString(20000, QLatin1Char('w')) + "</p>")
                                           << QString(20000, QLatin1Char('w')) << "слово";
    QTest::newRow("word across inline tags") << page("<p>" + rep("<b>wwwww</b>", 1000) + "</p>")
                                             << QString(5000, QLatin1Char('w')) << "слово";
    QTest::newRow("20,000 &amp;") << page("<p>" + rep("&amp;", 20000) + "</p>") << QString(20000, QLatin1Char('&'))
                                  << "слово";
    QTest::newRow("cells without rows in nested tables")
        << page(rep("<table><td>" + cell, 12) + "x") << rep(cell, 12) + "x" << "вне строки";
    QTest::newRow("rows and cells outside any table") << page(rep("<div><tr><td>" + cell, 12)) << rep(cell, 12)
                                                      << "вне строки";
    QTest::newRow("2,000 combining marks") << page("<p>a" + QString(2000, QChar(0x301)) + "</p>")
                                           << "a" + QString(2000, QChar(0x301)) << "знаков";
}

void TestHtmlBounds::hostileDocumentsComeOutBounded()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(QString, limit);

    CTavHtmlBounds::Figures before;
    const QString out = CTavHtmlBounds::bounded(html, &before);
    QVERIFY(!withinLimits(before));
    const QStringList excesses = CTavHtmlBounds::excesses(before);
    QVERIFY2(excesses.join('\n').contains(limit), qPrintable(excesses.join('\n')));

    const CTavHtmlBounds::Figures after = CTavHtmlBounds::measure(out);
    QVERIFY(withinLimits(after));
    QVERIFY(CTavHtmlBounds::bounded(out).isSharedWith(out));   // a second pass changes nothing
    QCOMPARE(visibleText(out), text);
}

void TestHtmlBounds::hostileReplyIsShownReshaped_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("limit");

    QTest::newRow("18 nested tables (854 bytes)") << page(rep(kTable, 18) + "x" + rep(kTableEnd, 18)) << "таблиц";
    QTest::newRow("100,000 nested div") << page(rep("<div>", 100000) + "x" + rep("</div>", 100000)) << "элементов";
    QTest::newRow("400 KB word") << page("<p>" + QString(400000, QLatin1Char('w')) + "</p>") << "слово";
}

// Through the module: shown within the limits (the layout finishes), the
// text as received kept, one log line per limit; the viewer works on.
void TestHtmlBounds::hostileReplyIsShownReshaped()
{
    QFETCH(QString, html);
    QFETCH(QString, limit);

    DocFixture f;
    QVERIFY(f.show(html + QStringLiteral("<p>конец</p>"), QStringLiteral("reports/hostile.html")));
    QCOMPARE(f.view->m_htmlText, html + QStringLiteral("<p>конец</p>"));
    QVERIFY(f.viewText().endsWith(QStringLiteral("конец")));
    QVERIFY(withinLimits(CTavHtmlBounds::measure(f.view->m_document->toHtml())));
    QStringList lines;
    for (const TavLogLine& l : f.log()) {
        if (l.source == kLoadSource)
            lines << l.text;
    }
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(QStringLiteral("Документ reports/hostile.html: ")) && lines.first().contains(limit),
             qPrintable(lines.first()));

    QVERIFY(f.show(QStringLiteral("<p>следующий</p>"), QStringLiteral("next.html")));
    QCOMPARE(f.viewText(), QStringLiteral("следующий"));
}

void TestHtmlBounds::oversizedReplyIsRefusedAndOldDocumentStays()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Прежний отчёт</p>"), QStringLiteral("day.html")));
    QByteArray big = "<p>";
    big += QByteArray(int(kMaxDocumentBytes) - 3, 'a');   // one byte above the limit with the tail below
    big += " </p>";
    f.backend.setFile("reports", "big.html", big);

    QVERIFY(!f.view->LoadServerFile(QStringLiteral("reports/big.html"), true));
    QCOMPARE(f.viewText(), QStringLiteral("Прежний отчёт"));
    QCOMPARE(f.view->m_htmlText, QStringLiteral("<p>Прежний отчёт</p>"));
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("day.html"));
    const QList<TavLogLine> log = f.log();
    QCOMPARE(log.size(), 2);
    QCOMPARE(log.at(0).text, QStringLiteral("Ошибка чтения файла reports/big.html"));
    QVERIFY2(log.at(1).text.contains(QString::number(kMaxDocumentBytes)), qPrintable(log.at(1).text));
    for (const TavLogLine& l : log) {
        QCOMPARE(l.level, 2);
        QCOMPARE(l.source, kLoadSource);
    }
}

enum class Road { LocalFile, NoPeriodButton };
Q_DECLARE_METATYPE(Road)

void TestHtmlBounds::otherRoadsShowReshaped_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<QString>("source");

    QTest::newRow("local file") << Road::LocalFile << "CTavViewHtml::slot_fileDialogSelected";
    QTest::newRow("retrospective without a period") << Road::NoPeriodButton << QString();
}

// The local file and the button that shows the received text again hand
// the toolkit the bounded text too, never the text as it came.
void TestHtmlBounds::otherRoadsShowReshaped()
{
    QFETCH(Road, road);
    QFETCH(QString, source);

    // A long word: the bounded text is told from the received one by its
    // zero-width spaces, and either is shown fast.
    const QString word(3 * CTavHtmlBounds::kMaxRunLength, QChar(0x436));
    const QString html = page("<p>" + word + "</p>");
    DocFixture f;
    if (road == Road::LocalFile) {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("deep.html"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        file.close();
        f.view->slot_fileDialogSelected(path);
        QCOMPARE(f.view->m_htmlText, html);
        bool logged = false;
        for (const TavLogLine& l : f.log())
            logged = logged || (l.source == source && l.text.contains(QStringLiteral("слово")));
        QVERIFY(logged);
    } else {
        QVERIFY(f.show(html));
        f.view->m_document->clear();
        f.view->OnNoSelectTimeButtonClick(false);
    }
    QCOMPARE(f.viewText().count(QChar(0x200B)), 2);
    QCOMPARE(f.viewText().remove(QChar(0x200B)), word);
}

QTEST_MAIN(TestHtmlBounds)
#include "tst_htmlbounds.moc"
