// Fuzz target: a whole file reply into the server-document load
// (CTavViewHtml::LoadServerFile), the backend answering what the input says.
//
// Input: a mode byte, the reply status (int32, little endian), then:
//   mode 0  the rest is the reply's data text (a packed array, or not)
//   mode 1  the rest is the document: packed as a proper file reply
//   mode 2  a reply without a block           mode 3  the link drops
//   mode 4  the send is refused
//   mode 5  a block whose field count and types the rest chooses
// Modes beyond 5 count as 1, so most inputs are documents.
//
// Checked: no reply block is kept; a failed load writes exactly one log
// line and leaves the shown text alone; a successful one writes none but
// the bounds' notes, keeps exactly the document's text (UTF-8, up to a
// NUL) and shows it within every bound (the tables the toolkit built of
// it too: their nesting, columns and cells), as a new document once it is
// prepared (each input waits for that); the laid-out document survives
// whatever resources the text names. Every input goes to the module: the
// bounds keep each one fast, nested tables, tags in comments and the grids
// of spanned cells included (fuzz_server_document.dict has the table
// tokens and large numbers to build those).

#include "TavFuzzSupport.h"

#include "CTavDocumentPreparer.h"
#include "TavSettle.h"
#include "CTavHtmlBounds.h"
#include "CTavViewHtml.h"
#include "TavUtf8.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>

namespace {

// The tables the toolkit built, against the bounds: the pass nests tables
// and follows their grids as the toolkit does, so what it measured of the
// shown text is what was built of it.
void checkBuiltTables(QTextDocument* doc)
{
    int64_t cells = 0;
    QList<QPair<QTextFrame*, int>> frames;   // with the tables around each
    for (QTextFrame* frame : doc->rootFrame()->childFrames())
        frames.append(qMakePair(frame, 0));
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.first().first;
        int tables = frames.takeFirst().second;
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            ++tables;
            TAVFUZZ_CHECK(tables <= CTavHtmlBounds::kMaxTableDepth);
            TAVFUZZ_CHECK(table->columns() <= CTavHtmlBounds::kMaxTableColumns);
            cells += int64_t(table->rows()) * table->columns();
        }
        for (QTextFrame* child : frame->childFrames())
            frames.append(qMakePair(child, tables));
    }
    TAVFUZZ_CHECK(cells <= CTavHtmlBounds::kMaxTableCells);
}

struct Fixture {
    tavfuzz::Backend backend;
    CTavCliSes session{&backend};
    CTavCliApp app{&session};
    CTavViewHtml* view = nullptr;
    QTextEdit* edit = nullptr;
    Fixture()
    {
        view = new CTavViewHtml(&app);   // lives as long as the process
        view->resize(990, 602);
        edit = view->findChild<QTextEdit*>(QStringLiteral("textEdit"));
    }
};

Fixture& fixture()
{
    tavfuzz::ensureApplication();
    static Fixture* f = new Fixture;
    return *f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    tavfuzz::Reader in(data, size);
    int mode = in.byte();
    if (mode > 5)
        mode = 1;
    const int32_t status = in.int32();
    const QByteArray rest = in.rest();
    tavfuzz::Reader restReader(reinterpret_cast<const uint8_t*>(rest.constData()), size_t(rest.size()));

    f.backend.setAccept([mode](const TavRequest&) { return mode != 4; });
    f.backend.setAnswer([mode, status, rest, &restReader](const TavRequest& req) {
        TavReply r;
        switch (mode) {
        case 0:
            r.prm = TavMakeReply(status, rest);
            break;
        case 1:
            r.prm = TavMakeReply(0, tavfuzz::fileArray(req.dir, req.name, rest));
            break;
        case 2:
            break;
        case 3:
            r.outcome = TavReply::LinkDown;
            break;
        case 5:
            r.prm = tavfuzz::oddBlock(status, restReader);
            break;
        default:
            r.prm = TavMakeReply(2);
            break;
        }
        return r;
    });
    if (!f.session.isLinked())
        f.session.reconnect();
    f.app.clearLog();

    const QString before = f.view->m_htmlText;
    QTextDocument* const shownBefore = f.view->m_document;
    const bool ok = f.view->LoadServerFile(QStringLiteral("reports/day.html"), true);
    CTavDocumentPreparer* preparer = f.view->m_preparer;
    // A failed load prepares nothing; a successful one is shown once its
    // document is filled and laid out on the worker.
    if (!ok)
        TAVFUZZ_CHECK(!preparer->isPending());
    TAVFUZZ_CHECK(tavWaitSettled(preparer));

    TAVFUZZ_CHECK(f.session.heldReplies() == 0);
    const QList<TavLogLine> log = f.app.logLines();
    if (ok) {
        // A load that succeeds logs only the resources it refused, the
        // bounds the document was above and, once, that its bytes were not
        // UTF-8.
        const QString notUtf8 = tavNotUtf8Line(QStringLiteral("reports/day.html"));
        int notUtf8Lines = 0;
        for (const TavLogLine& line : log) {
            const bool load = line.source == QLatin1String("CTavViewHtml::LoadServerFile");
            notUtf8Lines += load && line.text == notUtf8 ? 1 : 0;
            TAVFUZZ_CHECK(line.source == QLatin1String("CTavHtmlDocument::loadResource")
                          || (load && line.text.startsWith(QStringLiteral("Документ reports/day.html: ")))
                          || (load && line.text == notUtf8));
        }
        TAVFUZZ_CHECK(notUtf8Lines <= 1);
        TAVFUZZ_CHECK(f.view->m_serverDir == QLatin1String("reports"));
        TAVFUZZ_CHECK(f.view->m_serverFileName == QLatin1String("day.html"));
        if (mode == 1) {
            const int nul = rest.indexOf('\0');
            TAVFUZZ_CHECK(f.view->m_htmlText == QString::fromUtf8(nul < 0 ? rest : rest.left(nul)));
        }
        TAVFUZZ_CHECK(f.view->m_document && f.view->m_document != shownBefore);
        TAVFUZZ_CHECK(f.edit && f.edit->document() == f.view->m_document);
        const CTavHtmlBounds::Figures shown = CTavHtmlBounds::measure(CTavHtmlBounds::bounded(f.view->m_htmlText));
        TAVFUZZ_CHECK(shown.tableDepth <= CTavHtmlBounds::kMaxTableDepth);
        TAVFUZZ_CHECK(shown.elementDepth <= CTavHtmlBounds::kMaxElementDepth);
        TAVFUZZ_CHECK(shown.longestRun <= CTavHtmlBounds::kMaxRunLength);
        TAVFUZZ_CHECK(shown.longestMarks <= CTavHtmlBounds::kMaxMarks);
        TAVFUZZ_CHECK(shown.strayTableParts == 0);
        TAVFUZZ_CHECK(shown.largestSpan <= CTavHtmlBounds::kMaxSpan);
        TAVFUZZ_CHECK(shown.tableColumns <= CTavHtmlBounds::kMaxTableColumns);
        TAVFUZZ_CHECK(shown.tableCells <= CTavHtmlBounds::kMaxTableCells);
        TAVFUZZ_CHECK(shown.cutTables == 0 && shown.referencedNames == 0);
        TAVFUZZ_CHECK(shown.costlyStyles == 0 && shown.droppedLinks == 0);
        TAVFUZZ_CHECK(shown.lineBreaks <= CTavHtmlBounds::kMaxLineBreaks);
        TAVFUZZ_CHECK(shown.anchors <= CTavHtmlBounds::kMaxAnchors && shown.images <= CTavHtmlBounds::kMaxImages);
        TAVFUZZ_CHECK(shown.styleAttributes <= CTavHtmlBounds::kMaxStyleAttributes);
        TAVFUZZ_CHECK(shown.blocks <= CTavHtmlBounds::kMaxBlocks);
        checkBuiltTables(f.view->m_document);
        // Layout reads every resource the text names.
        f.view->m_document->setTextWidth(900);
        f.view->m_document->documentLayout()->documentSize();
    } else {
        TAVFUZZ_CHECK(mode != 1);
        TAVFUZZ_CHECK(log.size() == 1);
        TAVFUZZ_CHECK(log.first().level == 2 && log.first().source == QLatin1String("CTavViewHtml::LoadServerFile"));
        TAVFUZZ_CHECK(f.view->m_htmlText == before);
        TAVFUZZ_CHECK(f.view->m_document == shownBefore);
    }
    f.backend.setAnswer(nullptr);
    return 0;
}
