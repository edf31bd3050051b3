// The document bounds: what the pass measures (nesting as the toolkit
// builds it), that real reports go to the toolkit exactly as they came,
// that hostile documents come out within every limit with all their text,
// and what the module does with them (shown reshaped, or refused with the
// old document kept).
#include "CTavDocumentPreparer.h"
#include "CTavHtmlBounds.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QtTest>

namespace {

QString rep(const QString& s, int n)
{
    return s.repeated(n);
}

// Puts the body two levels deep, in html and body, and adds four elements to the count: html,
// head, meta and body.
QString page(const QString& body)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>") + body
           + QStringLiteral("</body></html>");
}

// A report as the server's generator writes it: a table of rows with a key
// link in each.
QString rowsReport(int rows)
{
    // The first arg() fills the four places of %1 at once. For i = 25 the row reads "№25, фидер 1"
    // with the value 6.25. With the header row, 50,000 rows make 200,004 cells in four columns.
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
    // Goes through the toolkit, so it shows what survives parsing and not what the text contains.
    // Images come out as object replacement characters and are dropped, so leaving out images does
    // not change the result; the expected strings are written without white space for the same
    // reason.
    QTextDocument doc;
    doc.setHtml(html);
    QString out;
    for (QChar c : doc.toPlainText()) {
        if (!c.isSpace() && c != QChar(0x200B) && c != QChar(0x25CC) && c != QChar::ObjectReplacementCharacter)
            out += c;
    }
    return out;
}

// Figures compared with 0 count things the pass had to repair or leave out, so a document in order
// has none of them; the others are amounts held to a limit. The tests use the function both ways:
// it must hold for accepted and reshaped text, and fail for hostile text as it came.
bool withinLimits(const CTavHtmlBounds::Figures& f)
{
    return f.tableDepth <= CTavHtmlBounds::kMaxTableDepth && f.elementDepth <= CTavHtmlBounds::kMaxElementDepth
           && f.longestRun <= CTavHtmlBounds::kMaxRunLength && f.longestMarks <= CTavHtmlBounds::kMaxMarks
           && f.strayTableParts == 0 && f.longestBlock <= CTavHtmlBounds::kMaxBlockLength
           && f.styleChars <= CTavHtmlBounds::kMaxStyleChars && f.droppedStyles == 0
           && f.largestSpan <= CTavHtmlBounds::kMaxSpan && f.tableColumns <= CTavHtmlBounds::kMaxTableColumns
           && f.tableCells <= CTavHtmlBounds::kMaxTableCells && f.cutTables == 0 && f.referencedNames == 0
           && f.costlyStyles == 0 && f.styleCost <= CTavHtmlBounds::kMaxStyleCost
           && f.lineBreaks <= CTavHtmlBounds::kMaxLineBreaks && f.anchors <= CTavHtmlBounds::kMaxAnchors
           && f.images <= CTavHtmlBounds::kMaxImages
           && f.styleAttributes <= CTavHtmlBounds::kMaxStyleAttributes && f.droppedLinks == 0
           && f.blocks <= CTavHtmlBounds::kMaxBlocks && f.namelessTags == 0
           && f.keptElements <= CTavHtmlBounds::kMaxElements;
}

// The tables the toolkit builds for html: the cells of all their grids
// (rows × columns), the most columns of one, the largest span of a cell.
struct BuiltTables {
    // 64 bits, because rows times columns are added up over the tables of a document.
    int64_t cells = 0;
    int columns = 0;
    int span = 0;
};

// Lets the toolkit build the document and then walks its frames. Nested tables are child frames of
// the table around them, so the queue takes the children of each frame it visits. The sum
// therefore covers inner and outer tables.
BuiltTables builtTables(const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    BuiltTables built;
    QList<QTextFrame*> frames = doc.rootFrame()->childFrames();
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeFirst();
        // The children are queued before the type is looked at, so a table inside a frame that is
        // no table is still found.
        frames += frame->childFrames();
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        // Counts the whole grid, with the places that short rows leave empty. Rows of 3, 1, 0 and
        // 2 cells give 4 x 3 = 12.
        built.cells += int64_t(table->rows()) * table->columns();
        built.columns = std::max(built.columns, table->columns());
        for (int r = 0; r < table->rows(); ++r) {
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                built.span = std::max({built.span, cell.rowSpan(), cell.columnSpan()});
            }
        }
    }
    return built;
}

QStringList times(const QString& row, int n)
{
    QStringList rows;
    for (int i = 0; i < n; ++i)
        rows << row;
    return rows;
}

// A table of rows, each of the cells given.
QString table(const QStringList& rows)
{
    // The rows bring their own <td> tags and leave them open. The list "<td>a", "<td>b" becomes
    // two rows, an empty string becomes a row without cells, and a cell may hold the text of
    // another call, which nests the tables.
    return "<table border=\"1\"><tr>" + rows.join("</tr><tr>") + "</tr></table>";
}

// Opens a table down to its first cell, so repeating it n times nests n tables and goes 3n levels
// deep. Repeating the ending as often closes them from the inside out.
const QString kTable = QStringLiteral("<table border=\"1\"><tr><td>");
const QString kTableEnd = QStringLiteral("</td></tr></table>");
const QString kLoadSource = QStringLiteral("CTavViewHtml::LoadServerFile");

} // namespace

// The first tests hold the measuring pass against worked figures and against the toolkit, the
// middle ones hold the reshaped text against the limits, and the last three go through the viewer.
// The bounded text is measured again in many places, so a wrong measure would make the later tests
// worthless; look at the measuring tests first when several fail.
class TestHtmlBounds : public QObject {
    Q_OBJECT
private slots:
    void measures_data();
    void measures();
    void measuresBlocksAndStyles_data();
    void measuresBlocksAndStyles();
    void measuresTablesAsTheToolkitBuildsThem_data();
    void measuresTablesAsTheToolkitBuildsThem();
    void readsTagsAsTheToolkitDoes_data();
    void readsTagsAsTheToolkitDoes();
    void realDocumentsPassUntouched_data();
    void realDocumentsPassUntouched();
    void hostileDocumentsComeOutBounded_data();
    void hostileDocumentsComeOutBounded();
    void tableEndsBeforeARowWithoutACell_data();
    void tableEndsBeforeARowWithoutACell();
    void documentsBeyondTheBlocksAreCut_data();
    void documentsBeyondTheBlocksAreCut();
    void documentsBeyondTheElementsAreCut();
    void splitKeepsWordsAndWhiteSpace_data();
    void splitKeepsWordsAndWhiteSpace();
    void stylesBeyondTheBudgetAreLeftOut();
    void hostileReplyIsShownReshaped_data();
    void hostileReplyIsShownReshaped();
    void oversizedReplyIsRefusedAndOldDocumentStays();
    void otherRoadsShowReshaped_data();
    void otherRoadsShowReshaped();
};

// The depth is the deepest point reached, with the toolkit's habits of closing tags, and the run
// is the longest stretch of characters without a place to break a line.
void TestHtmlBounds::measures_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("elementDepth");
    QTest::addColumn<int>("tableDepth");
    QTest::addColumn<int>("longestRun");

    QTest::newRow("closed divs") << "<div><div>ab</div></div><div>c</div>" << 2 << 0 << 2;
    QTest::newRow("unclosed divs nest") << "<div><div><div>x" << 3 << 0 << 1;
    // The </div> closes b, span and div together. The next div starts again at level 1, so the
    // maximum stays at 3.
    QTest::newRow("close tag closes up to its own open tag") << "<div><span><b>x</div><div>y" << 3 << 0 << 1;
    QTest::newRow("close tag without open tag is passed over") << "<div></span></table>x" << 1 << 0 << 1;
    QTest::newRow("p and li do not nest in themselves") << "<ul><li>a<li>b<li>c</ul><p>a<p>b<p>c" << 2 << 0 << 1;
    QTest::newRow("nested lists nest") << rep("<ul><li>", 5) << 10 << 0 << 0;
    // br, img, hr and meta add no level, while <span/> does: the toolkit takes it for an opening
    // tag, and x stands inside it.
    QTest::newRow("void tags take no children, self-closed ones count as open")
        << "<br><img src=\"a.png\"><hr><span/>x<meta>" << 1 << 0 << 1;
    QTest::newRow("cells go to their row, rows to their table")
        << "<table><tr><td>a<td>b<tr><td>c</table>" << 3 << 1 << 1;
    // Table, row and cell are three levels, so three unclosed tables reach 9.
    QTest::newRow("unclosed nested tables") << rep("<table><tr><td>", 3) + "x" << 9 << 3 << 1;
    QTest::newRow("closing tags inside comments do not count")
        << rep("<table><tr><td><!-- </td></tr></table> -->", 3) + "x" << 9 << 3 << 1;
    QTest::newRow("unterminated comment hides the rest") << "<div><!-- <div><div>" << 1 << 0 << 0;
    QTest::newRow("a '/' with more of the tag after it") << "<div / x><div>y" << 2 << 0 << 1;
    // &#x64; and &#100; are 'd' and &#68; is 'D', so both tags open cells of one row and the last
    // one closes a cell.
    QTest::newRow("numeric references in names: cells of one row")
        << "<table><tr><t&#x64;>a<T&#68;>b</t&#100;>" << 3 << 1 << 1;
    QTest::newRow("'>' inside a quoted attribute") << "<div title=\"a>b<div>\"><div>x</div></div>" << 2 << 0 << 1;
    // ab, cd, the one character of &amp; and ef make 7. The space ends the run, and gh is shorter.
    QTest::newRow("run goes on across inline tags and references") << "ab<b>cd</b>&amp;ef gh" << 1 << 0 << 7;
    QTest::newRow("run ends at block tags") << "abc<br>de<p>fgh</p>ij" << 1 << 0 << 3;
    // The literal is cut before "ef" because a hex escape takes every hex digit that follows it,
    // and e and f are hex digits. The next row cuts before "b" for the same reason. The two
    // no-break spaces count as characters: 2 + 1 + 2 + 1 + 2 = 8.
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

void TestHtmlBounds::measuresBlocksAndStyles_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("longestBlock");
    QTest::addColumn<int>("styleChars");

    // Two letters, a break, two letters, a break and one letter: 7.
    QTest::newRow("br is a character of its block, not its end") << "<p>ab<br>cd<br/>e</p>" << 7 << 0;
    QTest::newRow("an image weighs as several characters")
        << "<p>ab<img src=\"x\">c</p>" << 3 + CTavHtmlBounds::kImageChars << 0;
    QTest::newRow("block tags end blocks") << "<p>abc</p>de<div>f</div><li>gh<h1>i</h1>" << 3 << 0;
    QTest::newRow("cells are blocks") << "<table><tr><td>abc<td>de</table>" << 3 << 0;
    // Runs of white space count as one, also across the inline tag, which leaves "a b c", 5
    // characters.
    QTest::newRow("white space folds outside pre") << "<p>a  \n\n  b <b> </b> c</p>" << 5 << 0;
    // The line feed ends the first block of 4 characters; the second line keeps its two leading
    // spaces and comes to 11.
    QTest::newRow("pre keeps white space, its lines are blocks") << "<pre>a  b\n  long line</pre>" << 11 << 0;
    QTest::newRow("style content is no text") << "<style>p { color: red }</style><p>ab</p>" << 2 << 16;
    // The content counts once for each close tag met in it, the one that ends it included.
    // "p{}</b>q{}" is 10 characters and is parsed at </b> and at </STYLE>, hence 20.
    QTest::newRow("style parsed again at each close tag inside") << "<style>p{}</b>q{}</STYLE>" << 0 << 20;
    QTest::newRow("style elements add up, unclosed to the end") << "<style>a{}</style><style>b{}" << 0 << 6;
    // The </p> ends the style, so "text" is visible and makes the longest block. The content
    // before it is 10 characters with two close tags, 20 again.
    QTest::newRow("style closed by the close tag of an element around it")
        << "<p><style>a{}</b>b{}</p>text</style>" << 4 << 20;
    QTest::newRow("style attributes are not counted") << "<p style=\"color: red\">ab</p>" << 2 << 0;
    QTest::newRow("style closed by a quoted close tag") << "<style>a{}</\"style\"><p>ab</p>" << 2 << 3;
    QTest::newRow("style closed by a close tag with a space after '<'") << "<style>a{}< /style><p>ab</p>" << 2 << 3;
    // Close tags inside a quoted value or a comment do not end the style, but their characters are
    // content: 3 + 16 + 17 + 3 = 39, counted once.
    QTest::newRow("no close tag in a quoted attribute or a comment")
        << "<style>a{}<x y=\"</style>\"><!-- </style> -->b{}</style><p>ab</p>" << 2 << 39;
}

void TestHtmlBounds::measuresBlocksAndStyles()
{
    QFETCH(QString, html);
    QFETCH(int, longestBlock);
    QFETCH(int, styleChars);

    const CTavHtmlBounds::Figures f = CTavHtmlBounds::measure(html);
    QCOMPARE(f.longestBlock, longestBlock);
    QCOMPARE(f.styleChars, int64_t(styleChars));
}

void TestHtmlBounds::measuresTablesAsTheToolkitBuildsThem_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("columns");

    QTest::newRow("short rows: the longest sets the columns")
        << table({"<td>a<td>b<td>c", "<td>d", "", "<td>e<td>f"}) << 12 << 3;
    QTest::newRow("colspan") << table({"<td colspan=\"3\">a", "<td>b<td>c"}) << 6 << 3;
    // The first cell holds column 1 of rows 1 to 3, so c and d move to columns 2 and 3. Four rows
    // of three columns are 12 cells.
    QTest::newRow("a rowspan pushes the cells of the rows below to the right")
        << table({"<td rowspan=\"3\">a<td>b", "<td>c<td>d", "<td>e<td>f", "<td>g<td>h"}) << 12 << 3;
    // Each cell starts to the right of the spans still open above it, at columns 1, 3 and 5, which
    // makes 6 columns. A rowspan of 9 adds no rows below the last one, so the grid is 3 x 6 = 18.
    QTest::newRow("each row's cell after the spans above it")
        << table({"<td colspan=\"2\" rowspan=\"9\">a", "<td colspan=\"2\" rowspan=\"9\">b",
                  "<td colspan=\"2\" rowspan=\"9\">c"})
        << 18 << 6;
    // The second row's c starts in column 1 and runs over column 2, which b holds from above, to
    // column 3. d takes column 4, and two rows of four are 8.
    QTest::newRow("a span over a column held from above")
        << table({"<td>a<td rowspan=\"2\">b", "<td colspan=\"3\">c<td>d"}) << 8 << 4;
    QTest::newRow("rows in sections, a caption")
        << "<table><caption>t</caption><thead><tr><th>a<th>b</thead><tbody><tr><td>c</tbody>"
           "<tfoot><tr><td>d<td>e<td>f</tfoot></table>"
        << 9 << 3;
    // Outer and inner table are 2 x 2 each, so the cells add up to 8, while the column figure is
    // the widest single table's.
    QTest::newRow("nested tables add up")
        << table({"<td>" + table({"<td>a<td>b", "<td>c"}) + "<td>d", "<td>e"}) << 8 << 2;
    // The inner table has one cell. The next <td> belongs to the outer row, which becomes 1 + 4 =
    // 5 columns wide: 6 cells in both.
    QTest::newRow("a cell closes a table nested in its row's cell")
        << "<table><tr><td>a<table><tr><td>b</table><td colspan=\"4\">c</table>" << 6 << 5;
    // <tr/> still counts as a row of the grid, an empty one, while <table/> adds no cells: 4 rows
    // of 3 columns.
    QTest::newRow("self-closed rows and tables hold nothing")
        << "<table><tr><td>a<td>b</tr><tr/><tr><td>c</td><table/></tr><tr><td>d<td>e<td>f</table>" << 12 << 3;
    // In the first cell "x" is no number and the 4 stays; in the second the 2 replaces the 9. The
    // table is 4 wide, in two rows.
    QTest::newRow("the last value that reads as a number counts")
        << table({"<td colspan=\"4\" colspan=\"x\">a", "<td colspan=\"9\" colspan=\"2\">b"}) << 8 << 4;
    QTest::newRow("a name without a value is 1") << table({"<td colspan=\"4\" colspan>a", "<td>b<td>c"}) << 4 << 2;
    QTest::newRow("quoted and upper-case names, white space around the value")
        << table({"<td \"COLSPAN\"=' 3 '>a", "<td ROWSPAN=2>b"}) << 6 << 3;
    // &#97; is 'a' and &#51; is '3', so the first cell is three columns wide. The no-break space
    // after the 2 is trimmed like other white space.
    QTest::newRow("references in a name and a value")
        << table({"<td colsp&#97;n=\"&#51;\">a", "<td colspan=\"2&nbsp;\">b"}) << 6 << 3;
    QTest::newRow("values that are no number") << table({"<td colspan=\"3x\" rowspan=1e2>a", "<td colspan=0x10>b"})
                                               << 2 << 1;
    QTest::newRow("references the toolkit does not read as numbers")
        << table({"<td colspan=\"&#51\">a", "<td colspan=\"&#x33 ;\">b", "<td colspan='&#51;'>c"}) << 3 << 1;
    // Neither colspan counts. If one of them were read, the single row would be 5 columns wide or
    // more.
    QTest::newRow("no attributes without white space after the name")
        << "<table><tr><td=x colspan=5>a<td\"x\" colspan=5>b</table>" << 1 << 1;
    QTest::newRow("zero and negative spans are 1") << table({"<td colspan=0 rowspan=-3>a<td>b", "<td>c"}) << 4 << 2;
}

// The grid the pass follows is the one the toolkit allocates: for a table
// within the limits, its figures are the toolkit's own.
void TestHtmlBounds::measuresTablesAsTheToolkitBuildsThem()
{
    QFETCH(QString, html);
    QFETCH(int, cells);
    QFETCH(int, columns);

    // The expected numbers are held against the toolkit first and the pass against the toolkit
    // after that. If the first pair fails, the row or the toolkit's behaviour has changed; if only
    // the second does, the pass is at fault.
    const BuiltTables built = builtTables(html);
    QCOMPARE(built.cells, int64_t(cells));
    QCOMPARE(built.columns, columns);
    const CTavHtmlBounds::Figures f = CTavHtmlBounds::measure(html);
    QCOMPARE(f.tableCells, built.cells);
    QCOMPARE(f.tableColumns, built.columns);
    // Equal text would not be enough: isSharedWith() holds only when the result uses the same
    // string data, which shows that nothing was rebuilt.
    QVERIFY(CTavHtmlBounds::bounded(html).isSharedWith(html));
}

void TestHtmlBounds::readsTagsAsTheToolkitDoes_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("tableDepth");   // the toolkit's, and the pass's
    QTest::addColumn<QString>("text");     // what must stay visible, without white space

    // &#97; is 'a', so the toolkit sees eight nested tables where a search for "<table" in the
    // text finds none.
    const QString nested = rep("<t&#97;ble><tr><td>" + QStringLiteral("ячейка"), 8);
    QTest::newRow("table names written with numeric references") << page(nested) << 8 << rep("ячейка", 8);
    QTest::newRow("names with named references are left out")
        << page(rep("<x&amp;>" + kTable + "a", 3) + rep("</x&amp;>b", 3)) << 3 << "aaabbb";
    QTest::newRow("cell names written with references")
        << page(rep("<table><tr><t&#x64;>" + QStringLiteral("ячейка"), 8)) << 8 << rep("ячейка", 8);
    // The value runs on past the quote after the backslash and ends at the quote after a=, so the
    // '>' closes the tag and the tables behind it are real. A pass that ended the value at the
    // first quote would take them for part of the next value.
    QTest::newRow("a single quote after a backslash does not end a value")
        << page("<p title='\\' a='>" + rep(kTable + "x", 8) + "</p>") << 8 << rep("x", 8);
    // The quote after title= opens no value here, since the attributes ended at the separator. The
    // '>' ends the tag and the tables follow.
    QTest::newRow("a paragraph separator ends the attributes")
        << page("<p" + QString(QChar(QChar::ParagraphSeparator)) + "title=\">" + rep(kTable + "x", 8))
        << 8 << rep("x", 8);
}

// The pass reads a tag's extent and name as the toolkit does, so that no
// spelling hides a table from it: where it cannot follow the toolkit (a
// named reference in a name), the tag is left out.
void TestHtmlBounds::readsTagsAsTheToolkitDoes()
{
    QFETCH(QString, html);
    QFETCH(int, tableDepth);
    QFETCH(QString, text);

    const CTavHtmlBounds::Figures before = CTavHtmlBounds::measure(html);
    QCOMPARE(before.tableDepth, tableDepth);
    const QString out = CTavHtmlBounds::bounded(html);
    const CTavHtmlBounds::Figures after = CTavHtmlBounds::measure(out);
    QVERIFY(withinLimits(after));
    QCOMPARE(visibleText(out), text);
    // What the toolkit builds of the result is what the pass measured of it.
    QVERIFY(builtTables(out).cells <= after.tableCells);
}

void TestHtmlBounds::realDocumentsPassUntouched_data()
{
    QTest::addColumn<QString>("html");

    const QDir reports(QStringLiteral(TAV_SAMPLE_REPORTS));
    const QStringList names = reports.entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    // The sample directory is set by the build. An empty or wrong one must not pass as "no report
    // was changed".
    QVERIFY(!names.isEmpty());
    for (const QString& name : names) {
        QFile file(reports.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QTest::newRow(qPrintable(QStringLiteral("sample ") + name)) << QString::fromUtf8(file.readAll());
    }
    QTest::newRow("1,000 rows") << rowsReport(1000);
    QTest::newRow("50,000 rows") << rowsReport(50000);
    // The 14 levels taken off the divs make room for html, body and the three levels of each
    // table. The space before the second 'a' ends the long run, so the run and the marks are each
    // tried at their own limit.
    QTest::newRow("everything just at its limit")
        << page(rep(kTable, CTavHtmlBounds::kMaxTableDepth) + rep("<div>", CTavHtmlBounds::kMaxElementDepth - 14)
                + QString(CTavHtmlBounds::kMaxRunLength, QLatin1Char('a')) + " a"
                + QString(CTavHtmlBounds::kMaxMarks, QChar(0x301)));
    // The first table is a single row as wide as the largest span; its rowspan adds no rows. The
    // second is built one row short of the cell limit, and that row's worth of cells leaves room
    // for the first table in the document's sum.
    QTest::newRow("tables just at their limits")
        << page(table({"<td colspan=\"" + QString::number(CTavHtmlBounds::kMaxSpan) + "\" rowspan=\""
                           + QString::number(CTavHtmlBounds::kMaxSpan) + "\">a"})
                + "<table>"
                + rep("<tr>" + rep("<td></td>", CTavHtmlBounds::kMaxTableColumns) + "</tr>",
                      int(CTavHtmlBounds::kMaxTableCells / CTavHtmlBounds::kMaxTableColumns) - 1)
                + "</table>");
    // Neither <p> nor <li> is ever closed, yet they do not nest in themselves, so 10,000 of them
    // must not count as depth.
    QTest::newRow("tag soup of paragraphs and items") << page(rep("<p>абзац", 5000) + rep("<li>пункт", 5000));
    // The paragraph stops a few characters short of the limit with its <br> counted as one. Each
    // line of the pre is a block of the full length. In the cell a line feed and two spaces fold
    // into one, so a word weighs 6.
    QTest::newRow("blocks just at their limit")
        << page("<p>" + rep("abcd ", CTavHtmlBounds::kMaxBlockLength / 5 - 2) + "abcd<br>e</p><pre>"
                + rep(rep("x ", CTavHtmlBounds::kMaxBlockLength / 2) + "\n", 3) + "</pre><table><tr><td>"
                + rep("слово\n  ", CTavHtmlBounds::kMaxBlockLength / 6) + "</td></tr></table>");
    QTest::newRow("50,000 rows under a sheet of their own")
        << rowsReport(50000).replace("</head>", "<style>td { padding: 2px } th { font-weight: bold } a { color: #0645ad }"
                                                + rep("td.c{ color: red } p.n { margin: 0 }", 10) + "</style></head>");
    // The counterpart of the hostile row with class="c" on its cells: same rules and same number
    // of cells, but no cell here has a class for td.c to match, so the sheet stays.
    QTest::newRow("400 td.c rules on 10,000 cells without attributes")
        << page("<style>" + rep("td.c{color:red}\n", 400) + "</style>" + table(times(rep("<td>я", 5), 2000)));
    // The two elements add up exactly to the budget: one half, then the other half less 10
    // characters, then the 10 characters of "p { x: y }". The 5,000 style attributes must not be
    // charged to it.
    QTest::newRow("style elements just at their budget, a style attribute on every paragraph")
        << ("<html><head><style>" + QString(int(CTavHtmlBounds::kMaxStyleChars) / 2, QLatin1Char(' '))
            + "</style><style>" + QString(int(CTavHtmlBounds::kMaxStyleChars) / 2 - 10, QLatin1Char(' '))
            + "p { x: y }</style></head><body>"
            + rep("<p style=\"color: #123456; margin: 1px; font-weight: bold\">абзац</p>", 5000) + "</body></html>");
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
    // Each row names the text that has to survive and a word of the limit that has to be reported.
    // A row may be above several limits, so only the named one is looked for.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");   // what must stay visible, without white space
    QTest::addColumn<QString>("limit");  // a word of the log line

    const QString cell = QStringLiteral("ячейка");
    QTest::newRow("20 nested tables") << page(rep(kTable + cell, 20) + "x" + rep(kTableEnd, 20))
                                      << rep(cell, 20) + "x" << "таблиц";
    QTest::newRow("20 nested tables unclosed") << page(rep(kTable + cell, 20) + "x") << rep(cell, 20) + "x"
                                               << "таблиц";
    // Taken for real closing tags, the ones in the comments would make this look like tables side
    // by side.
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
    // Five letters in each of 1,000 <b> elements are one word of 5,000, because inline tags give
    // no place to break a line.
    QTest::newRow("word across inline tags") << page("<p>" + rep("<b>wwwww</b>", 1000) + "</p>")
                                             << QString(5000, QLatin1Char('w')) << "слово";
    QTest::newRow("20,000 &amp;") << page("<p>" + rep("&amp;", 20000) + "</p>") << QString(20000, QLatin1Char('&'))
                                  << "слово";
    QTest::newRow("cells without rows in nested tables")
        << page(rep("<table><td>" + cell, 12) + "x") << rep(cell, 12) + "x" << "вне строки";
    QTest::newRow("rows and cells outside any table") << page(rep("<div><tr><td>" + cell, 12)) << rep(cell, 12)
                                                      << "вне строки";
    QTest::newRow("60,000 characters of words in one paragraph") << page("<p>" + rep("слово ", 10000) + "</p>")
                                                                << rep("слово", 10000) << "абзац";
    // Two words, a space and a break are 12 characters, and 5,000 times that is 60,000. The <b>
    // stays open across the whole block, so text after a split must still come out bold inside the
    // same cell.
    QTest::newRow("the same with br, in a cell two tables deep, in bold")
        << page(rep(kTable, 2) + "<b>" + rep("слово слово<br>", 5000) + "</b>" + rep(kTableEnd, 2))
        << rep("слово", 10000) << "абзац";
    QTest::newRow("paragraph of one 30,000-letter word") << page("<p>" + QString(30000, QChar(0x436)) + "</p>")
                                                         << QString(30000, QChar(0x436)) << "абзац";
    // Tables beyond the depth limit lose their tags, and with them the cell borders that kept the
    // words apart. 4,000 words of five letters then stand in one block, which needs the block
    // limit as well.
    QTest::newRow("flattened tables make one long cell")
        << page(rep(kTable, 8) + rep("слово</td><td>", 4000) + rep(kTableEnd, 8)) << rep("слово", 4000) << "абзац";
    QTest::newRow("lines of words, the limit reached at a line feed") << page("<p>x" + rep("abcd\n", 3000) + "</p>")
                                                                   << "x" + rep("abcd", 3000) << "абзац";
    QTest::newRow("marks of words in one paragraph") << page("<p>" + rep("a" + QString(20, QChar(0x301)) + " ", 1000) + "</p>")
                                                     << rep("a" + QString(20, QChar(0x301)), 1000) << "абзац";
    // The rule is 20 characters long, so the element holds 100,000.
    QTest::newRow("style elements beyond the budget")
        << page("<style>" + rep("p.c { color: red; }\n", 5000) + "</style><p class=\"c\">текст</p>") << "текст"
        << "стили";
    QTest::newRow("style beyond the budget closed by the paragraph around it")
        << page("<p><style>" + rep("p.c { color: red; }\n", 5000) + "</p>текст</style>") << "текст" << "стили";
    // 2,000 times 21 characters are 42,000, and they are parsed at 2,001 close tags, which makes
    // 84,042,000 characters of work out of a small element.
    QTest::newRow("small style, parsed again at each of its close tags")
        << page("<style>" + rep("p { color: red; }</b>", 2000) + "</style><p>текст</p>") << "текст" << "стили";
    // Each row starts to the right of the spans above it, so as written the table would be 50 x
    // 100,000 = 5,000,000 columns wide and 250,000,000 cells large.
    QTest::newRow("50 rows of colspan and rowspan 100,000 (2,737 bytes)")
        << page("<table border=\"1\">" + rep("<tr><td colspan=\"100000\" rowspan=\"100000\">x</td></tr>", 50) + "</table>")
        << rep("x", 50) << "объединение";
    QTest::newRow("10 rows of colspan and rowspan 100,000")
        << page("<table border=\"1\">" + rep("<tr><td colspan=\"100000\" rowspan=\"100000\">x</td></tr>", 10) + "</table>")
        << rep("x", 10) << "столбцов";
    // As written, 5 x 20,000,000 columns in five rows are 500,000,000 cells, asked for by a few
    // hundred bytes.
    QTest::newRow("5 rows of colspan and rowspan 20,000,000 (372 bytes)")
        << page("<table border=\"1\">" + rep("<tr><td colspan=\"20000000\" rowspan=\"20000000\">x</td></tr>", 5)
                + "</table>")
        << rep("x", 5) << "объединение";
    // &#x61; is 'a', &#x31; and &#49; are '1': both spans read 100000, and a search for "colspan"
    // in the text misses the first.
    QTest::newRow("spans written with references")
        << page(table(times("<td colsp&#x61;n=\"&#x31;00000\" rowspan=\"&#49;00000&nbsp;\">x", 10))) << rep("x", 10)
        << "объединение";
    QTest::newRow("a row of 1,500 cells") << page(table({rep("<td>x", 1500), "<td>y"})) << rep("x", 1500) + "y"
                                          << "столбцов";
    // The first row's 500 columns are given to the short rows too: 10,001 rows make 5,000,500
    // cells out of 10,500 written ones.
    QTest::newRow("one wide row, 10,000 short ones (5,000,000 cells)")
        << page(table(QStringList{rep("<td>", 500)} + times("<td>y", 10000))) << rep("y", 10000) << "ячеек";
    // Each table is 100 rows by 1,000 columns, 100,000 cells. Ten of them are 1,000,000, so the
    // limit has to be kept over the document and not per table.
    QTest::newRow("tables that fill the cells of the document one after another")
        << page(rep(table(QStringList{"<td colspan=\"1000\">x"} + times("", 99)), 10)) << rep("x", 10) << "ячеек";
    // The later cells have no <tr>. Once each has a row of its own, 601 rows of 1,000 columns are
    // 601,000 cells, so the rows the pass adds must be counted too.
    QTest::newRow("cells given rows beyond the cells")
        << page("<table><tr><td colspan=\"1000\">x</td></tr>" + rep("<td>y</td></tr>", 600) + "</table>")
        << "x" + rep("y", 600) << "ячеек";
    // "<= b" also reads as a tag without a name, which runs to the next '>'. That is why the
    // expected text ends at the a.
    QTest::newRow("a tag without a name before a cell of 1,000 columns")
        << page(table({"<><td colspan=\"1000\">x", "<td>y"}) + "a <= b") << "xya" << "без имени";
    QTest::newRow("2,000 combining marks") << page("<p>a" + QString(2000, QChar(0x301)) + "</p>")
                                           << "a" + QString(2000, QChar(0x301)) << "знаков";
    // No such reference exists, so its nine characters are shown as written. With the space they
    // come to 20,000 in one block, not 2,000.
    QTest::newRow("references the toolkit does not resolve are their letters")
        << page("<p>" + rep("&zzzzzzz; ", 2000) + "</p>") << rep("&zzzzzzz;", 2000) << "абзац";
    QTest::newRow("images in one paragraph") << page("<p>a" + rep("<img src=\"x\">", 2000) + "b</p>") << "ab"
                                             << "абзац";
    QTest::newRow("images beyond their limit, the text between them kept")
        << page(rep("<img src=\"x\">и ", int(CTavHtmlBounds::kMaxImages) + 10))
        << rep("и", int(CTavHtmlBounds::kMaxImages) + 10) << "изображений";
    QTest::newRow("line breaks beyond their limit, and beyond the elements")
        << page("<p>x" + rep("<br>", int(CTavHtmlBounds::kMaxElements) + 10) + "y</p>") << "xy" << "переводов";
    QTest::newRow("links beyond their limit")
        << page(rep("<a href=\"keylink=K\">к</a> ", int(CTavHtmlBounds::kMaxAnchors) + 10))
        << rep("к", int(CTavHtmlBounds::kMaxAnchors) + 10) << "ссылок";
    QTest::newRow("style attributes beyond their limit")
        << page(rep("<span style=\"color: red\">с</span> ", int(CTavHtmlBounds::kMaxStyleAttributes) + 10))
        << rep("с", int(CTavHtmlBounds::kMaxStyleAttributes) + 10) << "атрибутов style";
    // "p{color:red}" is 12 characters, so the name of the sheet alone carries 1,200,000. Here the
    // link is what has to go.
    QTest::newRow("a link naming a data: style sheet of 1.2 MB")
        << page("<link rel=\"stylesheet\" type=\"text/css\" href=\"data:text/css," + rep("p{color:red}", 100000)
                + "\"><p>текст</p>")
        << "текст" << "link";
    // 400 rules against 5,000 paragraphs are 2,000,000 pairs, from a sheet of 8,000 characters
    // that is well within the ordinary size of a style element.
    QTest::newRow("8 KB of p+p rules on 5,000 paragraphs")
        << page("<style>" + rep("p+p { margin: 1px }\n", 400) + "</style>" + rep("<p>абзац</p>", 5000))
        << rep("абзац", 5000) << "сопоставление";
    QTest::newRow("450 td rules on 2,000 rows of 5 cells")
        << page("<style>" + rep("td { color: red }\n", 450) + "</style>"
                + table(times(rep("<td>я", 5), 2000)))
        << rep("я", 10000) << "сопоставление";
    QTest::newRow("400 td.c rules on 10,000 cells of class c")
        << page("<style>" + rep("td.c{color:red}\n", 400) + "</style>"
                + table(times(rep("<td class=\"c\">я", 5), 2000)))
        << rep("я", 10000) << "сопоставление";
    // The first element is cheap and the second is not; the cost has to be found although the
    // costly rules are not in the first one.
    QTest::newRow("costly rules in the second of two style elements")
        << page("<style>td { color: red }</style><style>" + rep("* { color: red }\n", 400) + "</style>"
                + table(times(rep("<td>я", 5), 2000)))
        << rep("я", 10000) << "сопоставление";
}

void TestHtmlBounds::hostileDocumentsComeOutBounded()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(QString, limit);

    CTavHtmlBounds::Figures before;
    const QString out = CTavHtmlBounds::bounded(html, &before);
    // Guards the row itself: a document within the limits would make the checks below hold without
    // showing anything.
    QVERIFY(!withinLimits(before));
    const QStringList excesses = CTavHtmlBounds::excesses(before);
    QVERIFY2(excesses.join('\n').contains(limit), qPrintable(excesses.join('\n')));

    const CTavHtmlBounds::Figures after = CTavHtmlBounds::measure(out);
    QVERIFY(withinLimits(after));
    // What the pass adds, such as new blocks and breaks, must itself stay within the limits. If it
    // did not, a second pass would change the text again.
    QVERIFY(CTavHtmlBounds::bounded(out).isSharedWith(out));   // a second pass changes nothing
    QCOMPARE(visibleText(out), text);
    // The tables the toolkit builds of it are within the limits too.
    const BuiltTables built = builtTables(out);
    QVERIFY2(built.columns <= CTavHtmlBounds::kMaxTableColumns, qPrintable(QString::number(built.columns)));
    QVERIFY(built.cells <= CTavHtmlBounds::kMaxTableCells);
}

void TestHtmlBounds::tableEndsBeforeARowWithoutACell_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");   // what must stay visible, without white space

    // The first row's cell spans all the columns into the second row,
    // whose own cell finds no column left.
    const QString spanned = "<table><tr><td rowspan=\"2\" colspan=\"" + QString::number(CTavHtmlBounds::kMaxTableColumns)
                            + "\">a</td></tr>\n";
    QTest::newRow("row of one cell") << page(spanned + "<tr><td>b</td></tr></table>") << "ab";
    // The text before the first cell leaves the table together with the row, and the order of
    // reading must stay: a, x, b, c.
    QTest::newRow("text and an inline element before the cell")
        << page(spanned + "<tr> <b>x</b><td>b</td><td>c</td></tr></table>") << "axbc";
}

void TestHtmlBounds::tableEndsBeforeARowWithoutACell()
{
    QFETCH(QString, html);
    QFETCH(QString, text);

    CTavHtmlBounds::Figures before;
    const QString out = CTavHtmlBounds::bounded(html, &before);
    // One table was ended early. The grid is then exactly one row of the full width; had the
    // second row stayed, it would be twice that number.
    QCOMPARE(before.cutTables, 1);
    // No row of empty cells stays in the table: the grid is the first row's.
    QCOMPARE(builtTables(out).cells, int64_t(CTavHtmlBounds::kMaxTableColumns));
    QVERIFY(withinLimits(CTavHtmlBounds::measure(out)));
    QCOMPARE(visibleText(out), text);
}

void TestHtmlBounds::documentsBeyondTheBlocksAreCut_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");   // what is shown, without white space

    const int blocks = int(CTavHtmlBounds::kMaxBlocks);
    QTest::newRow("empty paragraphs") << page(rep("<p></p>", blocks + 10)) << "…";
    QTest::newRow("lines of a pre") << page("<pre>" + rep("строка\n", blocks + 10) + "</pre>") << rep("строка", blocks) + "…";
    // The cut falls while b, div, cell and table are open, and the paragraph after the table is
    // not in the expected text: the cut ends the document, not just the list.
    QTest::newRow("items in a bold div in a cell, cut inside")
        << page("<table><tr><td><div><b>" + rep("<li>п", blocks + 10) + "</b></div></td></tr></table><p>конец</p>")
        << rep("п", blocks - 1) + "…";
}

void TestHtmlBounds::documentsBeyondTheBlocksAreCut()
{
    QFETCH(QString, html);
    QFETCH(QString, text);

    CTavHtmlBounds::Figures before;
    const QString out = CTavHtmlBounds::bounded(html, &before);
    // The rows go ten blocks over, but the count stops at the first block too many, so the figure
    // is the limit plus one.
    QCOMPARE(before.blocks, CTavHtmlBounds::kMaxBlocks + 1);
    const QStringList excesses = CTavHtmlBounds::excesses(before);
    QCOMPARE(excesses.size(), 1);
    QVERIFY2(excesses.first().contains("абзацев"), qPrintable(excesses.first()));
    QVERIFY(withinLimits(CTavHtmlBounds::measure(out)));
    QVERIFY(CTavHtmlBounds::bounded(out).isSharedWith(out));
    QCOMPARE(visibleText(out), text);
}

void TestHtmlBounds::documentsBeyondTheElementsAreCut()
{
    // Inline elements, which no other limit counts (the toolkit is not
    // given the result: a million elements take it seconds).
    const int elements = int(CTavHtmlBounds::kMaxElements);
    const QString html = page(rep("<b>x</b> ", elements + 10));
    CTavHtmlBounds::Figures before;
    const QString out = CTavHtmlBounds::bounded(html, &before);
    // As with the blocks, counting stops at the first element beyond the limit, although the text
    // holds more.
    QCOMPARE(before.keptElements, CTavHtmlBounds::kMaxElements + 1);
    const QStringList excesses = CTavHtmlBounds::excesses(before);
    QVERIFY2(excesses.join('\n').contains("элементов"), qPrintable(excesses.join('\n')));
    QVERIFY(withinLimits(CTavHtmlBounds::measure(out)));
    QVERIFY(CTavHtmlBounds::bounded(out).isSharedWith(out));
    // The closing mark is the last thing in the result; the closing tags of body and html do not
    // follow it.
    QVERIFY(out.endsWith("<p>…</p>"));
    // What is shown is the start: after html, head, meta and body, as many
    // as are left beside the splits of the one long paragraph.
    const int shown = out.count(QLatin1Char('x'));
    // No tag in the page or among the additions contains an x, so the letters count the <b>
    // elements that were kept. Four elements go to html, head, meta and body, and fewer than 1,000
    // to the splits.
    QVERIFY2(shown <= elements - 4 && shown > elements - 1000, qPrintable(QString::number(shown)));
    // Up to the first split the result is the received text unchanged.
    QVERIFY(html.startsWith(out.left(out.indexOf(QLatin1String("<div></div>")))));
}

void TestHtmlBounds::splitKeepsWordsAndWhiteSpace_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("same");   // 0: the words, 1: all but line feeds, 2: all

    // Eight characters with double spaces and a tab, 3,000 times: 24,000 characters a line, so
    // each line of the pre has to be split and lost white space would show.
    const QString line = rep(QStringLiteral("a  b\t c "), 3000);
    QTest::newRow("pre") << page("<pre>" + line + "\n" + line + "</pre>") << 1;
    QTest::newRow("words and br in a cell") << page(kTable + rep("слово  слово<br>\n", 3000) + kTableEnd) << 0;
    QTest::newRow("cells of flattened tables")
        << page(rep(kTable, 8) + rep("слово</td><td>", 4000) + rep(kTableEnd, 8)) << 0;
    // 15,001 characters with a line feed after every fourth letter. The new block takes the place
    // of a line feed, so even the line feeds must compare equal.
    QTest::newRow("line feeds kept by a style, the limit reached at one")
        << page("<p style=\"white-space: pre\">x" + rep("abcd\n", 3000) + "</p>") << 2;
}

// The split starts a new block at a place to break, before white space:
// no word is cut, and in a pre (where white space shows as it is) nothing
// is taken away or added but the new line.
void TestHtmlBounds::splitKeepsWordsAndWhiteSpace()
{
    QFETCH(QString, html);
    QFETCH(int, same);

    CTavHtmlBounds::Figures before;
    const QString out = CTavHtmlBounds::bounded(html, &before);
    // Makes sure the row needs a split at all.
    QVERIFY(before.longestBlock > CTavHtmlBounds::kMaxBlockLength);
    QVERIFY(withinLimits(CTavHtmlBounds::measure(out)));

    QTextDocument came;
    came.setHtml(html);
    QTextDocument shown;
    shown.setHtml(out);
    // Three degrees of sameness: in a pre a split adds a line, so line feeds are left out on both
    // sides; outside it white space folds, so only the words and their borders are compared.
    if (same == 2)
        QCOMPARE(shown.toPlainText(), came.toPlainText());
    else if (same == 1)
        QCOMPARE(shown.toPlainText().remove(QLatin1Char('\n')), came.toPlainText().remove(QLatin1Char('\n')));
    else
        QCOMPARE(shown.toPlainText().simplified(), came.toPlainText().simplified());
    // QTextBlock::length() counts the separator at the block's end, hence the one character more
    // than the limit.
    for (QTextBlock b = shown.begin(); b.isValid(); b = b.next())
        QVERIFY(b.length() <= CTavHtmlBounds::kMaxBlockLength + 1);
}

// Elements within the budget keep their rules; the one beyond is left out
// whole, also when it comes first.
void TestHtmlBounds::stylesBeyondTheBudgetAreLeftOut()
{
    // 27 characters a rule, 3,000 times, are 81,000. It stands between two small elements, so the
    // last one shows that the budget is not used up by an element that was left out.
    const QString big = "<style>" + rep("p.x { font-weight: bold; }\n", 3000) + "</style>";
    const QString html = "<html><head><style>p { color: #ff0000; }</style>" + big
                         + "<style>p { font-style: italic; }</style></head><body><p class=\"x\">текст</p></body></html>";
    CTavHtmlBounds::Figures figures;
    const QString out = CTavHtmlBounds::bounded(html, &figures);
    QCOMPARE(figures.droppedStyles, 1);
    QCOMPARE(CTavHtmlBounds::excesses(figures).size(), 1);
    QVERIFY(!out.contains(QStringLiteral("bold")));

    QTextDocument doc;
    doc.setHtml(out);
    // Each property stands for one element: red comes from the first, italic from the third, and
    // bold would come from the big one, whose p.x rules fit this paragraph.
    const QTextCharFormat format = doc.begin().begin().fragment().charFormat();
    QCOMPARE(format.foreground().color(), QColor(Qt::red));
    QVERIFY(format.fontItalic());
    QVERIFY(format.fontWeight() <= QFont::Normal);
}

void TestHtmlBounds::hostileReplyIsShownReshaped_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("limit");

    // The rows are large or costly enough that, unbounded, the layout itself would be the problem;
    // here the document is really laid out, in a window's view.
    QTest::newRow("18 nested tables (854 bytes)") << page(rep(kTable, 18) + "x" + rep(kTableEnd, 18)) << "таблиц";
    QTest::newRow("100,000 nested div") << page(rep("<div>", 100000) + "x" + rep("</div>", 100000)) << "элементов";
    QTest::newRow("400 KB word") << page("<p>" + QString(400000, QLatin1Char('w')) + "</p>") << "слово";
    QTest::newRow("300 KB paragraph in a cell two tables deep")
        << page(rep(kTable, 2) + rep("значение ", 33000) + rep(kTableEnd, 2)) << "абзац";
    QTest::newRow("50 rows of colspan and rowspan 100,000 (2,737 bytes)")
        << page("<table border=\"1\">" + rep("<tr><td colspan=\"100000\" rowspan=\"100000\">x</td></tr>", 50) + "</table>")
        << "объединение";
    QTest::newRow("5,000 style rules") << page("<style>" + rep("p.c { color: red; }\n", 5000) + "</style><p class=\"c\">x</p>")
                                       << "стили";
}

// Through the module: shown within the limits (the layout finishes), the
// text as received kept, one log line per limit; the viewer works on.
void TestHtmlBounds::hostileReplyIsShownReshaped()
{
    QFETCH(QString, html);
    QFETCH(QString, limit);

    DocFixture f;
    // The added last paragraph shows that the text is complete to its end, and the name given here
    // must come back in the log line.
    QVERIFY(f.show(html + QStringLiteral("<p>конец</p>"), QStringLiteral("reports/hostile.html")));
    QCOMPARE(f.view->m_htmlText, html + QStringLiteral("<p>конец</p>"));
    QVERIFY(f.viewText().endsWith(QStringLiteral("конец")));
    // Measures what the document holds, written out again as HTML by the toolkit, and not the text
    // the pass produced.
    QVERIFY(withinLimits(CTavHtmlBounds::measure(f.view->m_document->toHtml())));
    const QStringList lines = f.logTexts(kLoadSource);
    // One line for each limit the text is above.
    QCOMPARE(lines.size(), CTavHtmlBounds::excesses(CTavHtmlBounds::measure(html)).size());
    QVERIFY2(lines.first().startsWith(QStringLiteral("Документ reports/hostile.html: ")) && lines.first().contains(limit),
             qPrintable(lines.first()));

    // An ordinary document afterwards shows that nothing of the hostile one is left behind in the
    // view.
    QVERIFY(f.show(QStringLiteral("<p>следующий</p>"), QStringLiteral("next.html")));
    QCOMPARE(f.viewText(), QStringLiteral("следующий"));
}

void TestHtmlBounds::oversizedReplyIsRefusedAndOldDocumentStays()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Прежний отчёт</p>"), QStringLiteral("day.html")));
    // 3 bytes of tag, the limit less 3 letters and 5 bytes of tail put the reply five bytes above
    // the limit. As one unbroken paragraph it would be reshaped if it were smaller, so the refusal
    // comes from the size.
    QByteArray big = "<p>";
    big += QByteArray(int(kMaxDocumentBytes) - 3, 'a');   // one byte above the limit with the tail below
    big += " </p>";
    f.backend.setFile("reports", "big.html", big);

    // The refusal is known at once, from the return value; no preparation may be left pending that
    // could replace the old document later.
    QVERIFY(!f.view->LoadServerFile(QStringLiteral("reports/big.html"), true));
    QVERIFY(!f.view.get()->m_preparer->isPending());
    QCOMPARE(f.viewText(), QStringLiteral("Прежний отчёт"));
    // Text, received HTML and file name belong together. Had one of them moved on to the refused
    // reply, the viewer would describe a document it does not show.
    QCOMPARE(f.view->m_htmlText, QStringLiteral("<p>Прежний отчёт</p>"));
    QCOMPARE(f.view->m_serverFileName, QStringLiteral("day.html"));
    const QList<TavLogLine> log = f.log();
    // Counts from the start of the fixture, so it also says that showing the first, ordinary
    // document logged nothing.
    QCOMPARE(log.size(), 1);
    QVERIFY2(log.at(0).text.contains(QStringLiteral("больше предела размера документа 32 МиБ")),
             qPrintable(log.at(0).text));
    for (const TavLogLine& l : log) {
        QCOMPARE(l.level, 2);
        QCOMPARE(l.source, kLoadSource);
    }
}

enum class Road { LocalFile, NoPeriodButton };
// Lets QtTest carry the enum in a column. The macro has to stand at global scope, before the first
// use in addColumn and QFETCH, so the enum cannot move into a function or the class.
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
        // The directory lives only in this branch and is removed at its end, so the wait for the
        // document must stay inside it.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("deep.html"));
        QVERIFY(writeFile(path, html.toUtf8()));
        f.view->slot_fileDialogSelected(path);
        QCOMPARE(f.view->m_htmlText, html);
        // Logged when the document is attached.
        QVERIFY(f.settled());
        bool logged = false;
        for (const TavLogLine& l : f.log())
            logged = logged || (l.source == source && l.text.contains(QStringLiteral("слово")));
        QVERIFY(logged);
    } else {
        QVERIFY(f.show(html));
        // Empties the view behind the module's back, so the text checked below can only have come
        // from the button.
        f.view->m_document->clear();
        f.view->OnNoSelectTimeButtonClick(false);
        QVERIFY(f.settled());
    }
    // Three times the longest run needs two breaks, which leave three pieces of exactly the limit.
    // The received text has no zero-width space, so a count of 0 would mean it was shown as it
    // came.
    QCOMPARE(f.viewText().count(QChar(0x200B)), 2);
    QCOMPARE(f.viewText().remove(QChar(0x200B)), word);
}

QTEST_MAIN(TestHtmlBounds)
#include "tst_htmlbounds.moc"
