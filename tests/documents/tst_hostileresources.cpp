// Hostile images and style sheets named by documents: SVG that names
// itself or a pipe, images whose declared size is huge, style sheets of
// megabytes, a data: image of megabytes kept on screen. Each is shown or
// refused within its bound, opens nothing the module did not choose, and
// leaves the host alive; ordinary images look exactly as the toolkit's
// own decoding makes them.
#include "CTavHtmlDocument.h"
#include "CTavImageDecoder.h"
#include "CTavImageObjectHandler.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "FifoWatchdog.h"
#include "LinkQTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <thread>

namespace {

// Encodes in memory through a QBuffer, so that a row can hand the decoder genuine file bytes of
// the named format without writing a file.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage picture(QSize size, bool alpha = false)
{
    QImage image(size, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, and antialiased edges blend with what lies under
    // them. Without the fill two calls could give different pictures.
    image.fill(alpha ? QColor(0, 0, 0, 0) : QColor(Qt::white));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Alpha 160 gives pixels that are neither opaque nor clear, so a decoder that loses or rounds
    // the alpha channel shows up in the comparison.
    p.setBrush(QColor(0x1e, 0x88, 0xe5, alpha ? 160 : 255));
    p.drawEllipse(QRectF(1, 1, size.width() - 2, size.height() - 2));
    p.setPen(Qt::red);
    p.drawLine(0, size.height() - 1, size.width() - 1, 0);
    return image;
}

// All black, one bit a pixel: megapixels in a few kilobytes.
QByteArray blackPng(QSize size)
{
    // At one bit a pixel a 3000 x 3000 image is 375 bytes a row, about 1,125,000 bytes before
    // compression, and equal rows compress to very little. Index 0 is black in the colour table a
    // new mono image gets.
    QImage image(size, QImage::Format_Mono);
    image.fill(0);
    return encoded(image, "PNG");
}

// A PNG that declares its size, with a token of data (the reader wants
// the start of the data before it tells the size).
QByteArray declaredPng(QSize size)
{
    // PNG stores its numbers with the highest byte first, whatever the machine's own order is:
    // 30000 is 0x7530 and comes out as 00 00 75 30.
    auto be32 = [](quint32 v) {
        QByteArray out(4, 0);
        for (int i = 0; i < 4; ++i)
            out[i] = char(v >> (24 - 8 * i));
        return out;
    };
    // The bitwise CRC-32 that ends a PNG chunk. The term 0u - (crc & 1u) is all ones when the
    // lowest bit is set and zero otherwise, so the polynomial is mixed in only for a set bit. With
    // a wrong sum a reader could reject the chunk for that, and the declared size would not be
    // what is tried.
    auto crc32 = [](const QByteArray& bytes) {
        quint32 crc = 0xffffffffu;
        for (char ch : bytes) {
            // The cast matters where char is signed: a byte above 0x7f would be sign-extended and
            // flip the upper 24 bits of the sum.
            crc ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    // The body starts with the four letters of the chunk's type. The length leaves them out and
    // the sum takes them in: the 17 bytes of the IHDR body are written with length 13.
    auto chunk = [&](const QByteArray& body) { return be32(quint32(body.size() - 4)) + body + be32(crc32(body)); };
    // The explicit length 5 keeps the zero bytes; without it the literal would end at the first of
    // them and the header would be too short.
    const QByteArray ihdr = "IHDR" + be32(quint32(size.width())) + be32(quint32(size.height())) + QByteArray("\x01\0\0\0\0", 5);
    const QByteArray idat = "IDAT" + qCompress(QByteArray(16, 0)).mid(4);   // qCompress puts the length first
    // IEND is its four letters and nothing more, so chunk() writes it with length 0.
    return QByteArray("\x89PNG\r\n\x1a\n") + chunk(ihdr) + chunk(idat) + chunk("IEND");
}

// Both values go in with one call of arg(), which replaces the two markers in a single pass and
// does not look for markers in the text it has put in.
QString dataUrl(const char* type, const QByteArray& bytes)
{
    return QStringLiteral("data:%1;base64,%2").arg(QLatin1String(type), QString::fromLatin1(bytes.toBase64()));
}

// The root element alone, for rows that must leave it unclosed or nest it in another. It declares
// the xlink prefix that the bodies use, so a row about an undeclared prefix has to write a root of
// its own.
const char kSvgOpen[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                        "width=\"16\" height=\"16\">";

QByteArray svg(const QByteArray& body)
{
    return QByteArray(kSvgOpen) + body + "</svg>";
}

// The target goes into the attribute unescaped, so it must hold no quote, ampersand or '<'. Paths
// and base64 data: URLs meet that.
QByteArray svgImageOf(const QString& target)
{
    return svg("<image xlink:href=\"" + target.toUtf8() + "\" width=\"16\" height=\"16\"/>");
}

// An ordinary picture: gradient, a shape used twice, a line of text.
QByteArray schemeSvg()
{
    // The view box is twice the size in pixels, so everything is drawn at half scale: the first
    // cell, from 5 to 35 units, covers pixels 2.5 to 17.5. The gradient and the rectangle stand
    // before what names them, because the check refuses a <use> that comes before its target.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"40\" height=\"20\" viewBox=\"0 0 80 40\">"
           "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"#e3f2fd\"/>"
           "<stop offset=\"1\" stop-color=\"#1565c0\"/></linearGradient>"
           "<rect id=\"cell\" width=\"30\" height=\"30\" style=\"fill: url(#g); stroke: #37474f\"/></defs>"
           "<use xlink:href=\"#cell\" x=\"5\" y=\"5\"/><use xlink:href=\"#cell\" x=\"45\" y=\"5\"/>"
           "<path d=\"M10 35 L70 35\" stroke=\"#d32f2f\" stroke-width=\"2\"/>"
           "</svg>";
}

// Both sides are brought to one format first, since images with the same colours in different
// pixel formats do not compare equal.
bool isPlaceholder(const QVariant& value)
{
    return value.value<QPixmap>().toImage().convertToFormat(QImage::Format_ARGB32)
        == CTavHtmlDocument::placeholderImage().convertToFormat(QImage::Format_ARGB32);
}

// Records the names the document is asked for.
class RecordingDocument : public CTavHtmlDocument {
public:
    // Lengths are enough here: a data: URL runs to thousands of characters, and the test only asks
    // whether a name was a short one.
    QList<int> nameLengths;

protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        // Noted before the call goes on to the real document, which answers as it would without
        // the recording.
        if (type == QTextDocument::ImageResource)
            nameLengths.append(name.toString().size());
        return CTavHtmlDocument::loadResource(type, name);
    }
};

} // namespace

// The tests share one temporary directory, which is also the current directory while they run, so
// that rows can name files as documents do, by a relative name. initTestCase fills it once;
// oneBudgetPerContent and linkedSheetsAreJudgedByWhatTheyCost add their own style sheets to it.
class TestHostileResources : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void svgCheck_data();
    void svgCheck();
    void decodesAsTheToolkitDoes_data();
    void decodesAsTheToolkitDoes();
    void refusedImages_data();
    void refusedImages();
    void hostileRoadsInAShownDocument_data();
    void hostileRoadsInAShownDocument();
    void oneBudgetPerContent();
    void imagesComeInTheFormatOfTheirPixmaps_data();
    void imagesComeInTheFormatOfTheirPixmaps();
    void linkedSheetsAreJudgedByWhatTheyCost_data();
    void linkedSheetsAreJudgedByWhatTheyCost();
    void longImageNamesArePaintedByAShortOne();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    QString m_oldCwd;
    // Declared after m_dir, so it is destroyed before the directory that holds its pipe, even when
    // cleanupTestCase has not run.
    std::unique_ptr<FifoWatchdog> m_fifo;
};

// The pipe comes first because pipe.svg names it, by its full path; the other pictures name their
// targets by relative names. A failed QVERIFY here keeps the test functions from running, so they
// may take the files for granted.
void TestHostileResources::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_fifo.reset(new FifoWatchdog(path(QStringLiteral("pipe"))));
    QVERIFY(m_fifo->created());
    QVERIFY(writeFile(path(QStringLiteral("self.svg")), svgImageOf(QStringLiteral("self.svg"))));
    QVERIFY(writeFile(path(QStringLiteral("a.svg")), svgImageOf(QStringLiteral("b.svg"))));
    QVERIFY(writeFile(path(QStringLiteral("b.svg")), svgImageOf(QStringLiteral("a.svg"))));
    QVERIFY(writeFile(path(QStringLiteral("pipe.svg")), svgImageOf(path(QStringLiteral("pipe")))));
    QVERIFY(writeFile(path(QStringLiteral("scheme.svg")), schemeSvg()));
    // Remembered before the change of directory, so that cleanupTestCase can leave the temporary
    // directory before it is removed.
    m_oldCwd = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));   // the data root, as with --root .
}

void TestHostileResources::cleanupTestCase()
{
    // The process steps out of the directory first, then the watchdog goes while its pipe still
    // exists; m_dir removes the files later, when the test object is destroyed.
    QDir::setCurrent(m_oldCwd);
    m_fifo.reset();
}

// Three rows are allowed: the ordinary picture, a fill that names a fragment, and nesting exactly
// at the limit. They keep the check from passing this test by refusing too much. The refused rows
// come in groups that spell one idea in several ways.
void TestHostileResources::svgCheck_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("allowed");

    // Holds one <g> fewer than the depth limit. If the limit were 3, there would be two <g> here,
    // svg(deep) would be three levels deep and allowed, and the row that wraps it in one more <g>
    // would be refused.
    QByteArray deep;
    for (int i = 1; i < CTavImageDecoder::kMaxSvgDepth; ++i)   // <svg> is the first level
        deep = "<g>" + deep + "</g>";
    // Each level uses the one before ten times: 10^6 shapes drawn.
    QByteArray laughs = "<defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    // Six groups of ten make only 60 <use> elements in the text. Each names the group defined just
    // before it, so neither the rule against a <use> of itself nor the one against a <use> before
    // its target explains the refusal: what is left is the repetition.
    for (int i = 1; i <= 6; ++i) {
        laughs += "<g id=\"l" + QByteArray::number(i) + "\">";
        for (int k = 0; k < 10; ++k)
            laughs += "<use xlink:href=\"#l" + QByteArray::number(i - 1) + "\"/>";
        laughs += "</g>";
    }
    laughs += "</defs><use xlink:href=\"#l6\"/>";

    QTest::newRow("a picture: gradient, <use> of a fragment") << schemeSvg() << true;
    QTest::newRow("<image> naming a file") << svgImageOf(QStringLiteral("self.svg")) << false;
    QTest::newRow("<image> naming a device") << svgImageOf(QStringLiteral("/dev/zero")) << false;
    // Even raster data carried inside the SVG is refused, although a PNG of the same kind is
    // decoded when it stands alone (decodesAsTheToolkitDoes).
    QTest::newRow("<image> with a data: raster") << svgImageOf(dataUrl("image/png", blackPng(QSize(2, 2)))) << false;
    QTest::newRow("<image> naming a fragment") << svgImageOf(QStringLiteral("#x")) << false;
    QTest::newRow("<use> of another file") << svg("<use xlink:href=\"other.svg#a\"/>") << false;
    QTest::newRow("<use> of itself") << svg("<g id=\"a\"><use xlink:href=\"#a\"/></g>") << false;
    QTest::newRow("<use> before what it names") << svg("<use xlink:href=\"#a\"/><rect id=\"a\"/>") << false;
    QTest::newRow("<use> repeated a million times") << svg(laughs) << false;
    QTest::newRow("<a> to a page") << svg("<a xlink:href=\"http://host/\"><rect width=\"4\" height=\"4\"/></a>") << false;
    QTest::newRow("fill: url(#fragment)") << svg("<defs><linearGradient id=\"g\"/></defs><rect fill=\"url(#g)\"/>") << true;
    // Blanks and quotes inside the brackets, and capitals in the next row, are spellings a plain
    // search for "url(pipe" would miss.
    QTest::newRow("style url() of a file") << svg("<rect style=\"fill: url( 'pipe' )\"/>") << false;
    QTest::newRow("<style> url() of a file") << svg("<style>rect { fill: URL(/dev/zero) }</style><rect/>") << false;
    QTest::newRow("<style> @import") << svg("<style>@import \"x.css\";</style><rect/>") << false;
    // From here the same property comes as an attribute, as a style in capitals, with a character
    // reference (&#100; is 'd'), in a <style> element and with a CSS escape (\61 is 'a', ended by
    // the 's', which is no hex digit). Each spelling has to be refused.
    QTest::newRow("dashes (their cost has no bound)") << svg("<circle r=\"9\" stroke=\"red\" stroke-dasharray=\"1\"/>")
                                                       << false;
    QTest::newRow("dashes in a style") << svg("<circle r=\"9\" style=\"stroke: red; STROKE-DASHARRAY: 1\"/>") << false;
    QTest::newRow("dashes spelt with a character reference")
        << svg("<circle r=\"9\" style=\"stroke-&#100;asharray: 1\"/>") << false;
    QTest::newRow("dashes in <style>") << svg("<style>circle { stroke-dasharray: 1 }</style><circle r=\"9\"/>") << false;
    QTest::newRow("escapes in <style>") << svg("<style>circle { stroke-d\\61sharray: 1 }</style><circle r=\"9\"/>")
                                        << false;
    // The entity b expands to four times eight letters, 32 characters. That is little text, so the
    // refusal is for the declaration and not for the size.
    QTest::newRow("DOCTYPE with entities")
        << QByteArray("<!DOCTYPE svg [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>") + svg("<text>&b;</text>")
        << false;
    QTest::newRow("xml-stylesheet") << QByteArray("<?xml-stylesheet type=\"text/css\" href=\"x.css\"?>") + svg("") << false;
    QTest::newRow("nested <svg>") << svg(QByteArray(kSvgOpen) + "</svg>") << false;
    QTest::newRow("<foreignObject>") << svg("<foreignObject><p>x</p></foreignObject>") << false;
    QTest::newRow("nested to the limit") << svg(deep) << true;
    QTest::newRow("nested past the limit") << svg("<g>" + deep + "</g>") << false;
    QTest::newRow("text past the limit") << svg("<text>" + QByteArray(CTavImageDecoder::kMaxSvgTextChars + 1, 'x') + "</text>")
                                         << false;
    QTest::newRow("not SVG") << QByteArray("<html><body/></html>") << false;
    // The <rect> and the root are both left open, so the text ends in the middle of the tree.
    QTest::newRow("not well-formed") << QByteArray(kSvgOpen) + "<rect>" << false;
    QTest::newRow("undeclared prefix") << QByteArray("<svg><image xlink:href=\"x\"/></svg>") << false;
}

// Asks the check and the decoder about the same text and wants one answer from both: a reason from
// checkSvg() must go with a null image from decode(). This catches a rule that the check knows and
// the decoder does not apply.
void TestHostileResources::svgCheck()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, allowed);
    const QString why = CTavImageDecoder::checkSvg(text);
    QVERIFY2(why.isEmpty() == allowed, qPrintable(why));
    QString decodeWhy;
    const QImage image = CTavImageDecoder::decode(text, CTavImageDecoder::kMaxImagePixels, &decodeWhy);
    QCOMPARE(image.isNull(), !allowed);
}

void TestHostileResources::decodesAsTheToolkitDoes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The icon is read from the resources linked into the program; without them the data function
    // stops here and the rows below are not added.
    QFile icon(QStringLiteral(":/Find"));
    QVERIFY(icon.open(QIODevice::ReadOnly));
    QTest::newRow("PNG") << encoded(picture(QSize(37, 21)), "PNG");
    QTest::newRow("PNG with alpha") << encoded(picture(QSize(20, 20), true), "PNG");
    QTest::newRow("PNG, one bit") << blackPng(QSize(300, 200));
    QTest::newRow("JPEG") << encoded(picture(QSize(40, 30)), "JPEG");
    // The toolkit writes no GIF: two by two pixels, two colours, by hand.
    QTest::newRow("GIF") << QByteArray("GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                                       ",\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x44\x34\x05\x00;", 36);
    QTest::newRow("BMP") << encoded(picture(QSize(13, 9)), "BMP");
    QTest::newRow("the module's icon") << icon.readAll();
    QTest::newRow("SVG, width and view box differ") << schemeSvg();
    QTest::newRow("SVG icon") << QByteArray(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">"
        "<circle cx=\"6.5\" cy=\"6.5\" r=\"4.5\" fill=\"#e3f2fd\" stroke=\"#37474f\" stroke-width=\"1.5\"/>"
        "<path d=\"M10 10 L14.2 14.2\" stroke=\"#37474f\" stroke-width=\"2.4\" stroke-linecap=\"round\"/></svg>");
}

// The toolkit's own reading of the same bytes is the reference, so no expected picture is stored.
// Both images are compared as ARGB32 because the decoder may answer in another pixel format than
// QImage::fromData() does.
void TestHostileResources::decodesAsTheToolkitDoes()
{
    QFETCH(QByteArray, bytes);
    const QImage expected = QImage::fromData(bytes);
    // A null reference means the toolkit itself cannot read the row; that is told apart here from
    // a refusal by the decoder.
    QVERIFY(!expected.isNull());
    QString why;
    const QImage image = CTavImageDecoder::decode(bytes, CTavImageDecoder::kMaxImagePixels, &why);
    QVERIFY2(!image.isNull(), qPrintable(why));
    QCOMPARE(image.size(), expected.size());
    QCOMPARE(image.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

void TestHostileResources::refusedImages_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray svgz;
    {
        // What follows the four bytes is plain SVG text that is accepted on its own, so the
        // refusal must come from the bytes put in front.
        QByteArray raw = schemeSvg();
        svgz = QByteArray("\x1f\x8b\x08\x00", 4) + raw;   // gzip magic: never unpacked
    }
    // 4097 x 4096 is 16,781,312 pixels, one column or 4096 pixels more than a square of 4096. The
    // file is complete, so only its size speaks against it, while the next row has next to no data
    // behind its header.
    QTest::newRow("PNG declared one pixel over the cap") << blackPng(QSize(4097, 4096));
    QTest::newRow("PNG declaring 30000 x 30000") << declaredPng(QSize(30000, 30000));
    // Sixty bytes cover the 8-byte signature and the 25-byte IHDR chunk, so the size can be read
    // but the picture breaks off after it.
    QTest::newRow("truncated PNG") << encoded(picture(QSize(40, 40)), "PNG").left(60);
    // This and the next two rows are whole images, written by the toolkit, in formats that
    // decodesAsTheToolkitDoes does not list. They are refused for their kind.
    QTest::newRow("XPM text") << encoded(picture(QSize(4, 4)), "XPM");
    QTest::newRow("PPM") << encoded(picture(QSize(4, 4)), "PPM");
    QTest::newRow("ICO") << encoded(picture(QSize(16, 16)), "ICO");
    QTest::newRow("compressed SVG") << svgz;
    // 300 x 300 is 90,000 pixels, far below the 9,000,000 of a PNG that oneBudgetPerContent sees
    // accepted, so an SVG has a smaller bound of its own.
    QTest::newRow("SVG larger than an icon") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"300\" "
                                                            "height=\"300\"><rect width=\"9\" height=\"9\"/></svg>");
    QTest::newRow("SVG of 30000 x 30000") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30000\" "
                                                         "height=\"30000\"><rect width=\"9\" height=\"9\"/></svg>");
    QTest::newRow("text") << QByteArray("hello");
    QTest::newRow("nothing") << QByteArray();
}

// A refusal has two halves, a null image and a reason. The reason must be there even for empty
// input.
void TestHostileResources::refusedImages()
{
    QFETCH(QByteArray, bytes);
    QString why;
    QVERIFY(CTavImageDecoder::decode(bytes, CTavImageDecoder::kMaxImagePixels, &why).isNull());
    QVERIFY(!why.isEmpty());
}

void TestHostileResources::hostileRoadsInAShownDocument_data()
{
    QTest::addColumn<QString>("name");   // %P: the pipe
    QTest::addColumn<bool>("shown");     // false: the placeholder
    const QString pipeSvg = QString::fromLatin1(svgImageOf(QStringLiteral("%P")));
    QTest::newRow("SVG drawing itself") << "self.svg" << false;
    QTest::newRow("two SVGs naming each other") << "a.svg" << false;
    QTest::newRow("local SVG naming a pipe") << "pipe.svg" << false;
    QTest::newRow("data: SVG naming a pipe") << "data:image/svg+xml," + QString::fromLatin1(QUrl::toPercentEncoding(pipeSvg))
                                             << false;
    QTest::newRow("data: SVG naming /proc/self/fd/0")
        << dataUrl("image/svg+xml", svgImageOf(QStringLiteral("/proc/self/fd/0"))) << false;
    QTest::newRow("data: SVG naming /proc/self/environ")
        << dataUrl("image/svg+xml", svgImageOf(QStringLiteral("/proc/self/environ"))) << false;
    QTest::newRow("data: SVG naming /dev/zero") << dataUrl("image/svg+xml", svgImageOf(QStringLiteral("/dev/zero")))
                                                << false;
    QTest::newRow("data: PNG of 30000 x 30000") << dataUrl("image/png", declaredPng(QSize(30000, 30000))) << false;
    // The control row: a document that answered the placeholder for everything would fail here.
    QTest::newRow("an ordinary SVG scheme") << "scheme.svg" << true;
}

void TestHostileResources::hostileRoadsInAShownDocument()
{
    QFETCH(QString, name);
    QFETCH(bool, shown);
    name.replace(QLatin1String("%P"), path(QStringLiteral("pipe")));
    // Every road an image name takes: <img>, background=, CSS url().
    const QString html = QStringLiteral("<html><body background=\"%1\"><p>Схема подстанции</p><img src=\"%1\">"
                                        "<table><tr><td background=\"%1\">ячейка</td></tr></table>"
                                        "<p style=\"background-image: url(%1)\">фон</p></body></html>")
                             .arg(name);
    DocFixture f;
    f.view->resize(500, 300);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
    // The watchdog is armed just before the document is shown and asked after the grab, because
    // painting can call for an image as well as loading. A reader of the pipe within that stretch
    // is the document's doing.
    m_fifo->arm();
    QVERIFY(f.show(html));
    const QImage shot = f.view->grab().toImage();
    QVERIFY(!m_fifo->hasReader());
    m_fifo->disarm();
    QVERIFY(!m_fifo->fired());
    QVERIFY(!shot.isNull());
    QVERIFY(f.viewText().contains(QStringLiteral("Схема подстанции")));
    // Asked by the name the page used, so the answer is what the document holds for the page's own
    // image.
    const QVariant image = f.view->m_document->resource(QTextDocument::ImageResource, QUrl(name));
    QCOMPARE(isPlaceholder(image), !shown);
    // A refusal must also leave a level 2 line from loadResource. One is enough for this check,
    // though the page names the image in four places.
    if (!shown) {
        bool logged = false;
        for (const TavLogLine& line : f.log())
            logged = logged || (line.source == QLatin1String("CTavHtmlDocument::loadResource") && line.level == 2);
        QVERIFY(logged);
    }
}

void TestHostileResources::oneBudgetPerContent()
{
    // Pixels: three 9 Mpx images fit, a fourth does not; the same name
    // again is the image already decoded, not another one.
    QString images;
    // The heights differ by one so that the four URLs differ. The first three images make
    // 9,000,000 + 9,003,000 + 9,006,000 = 27,009,000 pixels, and the fourth would bring the sum to
    // 36,018,000.
    for (int i = 0; i < 4; ++i)
        images += QStringLiteral("<img src=\"%1\">").arg(dataUrl("image/png", blackPng(QSize(3000, 3000 + i))));
    // The same bytes give the same URL as the first image above. Counted anew, the five repeats
    // would add 45,000,000 pixels.
    const QString first = dataUrl("image/png", blackPng(QSize(3000, 3000)));
    images += QStringLiteral("<img src=\"%1\">").arg(first).repeated(5);
    // Style sheets: 12 KB each, five fit into the content's 64 KiB.
    QString sheets;
    // The rule is 22 bytes long and is repeated 558 times, which makes 12,276 bytes. Five sheets
    // are 61,380 bytes, below 65,536; six would be 73,656.
    const QByteArray sheet = QByteArray("p { color: #123456; }\n").repeated(12 * 1024 / 22);
    for (int i = 0; i < 6; ++i) {
        QVERIFY(writeFile(path(QStringLiteral("sheet%1.css").arg(i)), sheet));
        sheets += QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"sheet%1.css\">").arg(i);
    }
    const QString html = QStringLiteral("<html><head>%1</head><body><p>Отчёт</p>%2</body></html>").arg(sheets, images);

    DocFixture f;
    for (int load = 0; load < 2; ++load) {   // the second load has the whole budget again
        QVERIFY(f.show(html));
        QTextDocument* doc = f.view->m_document;
        for (int i = 0; i < 4; ++i) {
            // blackPng() gives the same bytes for the same size, so this rebuilds the very URL the
            // page named.
            const QVariant value = doc->resource(QTextDocument::ImageResource,
                                                 QUrl(dataUrl("image/png", blackPng(QSize(3000, 3000 + i)))));
            QCOMPARE(isPlaceholder(value), i == 3);
        }
        for (int i = 0; i < 6; ++i) {
            const QString css = doc->resource(QTextDocument::StyleSheetResource,
                                              QUrl(QStringLiteral("sheet%1.css").arg(i))).toString();
            QCOMPARE(css.isEmpty(), i == 5);
        }
    }
    // The log spans both loads. The loops above asked for the refused names once more, so this
    // count also shows that asking again adds no line.
    int refusals = 0;
    for (const TavLogLine& line : f.log())
        refusals += line.source == QLatin1String("CTavHtmlDocument::loadResource") ? 1 : 0;
    QCOMPARE(refusals, 4);   // one image and one sheet, each load
}

void TestHostileResources::imagesComeInTheFormatOfTheirPixmaps_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected");
    QTest::addColumn<int>("format");   // QImage::Format, as a pixmap holds it on screen

    // The reference may keep the one-bit format; only its colours are compared. The format wanted
    // is in the third column.
    QTest::newRow("PNG, one bit") << blackPng(QSize(300, 200)) << QImage::fromData(blackPng(QSize(300, 200)))
                                  << int(QImage::Format_RGB32);
    const QByteArray alpha = encoded(picture(QSize(20, 20), true), "PNG");
    QTest::newRow("PNG with alpha") << alpha << QImage::fromData(alpha) << int(QImage::Format_ARGB32_Premultiplied);
    const QByteArray gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff"
                         ",\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x03\x44\x34\x05\x00;", 36);
    QTest::newRow("GIF, a palette") << gif << QImage::fromData(gif) << int(QImage::Format_RGB32);
}

void TestHostileResources::imagesComeInTheFormatOfTheirPixmaps()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(int, format);
    QVERIFY(!expected.isNull());
    // Decoded where documents are prepared, off the GUI thread: there the
    // document answers images, which the GUI thread takes over as pixmaps.
    QImage decoded;
    // The document is created, used and destroyed inside the thread, since a QObject belongs to
    // the thread that makes it. The join comes before decoded is read, so the two threads do not
    // touch it at once.
    std::thread worker([&] {
        CTavHtmlDocument doc;
        decoded = doc.resource(QTextDocument::ImageResource, QUrl(dataUrl("image/png", bytes))).value<QImage>();
    });
    worker.join();
    // The format is checked on the image as it came; the comparison of colours below converts it
    // and would hide a difference.
    QCOMPARE(int(decoded.format()), format);
    QCOMPARE(decoded.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
}

void TestHostileResources::linkedSheetsAreJudgedByWhatTheyCost_data()
{
    QTest::addColumn<QByteArray>("sheet");   // linked.css
    QTest::addColumn<QString>("head");       // names it
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("taken");

    // Numbers the rules, so that they differ: "td { margin-left: 0px; }", then 1px and so on. A
    // thousand of them stay under 27,000 bytes, so their refusal is not about the size of the
    // file.
    auto rules = [](const char* rule, int n) {
        QByteArray out;
        for (int i = 0; i < n; ++i)
            out += QByteArray(rule).replace("%1", QByteArray::number(i));
        return out;
    };
    // 2,000 rows of five cells are 10,000 cells without attributes. A thousand td rules against
    // them are 10,000,000 pairs of rule and cell, against 1,000 pairs in the last row, where the
    // same sheet is taken.
    const QString rows = QStringLiteral("<table>") + QStringLiteral("<tr><td>1</td><td>2</td><td>3</td><td>4</td><td>5</td></tr>").repeated(2000)
                         + QStringLiteral("</table>");
    const QString link = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"linked.css\">");
    const QString import = QStringLiteral("<style>@import \"linked.css\";</style>");
    QTest::newRow("1,000 td rules on 2,000 rows") << rules("td { margin-left: %1px; }\n", 1000) << link << rows << false;
    QTest::newRow("the same imported by a style element") << rules("td { margin-left: %1px; }\n", 1000) << import << rows
                                                          << false;
    QTest::newRow("200 p+p rules on 5,000 paragraphs") << rules("p+p { margin-left: %1px; }\n", 200) << link
                                                       << QStringLiteral("<p>абзац</p>").repeated(5000) << false;
    // None of the cells has a class, so the fifty td.c rules fit none of them. A sheet of this
    // ordinary shape has to survive on a long table.
    QTest::newRow("a report's own sheet on the same rows")
        << QByteArray("td { padding: 2px } th { font-weight: bold } a { color: #0645ad }\n")
               + rules("td.c%1 { color: red }\n", 50)
        << link << rows << true;
    QTest::newRow("the 1,000 rules on a short report") << rules("td { margin-left: %1px; }\n", 1000) << link
                                                       << QStringLiteral("<table><tr><td>1</td></tr></table>") << true;
}

void TestHostileResources::linkedSheetsAreJudgedByWhatTheyCost()
{
    QFETCH(QByteArray, sheet);
    QFETCH(QString, head);
    QFETCH(QString, body);
    QFETCH(bool, taken);
    // Written over for each row, before the page that names it is shown.
    QVERIFY(writeFile(path(QStringLiteral("linked.css")), sheet));
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<html><head>%1</head><body>%2</body></html>").arg(head, body)));
    const QString css = f.view->m_document->resource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("linked.css")))
                            .toString();
    QCOMPARE(!css.isEmpty(), taken);
    // Exactly one line about the cost for a refused sheet, even though the resource was asked for
    // again above, and none for a sheet that is taken.
    int lines = 0;
    for (const TavLogLine& line : f.log())
        lines += line.source == QLatin1String("CTavHtmlDocument::loadResource") && line.level == 2
                 && line.text.contains(QStringLiteral("сопоставление")) ? 1 : 0;
    QCOMPARE(lines, taken ? 0 : 1);
}

void TestHostileResources::longImageNamesArePaintedByAShortOne()
{
    const QString url = dataUrl("image/png", encoded(picture(QSize(120, 60)), "PNG"));
    QVERIFY(url.size() > CTavImageObjectHandler::kShortNameLength);
    const QString html = QStringLiteral("<p>Тренд <img src=\"%1\"> за сутки</p>").arg(url);

    // Declared before the view, so the view is destroyed first and does not outlive the document
    // it shows.
    RecordingDocument doc;
    QTextEdit view;
    view.setFocusPolicy(Qt::NoFocus);   // no cursor in either picture
    view.setDocument(&doc);
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    doc.setHtml(html);
    const QImage shot = view.viewport()->grab().toImage();
    // Forgets what loading and the first painting asked for. From here the list holds what
    // repeated painting asks for.
    doc.nameLengths.clear();
    for (int i = 0; i < 3; ++i)
        view.viewport()->grab();
    // Without a recorded name the loop below would check nothing and pass.
    QVERIFY(!doc.nameLengths.isEmpty());
    for (int length : qAsConst(doc.nameLengths))
        QVERIFY(length < 64);
    QVERIFY(!shot.isNull());
    // Drawn as the stock document draws the same text, which keeps its name.
    QTextDocument plain;
    // The pictures are compared pixel by pixel, so this view gets the same size and the same lack
    // of focus as the other.
    QTextEdit plainView;
    plainView.setFocusPolicy(Qt::NoFocus);
    plainView.setDocument(&plain);
    plainView.resize(view.size());
    plainView.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plainView));
    plain.setHtml(html);
    QCOMPARE(view.viewport()->grab().toImage(), plainView.viewport()->grab().toImage());
    // The short name is a matter of painting only: written out as HTML, the document still carries
    // the long URL, just as the stock one does.
    QCOMPARE(doc.toHtml(), plain.toHtml());
}

// The class with Q_OBJECT is declared in a .cpp, so the output of moc is included by hand below
// it; without that line the program does not link.
QTEST_MAIN(TestHostileResources)
#include "tst_hostileresources.moc"
