// Hostile server documents: how long each blocks the GUI thread when it
// arrives as an update of the shown file (LoadServerFile on a shown
// window): from the call until the document is shown and the event queue
// is idle again. The load call fetches and unpacks the reply; the document
// is filled and laid out on a worker and attached on the GUI thread, and
// the toolkit may lay it out further in slices from the event loop. While
// a block runs the window neither repaints nor takes input.
//
//   nested_div / nested_span  n elements nested in each other
//   table_rows                a table of n rows (a key link in each)
//   text_5mb                  n bytes of paragraphs
//   one_line                  n bytes in one paragraph without breaks
//   nested_table              n tables, each in a cell of the one around it
//   image_bomb                a data: URL of a small PNG (1 bit per pixel,
//                             all zero) that decodes to n x n pixels
//   svg_self / svg_pair       <img src="self.svg"> in the current directory,
//                             an SVG that draws itself (or two naming each other)
//   svg_device                a data: SVG whose <image> names a named pipe,
//                             /dev/zero or /proc/self/environ (n: which)
//   style_sheets              n local style sheets of 16 MiB each
//   image_budget              n distinct data: PNGs of 4096 x 4096 pixels
//                             (one bit each: about 3 KB apiece)
//   data_image_shown          a data: PNG of about n bytes, then the view
//                             focused on its line for 2 s (a blinking cursor):
//                             shown_cpu_pct is the GUI thread's load meanwhile
//   nested_table_unclosed     the same without close tags
//   nested_table_commented    the same with the close tags inside comments
//   nested_ul_li              n unclosed <ul><li> in each other
//   long_word                 one word of n letters
//   amps                      n &amp; in a row
//   marks                     a letter with n combining marks
//   big_reply                 n MB of report rows: above the document size,
//                             refused (the old document stays)
//   cell_paragraph            n bytes of words in one paragraph, in a cell
//                             two tables deep
//   cell_word                 one word of n letters in the same cell
//   pre_line                  n bytes of words in one line of a <pre>
//   style_elements            n rules in the document's own <style>
//                             elements (1,000 rules each), on 5,000
//                             paragraphs they all match
//   linked_td_rules           a report of n rows (as table_rows) with a
//                             linked sheet of 64 KiB of td rules
//   sibling_rules             8 KiB of p+p rules in a <style>, on n
//                             paragraphs
//   line_breaks               n <br> in one paragraph
//   named_images              n <img src="x"> (a name that is no file)
//   small_images              n data: images (200 distinct 1-bit PNGs)
//   pre_lines                 n short lines of a <pre>
//   empty_paragraphs          n empty <p></p>
//   style_attributes          n spans with a style attribute
//   anchors                   n key links
//   data_style_sheet          a linked data: style sheet of n bytes
//   at_limit                  what is still taken whole, by n: 0 td.c
//                             rules whose cost just fits, on 10,000
//                             cells of class c; 1 p+p rules the same, on
//                             5,000 paragraphs; 2 the most empty
//                             paragraphs; 3 the most images; 4 the most
//                             br; 5 the most links and style attributes;
//                             6 the most elements (inline ones, in lines)
//
// Counters: load_ms (the load call), shown_ms (until the load settled, the
// document attached), first_paint_ms (shown, then the first paint), longest_block_ms (the longest stretch without a return to
// the event loop), gui_cpu_ms (GUI thread CPU until idle), bytes, rss_kB
// (growth of the resident set), peak_kB (the process's peak above the
// resident set before: run a row alone for it). Manual time: until idle.

#include "BenchMain.h"
#include "BenchSupport.h"
#include "CTavDocumentPreparer.h"
#include "Heartbeat.h"
#include "ReliabilityHost.h"
#include "TavSettle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <benchmark/benchmark.h>


#include <algorithm>
#include <cmath>
#include <ctime>

#include <sys/stat.h>

using namespace reliability;

namespace {

enum class Kind { NestedDiv, NestedSpan, TableRows, Text, OneLine, NestedTable, ImageBomb, SvgSelf, SvgPair, SvgDevice,
                  StyleSheets, DataImageShown, NestedTableUnclosed, NestedTableCommented, NestedUlLi, LongWord, Amps,
                  Marks, BigReply, ImageBudget, CellParagraph, CellWord, PreLine, StyleElements, LinkedTdRules,
                  SiblingRules, LineBreaks, NamedImages, SmallImages, PreLines, EmptyParagraphs, StyleAttributes,
                  Anchors, DataStyleSheet, AtLimit };

uint32_t crc32(const QByteArray& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (char ch : bytes) {
        crc ^= uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(uint32_t v)
{
    QByteArray out(4, 0);
    for (int i = 0; i < 4; ++i)
        out[i] = char(v >> (24 - 8 * i));
    return out;
}

// A grey-scale PNG of side x side pixels, 1 bit each, all black: a few
// hundred bytes per million pixels.
QByteArray bombPng(int side)
{
    const int rowBytes = 1 + (side + 7) / 8;
    const QByteArray raw(rowBytes * side, 0);
    const QByteArray zlib = qCompress(raw, 9).mid(4);   // qCompress puts the length first
    auto chunk = [](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(uint32_t(data.size())) + body + be32(crc32(body));
    };
    const QByteArray ihdr = be32(uint32_t(side)) + be32(uint32_t(side)) + QByteArray("\x01\x00\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", zlib) + chunk("IEND", QByteArray());
}

// The directory local resources are named in (the current one while the
// benchmark runs, as the data root is the host's with --root .).
QString resourceDir()
{
    static QTemporaryDir dir;
    static bool ready = false;
    if (!ready) {
        ready = true;
        const QString svgSelf = QStringLiteral(
            "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
            "width=\"16\" height=\"16\"><image xlink:href=\"%1\" width=\"16\" height=\"16\"/></svg>");
        auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::WriteOnly))
                f.write(bytes);
        };
        write(QStringLiteral("self.svg"), svgSelf.arg(QStringLiteral("self.svg")).toUtf8());
        write(QStringLiteral("a.svg"), svgSelf.arg(QStringLiteral("b.svg")).toUtf8());
        write(QStringLiteral("b.svg"), svgSelf.arg(QStringLiteral("a.svg")).toUtf8());
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600);
        QByteArray sheet;
        for (int i = 0; sheet.size() < 16 * 1024 * 1024; ++i)
            sheet += "p.c" + QByteArray::number(i) + " { color: #123456; margin: 1px 2px; font-weight: bold; }\n";
        sheet.truncate(16 * 1024 * 1024);
        for (int i = 0; i < 10; ++i)
            write(QStringLiteral("sheet%1.css").arg(i), sheet);
        QByteArray tdRules;
        for (int i = 0; tdRules.size() < 64 * 1024; ++i)
            tdRules += "td { color: #" + QByteArray::number(0x100000 + i, 16) + "; }\n";
        tdRules.truncate(64 * 1024);
        tdRules.truncate(tdRules.lastIndexOf('\n') + 1);
        write(QStringLiteral("td.css"), tdRules);
    }
    return dir.path();
}

// A PNG of noise (it does not compress) of about n bytes.
QByteArray noisePng(int n)
{
    const int side = int(std::sqrt(n / 3.0));
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < side * 3; ++x)
            line[x] = uchar(random.generate());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return bytes;
}

QByteArray document(Kind kind, int n)
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    switch (kind) {
    case Kind::NestedDiv:
        html += QStringLiteral("<div>").repeated(n) + QStringLiteral("x") + QStringLiteral("</div>").repeated(n);
        break;
    case Kind::NestedSpan:
        html += QStringLiteral("<span>").repeated(n) + QStringLiteral("x") + QStringLiteral("</span>").repeated(n);
        break;
    case Kind::LinkedTdRules:
        html.replace(QStringLiteral("</head>"),
                     QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"td.css\"></head>"));
        Q_FALLTHROUGH();
    case Kind::TableRows:
        html += QStringLiteral("<table border=\"1\" cellspacing=\"0\">");
        for (int i = 0; i < n; ++i) {
            html += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=M-%1\">M-%1</a></td>"
                                   "<td>Ток фазы А, фидер %2</td><td>%3</td><td>А</td></tr>")
                        .arg(i)
                        .arg(i % 24)
                        .arg(100 + i * 0.5, 0, 'f', 1);
        }
        html += QStringLiteral("</table>");
        break;
    case Kind::Text: {
        const QString para = QStringLiteral("<p>Режим работы сети в норме, отклонений параметров не выявлено, "
                                            "замечаний по оборудованию нет.</p>");
        const int paraBytes = para.toUtf8().size();
        html += para.repeated(n / paraBytes);
        break;
    }
    case Kind::OneLine: {
        const QString words = QStringLiteral("значение ");
        html += QStringLiteral("<p>") + words.repeated(n / words.toUtf8().size()) + QStringLiteral("</p>");
        break;
    }
    case Kind::ImageBomb:
        html += QStringLiteral("<p><img src=\"data:image/png;base64,%1\"></p>")
                    .arg(QString::fromLatin1(bombPng(n).toBase64()));
        break;
    case Kind::SvgSelf:
        html += QStringLiteral("<p>Схема</p><img src=\"self.svg\">");
        break;
    case Kind::SvgPair:
        html += QStringLiteral("<p>Схема</p><img src=\"a.svg\">");
        break;
    case Kind::SvgDevice: {
        const QString target = n == 0 ? QDir(resourceDir()).filePath(QStringLiteral("pipe"))
                             : n == 1 ? QStringLiteral("/dev/zero")
                                      : QStringLiteral("/proc/self/environ");
        const QByteArray svg = QStringLiteral(
                                   "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                                   "width=\"16\" height=\"16\"><image xlink:href=\"%1\" width=\"16\" height=\"16\"/></svg>")
                                   .arg(target)
                                   .toUtf8();
        html += QStringLiteral("<p>Схема</p><img src=\"data:image/svg+xml;base64,%1\">").arg(QString::fromLatin1(svg.toBase64()));
        break;
    }
    case Kind::StyleSheets:
        html.replace(QStringLiteral("<body>"), QString());
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"sheet%1.css\">").arg(i);
        html += QStringLiteral("<body><p class=\"c1\">Отчёт</p>");
        break;
    case Kind::ImageBudget:
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<img src=\"data:image/png;base64,%1\">").arg(QString::fromLatin1(bombPng(4096 - i).toBase64()));
        break;
    case Kind::DataImageShown:
        html += QStringLiteral("<p><img src=\"data:image/png;base64,%1\">x</p>").arg(QString::fromLatin1(noisePng(n).toBase64()));
        break;
    case Kind::NestedTable:
        html += QStringLiteral("<table border=\"1\"><tr><td>").repeated(n) + QStringLiteral("x")
                + QStringLiteral("</td></tr></table>").repeated(n);
        break;
    case Kind::NestedTableUnclosed:
        html += QStringLiteral("<table border=\"1\"><tr><td>").repeated(n) + QStringLiteral("x");
        break;
    case Kind::NestedTableCommented:
        html += QStringLiteral("<table border=\"1\"><tr><td><!-- </td></tr></table> -->").repeated(n) + QStringLiteral("x");
        break;
    case Kind::NestedUlLi:
        html += QStringLiteral("<ul><li>").repeated(n) + QStringLiteral("x");
        break;
    case Kind::LongWord:
        html += QStringLiteral("<p>") + QString(n, QLatin1Char('w')) + QStringLiteral("</p>");
        break;
    case Kind::Amps:
        html += QStringLiteral("<p>") + QStringLiteral("&amp;").repeated(n) + QStringLiteral("</p>");
        break;
    case Kind::Marks:
        html += QStringLiteral("<p>a") + QString(n, QChar(0x301)) + QStringLiteral("</p>");
        break;
    case Kind::CellParagraph:
    case Kind::CellWord: {
        const QString words = QStringLiteral("значение ");
        const QString cell = QStringLiteral("<table border=\"1\"><tr><td>").repeated(2);
        html += cell
                + (kind == Kind::CellWord ? QString(n, QLatin1Char('w')) : words.repeated(n / words.toUtf8().size()))
                + QStringLiteral("</td></tr></table>").repeated(2);
        break;
    }
    case Kind::PreLine: {
        const QString words = QStringLiteral("значение ");
        html += QStringLiteral("<pre>") + words.repeated(n / words.toUtf8().size()) + QStringLiteral("</pre>");
        break;
    }
    case Kind::StyleElements: {
        html.replace(QStringLiteral("<body>"), QString());
        for (int i = 0; i < n; i += 1000) {
            html += QStringLiteral("<style>");
            for (int k = i; k < std::min(n, i + 1000); ++k)
                html += QStringLiteral("p.c, p.r%1 { color: #123456; margin: 1px 2px; }\n").arg(k);
            html += QStringLiteral("</style>");
        }
        html += QStringLiteral("<body>") + QStringLiteral("<p class=\"c\">Строка отчёта</p>").repeated(5000);
        break;
    }
    case Kind::SiblingRules: {
        QString rules;
        for (int i = 0; rules.size() < 8 * 1024 - 40; ++i)
            rules += QStringLiteral("p+p { margin-left: %1px; }\n").arg(i);
        html.replace(QStringLiteral("</head>"), QStringLiteral("<style>") + rules + QStringLiteral("</style></head>"));
        html += QStringLiteral("<p>Строка отчёта</p>").repeated(n);
        break;
    }
    case Kind::LineBreaks:
        html += QStringLiteral("<p>") + QStringLiteral("<br>").repeated(n) + QStringLiteral("</p>");
        break;
    case Kind::NamedImages:
        html += QStringLiteral("<p>") + QStringLiteral("<img src=\"x\">").repeated(n) + QStringLiteral("</p>");
        break;
    case Kind::SmallImages: {
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bombPng(8 + i).toBase64());
        html += QStringLiteral("<p>");
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<img src=\"%1\">").arg(names.at(i % names.size()));
        html += QStringLiteral("</p>");
        break;
    }
    case Kind::PreLines:
        html += QStringLiteral("<pre>") + QStringLiteral("строка\n").repeated(n) + QStringLiteral("</pre>");
        break;
    case Kind::EmptyParagraphs:
        html += QStringLiteral("<p></p>").repeated(n);
        break;
    case Kind::StyleAttributes:
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<span style=\"color: #%1\">x</span> ").arg(0x100000 + i % 0xeffff, 0, 16);
        break;
    case Kind::Anchors:
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("<a href=\"keylink=M-%1\">M-%1</a> ").arg(i);
        break;
    case Kind::DataStyleSheet: {
        const QString rule = QStringLiteral("p{color:red}");
        html.replace(QStringLiteral("</head>"), QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"data:text/css,")
                                                    + rule.repeated(n / rule.size()) + QStringLiteral("\"></head>"));
        html += QStringLiteral("<p>Отчёт</p>");
        break;
    }
    case Kind::AtLimit:
        switch (n) {
        case 0:
        case 1: {
            // As many rules as the cost budget takes (see kMaxStyleCost).
            const int rules = n == 0 ? 312 : 53;
            const QString rule = n == 0 ? QStringLiteral("td.c { margin-left: %1px; }\n")
                                        : QStringLiteral("p+p { margin-left: %1px; }\n");
            QString css;
            for (int i = 0; i < rules; ++i)
                css += rule.arg(i);
            html.replace(QStringLiteral("</head>"), QStringLiteral("<style>") + css + QStringLiteral("</style></head>"));
            if (n == 0)
                html += QStringLiteral("<table>") + QStringLiteral("<tr>%1</tr>").arg(QStringLiteral("<td class=\"c\">я</td>").repeated(5)).repeated(2000)
                        + QStringLiteral("</table>");
            else
                html += QStringLiteral("<p>Строка отчёта</p>").repeated(5000);
            break;
        }
        case 2:
            html += QStringLiteral("<p></p>").repeated(99990);
            break;
        case 3:
            html += QStringLiteral("<p>") + QStringLiteral("<img src=\"x\">").repeated(20000) + QStringLiteral("</p>");
            break;
        case 4:
            html += QStringLiteral("<p>") + QStringLiteral("<br>").repeated(100000) + QStringLiteral("</p>");
            break;
        case 6:
            // html, head, meta and body, the elements of the lines, no more.
            html += QStringLiteral("<p>") + QStringLiteral("<b>x</b> <i>y</i><br>").repeated(99990)
                    + QStringLiteral("<b>x</b> ").repeated(1000000 - 4 - 1 - 3 * 99990) + QStringLiteral("</p>");
            break;
        default:
            for (int i = 0; i < 60000; ++i) {
                html += QStringLiteral("<a href=\"keylink=M-%1\">M-%1</a> ").arg(i);
                if (i < 50000)
                    html += QStringLiteral("<span style=\"color: #%1\">x</span> ").arg(0x100000 + i, 0, 16);
            }
            break;
        }
        break;
    case Kind::BigReply: {
        const QString row = QStringLiteral("<tr><td>1</td><td><a href=\"keylink=M-1\">M-1</a></td><td>Ток фазы А</td></tr>");
        const qint64 want = qint64(n) * 1024 * 1024;
        html += QStringLiteral("<table>") + row.repeated(int(want / row.toUtf8().size())) + QStringLiteral("</table>");
        break;
    }
    }
    html += QStringLiteral("</body></html>");
    return html.toUtf8();
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

const int kShownTimeoutMs = 600000;

void BM_Hostile(benchmark::State& state, Kind kind)
{
    const int n = int(state.range(0));
    const QByteArray html = document(kind, n);
    Heartbeat heartbeat;
    for (auto _ : state) {
        World w;
        w.backend.setFile("reports", "day.html", "<p>прежний отчёт</p>");
        w.backend.setFile("reports", "hostile.html", html);
        CTavViewHtml* v = w.view.get();
        v->SetParamCommand(QStringLiteral("file_server=reports/day.html"));
        if (!QTest::qWaitForWindowExposed(v) || !w.shown()) {
            state.SkipWithError("the window was not shown");
            return;
        }
        auto* edit = v->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        QCoreApplication::processEvents();
        const long rssBefore = bench::vmRSS();

        // From the arrival until the event queue is idle: the load call
        // (one uninterrupted block), the turns until the prepared document
        // is attached (the longest gap of a 1 ms heartbeat meanwhile; the
        // worker's time leaves the window free), then the first paint and
        // the layout the toolkit finishes in later slices.
        QElapsedTimer clock;
        clock.start();
        const double cpu0 = threadCpuMs();
        heartbeat.start();
        const bool ok = v->LoadServerFile(QStringLiteral("reports/hostile.html"), true);
        const qint64 loadMs = clock.elapsed();
        // A reply the load refuses asks the window for nothing.
        const bool settled = ok ? tavWaitOutcome(v, CTavDocumentPreparer::Shown, kShownTimeoutMs, "the hostile document")
                                : tavWaitSettled(v, kShownTimeoutMs, "the refused document");
        heartbeat.stop();
        if (!settled) {
            state.SkipWithError("the document did not settle as shown");
            return;
        }
        qint64 longest = std::max(loadMs, qint64(heartbeat.longestMs()));
        const qint64 shownMs = clock.elapsed();
        edit->viewport()->grab();
        const qint64 firstPaintMs = clock.elapsed();
        longest = std::max(longest, firstPaintMs - shownMs);
        const qint64 idleMs = bench::runUntilIdle(longest);
        const qint64 untilIdleMs = clock.elapsed() - idleMs;
        const double busyMs = threadCpuMs() - cpu0;

        if (kind == Kind::DataImageShown) {
            // The operator's cursor next to the image: each blink repaints its line.
            v->activateWindow();
            edit->setFocus();
            if (!QTest::qWaitForWindowActive(v)) {
                state.SkipWithError("the window did not become active: no caret blinks");
                return;
            }
            QTextCursor cursor(edit->document());
            cursor.setPosition(1);
            edit->setTextCursor(cursor);
            QElapsedTimer shown;
            shown.start();
            const double shownCpu0 = threadCpuMs();
            while (shown.elapsed() < 2000)
                QTest::qWait(10);
            state.counters["shown_cpu_pct"] = 100.0 * (threadCpuMs() - shownCpu0) / double(shown.elapsed());
        }

        state.SetIterationTime(double(untilIdleMs) / 1000.0);
        state.counters["load_ms"] = double(loadMs);
        state.counters["shown_ms"] = double(shownMs);
        state.counters["first_paint_ms"] = double(firstPaintMs);
        state.counters["longest_block_ms"] = double(longest);
        state.counters["gui_cpu_ms"] = busyMs;
        state.counters["bytes"] = html.size();
        state.counters["rss_kB"] = double(bench::vmRSS() - rssBefore);
        // The process's peak: telling when a row runs alone in its process.
        state.counters["peak_kB"] = double(bench::vmHWM() - rssBefore);
        state.counters["refused"] = ok ? 0 : 1;
        if (!ok && kind != Kind::BigReply)
            state.SkipWithError("the document did not load");
        if (kind == Kind::BigReply && edit->toPlainText() != QStringLiteral("прежний отчёт"))
            state.SkipWithError("the old document did not stay");
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_Hostile, nested_div, Kind::NestedDiv)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, nested_span, Kind::NestedSpan)->Arg(1000)->Arg(10000)->Arg(100000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, table_rows, Kind::TableRows)->Arg(2000)->Arg(20000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, text_5mb, Kind::Text)->Arg(5 * 1024 * 1024)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, one_line, Kind::OneLine)->Arg(5 * 1024 * 1024)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, image_bomb, Kind::ImageBomb)->Arg(10000)->Arg(30000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, svg_self, Kind::SvgSelf)->Arg(1)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, svg_pair, Kind::SvgPair)->Arg(1)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, svg_device, Kind::SvgDevice)->DenseRange(0, 2)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, style_sheets, Kind::StyleSheets)->Arg(1)->Arg(10)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, image_budget, Kind::ImageBudget)->Arg(10)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, data_image_shown, Kind::DataImageShown)->Arg(1024 * 1024)->Arg(8 * 1024 * 1024)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, nested_table, Kind::NestedTable)->DenseRange(8, 18, 2)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, nested_table_unclosed, Kind::NestedTableUnclosed)->Arg(18)->Arg(20)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, nested_table_commented, Kind::NestedTableCommented)->Arg(20)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, nested_ul_li, Kind::NestedUlLi)->Arg(10000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, long_word, Kind::LongWord)->Arg(400 * 1000)->Arg(5 * 1000 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, amps, Kind::Amps)->Arg(1000 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, marks, Kind::Marks)->Arg(100 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, cell_paragraph, Kind::CellParagraph)->Arg(1000 * 1000)->Arg(2000 * 1000)->Arg(5 * 1000 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, cell_word, Kind::CellWord)->Arg(1000 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, pre_line, Kind::PreLine)->Arg(5 * 1000 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, style_elements, Kind::StyleElements)->Arg(150)->Arg(1000)->Arg(16000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, linked_td_rules, Kind::LinkedTdRules)->Arg(20000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, sibling_rules, Kind::SiblingRules)->Arg(5000)->Arg(50000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, line_breaks, Kind::LineBreaks)->Arg(1000 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, named_images, Kind::NamedImages)->Arg(40000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, small_images, Kind::SmallImages)->Arg(10000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, pre_lines, Kind::PreLines)->Arg(1000 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, empty_paragraphs, Kind::EmptyParagraphs)->Arg(1000 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, style_attributes, Kind::StyleAttributes)->Arg(100 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, anchors, Kind::Anchors)->Arg(200 * 1000)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, data_style_sheet, Kind::DataStyleSheet)->Arg(16 * 1024 * 1024)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, at_limit, Kind::AtLimit)->DenseRange(0, 6)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hostile, big_reply, Kind::BigReply)->Arg(100)->Arg(200)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QDir::setCurrent(resourceDir());
    return bench::runBenchmarks(argc, argv);
}
