// What the module's documents open when a document names images or style
// sheets: the resource system, data: URLs and regular local files within a
// size cap; nothing else, and never a null answer.
#include "CTavHtmlDocument.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "FifoWatchdog.h"
#include "LinkQTextEdit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Encodes a plain filled image as PNG bytes in memory. The tests tell pictures apart by pixel size
// alone, so files that must not be confused get different sizes.
QByteArray pngBytes(QSize size, QColor color = Qt::red)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Both images are brought to ARGB32 first, because QImage's comparison also looks at the format:
// the same pixels held in two formats would count as different.
bool isPlaceholder(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32)
        == CTavHtmlDocument::placeholderImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestHtmlDocument : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void images_data();
    void images();
    void styleSheets_data();
    void styleSheets();
    void shownDocumentsOpenNothingElse_data();
    void shownDocumentsOpenNothingElse();
    void reloadReadsResourcesAnew();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    // The working directory belongs to the whole process. It is kept here so that
    // cleanupTestCase() can leave m_dir before the directory is removed.
    QString m_oldCwd;
    // One pipe serves all tests. It is armed just around the calls under test and asked afterwards
    // whether it was opened.
    std::unique_ptr<FifoWatchdog> m_fifo;
};

// Builds the directory that the data rows refer to as %D. "my image.png" is 5x4 while "img.png" is
// 3x2, so the size alone proves which of the two was opened.
void TestHtmlDocument::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(writeFile(path(QStringLiteral("img.png")), pngBytes(QSize(3, 2))));
    QVERIFY(writeFile(path(QStringLiteral("my image.png")), pngBytes(QSize(5, 4))));
    QVERIFY(writeFile(path(QStringLiteral("style.css")), "p { color: #123456; }"));
    // A directory with an image's suffix: the name alone does not tell that it is no file.
    QVERIFY(QDir().mkdir(path(QStringLiteral("folder.png"))));
    QFile big(path(QStringLiteral("big.png")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // One byte past the limit, the smallest size that counts as too large.
    QVERIFY(big.resize(CTavHtmlDocument::kMaxLocalResourceBytes + 1));   // sparse
    big.close();
    m_fifo.reset(new FifoWatchdog(path(QStringLiteral("pipe"))));
    QVERIFY(m_fifo->created());
    // The link bears an image's name and leads to the pipe, so only a check of what the link
    // resolves to can tell the two apart.
    QVERIFY(QFile::link(path(QStringLiteral("pipe")), path(QStringLiteral("pipe-link.png"))));
    m_oldCwd = QDir::currentPath();
    // The rows "img.png" and "my%20image.png" carry no directory and resolve against the current
    // one, so the process has to stand in the fixture directory.
    QVERIFY(QDir::setCurrent(m_dir.path()));
}

// The process leaves the directory first and the pipe's watchdog goes next. m_dir removes the
// directory later, when the test object is destroyed.
void TestHtmlDocument::cleanupTestCase()
{
    QDir::setCurrent(m_oldCwd);
    m_fifo.reset();
}

void TestHtmlDocument::images_data()
{
    QTest::addColumn<QString>("url");        // %D: the fixture directory
    QTest::addColumn<QSize>("size");         // empty: the placeholder

    const QByteArray png = pngBytes(QSize(3, 2)).toBase64();
    QByteArray wrapped = png;
    // Puts a blank or a line break after each 16 base64 characters. The step is 17 because the
    // inserted character counts too: position 16 gets a blank, 33 a line break, 50 a blank again.
    for (int i = 16; i < wrapped.size(); i += 17)
        wrapped.insert(i, i % 2 ? "\n" : " ");
    // Base64's "+", "/" and "=" become %2B, %2F and %3D, so the payload has to be percent-decoded
    // before it is base64-decoded.
    const QByteArray percent = png.toPercentEncoding();

    QTest::newRow("regular file, absolute path") << "%D/img.png" << QSize(3, 2);
    QTest::newRow("regular file, file: URL") << "file://%D/img.png" << QSize(3, 2);
    QTest::newRow("relative name: current directory") << "img.png" << QSize(3, 2);
    QTest::newRow("percent-encoded name") << "my%20image.png" << QSize(5, 4);
    QTest::newRow("qrc: URL") << "qrc:/Find" << QSize(16, 16);
    QTest::newRow("resource path") << ":/LoadHtml" << QSize(24, 24);
    // A default QSize is -1 by -1 and therefore empty, which images() reads as "expect the
    // placeholder".
    QTest::newRow("missing resource") << ":/nothing-here" << QSize();
    QTest::newRow("data: base64") << QString::fromLatin1("data:image/png;base64," + png) << QSize(3, 2);
    QTest::newRow("data: base64 with blanks and breaks") << QString::fromLatin1("data:image/png;base64," + wrapped)
                                                         << QSize(3, 2);
    QTest::newRow("data: percent-encoded base64") << QString::fromLatin1("data:image/png;base64," + percent)
                                                  << QSize(3, 2);
    QTest::newRow("data: mime type in capitals") << QString::fromLatin1("DATA:IMAGE/PNG;BASE64," + png) << QSize(3, 2);
    QTest::newRow("data: broken base64") << "data:image/png;base64,@@@@" << QSize();
    QTest::newRow("data: no comma") << "data:image/png;base64" << QSize();
    QTest::newRow("data: not an image") << "data:text/plain,hello" << QSize();
    QTest::newRow("named pipe") << "%D/pipe" << QSize();
    QTest::newRow("link to a named pipe") << "%D/pipe-link.png" << QSize();
    // Reading this device never reaches an end, so a read of the whole "file" would not return.
    QTest::newRow("device") << "/dev/zero" << QSize();
    QTest::newRow("device, file: URL") << "file:///dev/zero" << QSize();
    QTest::newRow("directory") << "%D/folder.png" << QSize();
    QTest::newRow("file over the size cap") << "%D/big.png" << QSize();
    QTest::newRow("missing file") << "%D/none.png" << QSize();
    QTest::newRow("not an image") << "%D/style.css" << QSize();
    QTest::newRow("remote URL") << "http://127.0.0.1:1/x.png" << QSize();
}

// Asks the document directly, without showing it. A refused source must still give a pixmap,
// namely the placeholder.
void TestHtmlDocument::images()
{
    QFETCH(QString, url);
    QFETCH(QSize, size);
    url.replace(QLatin1String("%D"), m_dir.path());

    DocFixture f;   // the window brings the icon collection
    CTavHtmlDocument doc;
    // Armed just around the lookup, so that an opening of the pipe can only come from resource().
    m_fifo->arm();
    const QVariant value = doc.resource(QTextDocument::ImageResource, QUrl(url));
    m_fifo->disarm();
    QVERIFY(!m_fifo->fired());

    QVERIFY(!value.isNull());
    // The stored type is checked before value<QPixmap>() is used, because a QVariant can convert a
    // QImage to a pixmap and would hide the difference.
    QCOMPARE(value.userType(), int(QMetaType::QPixmap));
    const QPixmap pixmap = value.value<QPixmap>();
    if (size.isEmpty()) {
        QVERIFY(isPlaceholder(pixmap));
    } else {
        QCOMPARE(pixmap.size(), size);
        // The size alone would not do: a placeholder that happened to have the expected size would
        // pass for the image.
        QVERIFY(!isPlaceholder(pixmap));
    }
}

// An empty css column stands for a refused source. The test still demands a value that is not
// null, so "nothing to apply" is an empty text.
void TestHtmlDocument::styleSheets_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("css");
    QTest::newRow("regular file") << "%D/style.css" << "p { color: #123456; }";
    // %20 is a blank, %7B and %7D are the braces, so the decoded sheet reads "p {color:red}".
    QTest::newRow("data: text") << "data:text/css,p%20%7Bcolor:red%7D" << "p {color:red}";
    QTest::newRow("named pipe") << "%D/pipe" << "";
    QTest::newRow("device") << "/dev/zero" << "";
    QTest::newRow("directory") << "%D" << "";
}

void TestHtmlDocument::styleSheets()
{
    QFETCH(QString, url);
    QFETCH(QString, css);
    url.replace(QLatin1String("%D"), m_dir.path());

    CTavHtmlDocument doc;
    m_fifo->arm();
    const QVariant value = doc.resource(QTextDocument::StyleSheetResource, QUrl(url));
    m_fifo->disarm();
    QVERIFY(!m_fifo->fired());
    QVERIFY(!value.isNull());
    QCOMPARE(value.toString(), css);
}

void TestHtmlDocument::shownDocumentsOpenNothingElse_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("server document") << false;
    QTest::newRow("local document") << true;
}

// Shows a page that names the pipe as style sheet, page background, image, file: URL and inline
// background, with a device and a directory beside it. The page has to come up without the pipe
// being opened, both as a server document and as a local one.
void TestHtmlDocument::shownDocumentsOpenNothingElse()
{
    QFETCH(bool, local);
    const QString pipe = path(QStringLiteral("pipe"));
    // The three-argument arg() replaces all markers in one pass, so a percent sign inside a path
    // is not taken for another marker.
    const QString html = QStringLiteral(
                             "<html><head><link rel=\"stylesheet\" href=\"%1\"></head>"
                             "<body background=\"%1\"><p>Схема подстанции</p>"
                             "<img src=\"%1\"><img src=\"/dev/zero\"><img src=\"%2\"><img src=\"file://%1\">"
                             "<p style=\"background-image: url(%1)\">фон</p>"
                             "<table><tr><td background=\"/dev/zero\">ячейка</td></tr></table>"
                             "<img src=\"%3\"></body></html>")
                             .arg(pipe, m_dir.path(), path(QStringLiteral("img.png")));

    DocFixture f;
    f.view->resize(600, 400);
    f.view->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));

    // Stays armed until after the grab, since a document may ask for resources while it is laid
    // out and painted, not just while it is parsed.
    m_fifo->arm();
    if (local) {
        const QString file = path(QStringLiteral("scheme.html"));
        QVERIFY(writeFile(file, html.toUtf8()));
        f.view->slot_fileDialogSelected(file);
        QVERIFY(f.settled());
    } else {
        QVERIFY(f.show(html));
    }
    // grab() paints the widget at once, so pictures and backgrounds that are wanted only for
    // painting are asked for while the pipe is still watched.
    const QImage shot = f.view->grab().toImage();
    QVERIFY(!m_fifo->hasReader());
    m_fifo->disarm();

    QVERIFY(!m_fifo->fired());
    // The view must show the module's own document class. A plain QTextDocument would bring its
    // own way of loading resources, and the checks above would say nothing about this one.
    QVERIFY(qobject_cast<CTavHtmlDocument*>(f.view->m_document));
    QVERIFY(!shot.isNull());
    QVERIFY(f.viewText().contains(QStringLiteral("Схема подстанции")));
    // The one readable image is there at its own size.
    const QVariant image = f.view->m_document->resource(QTextDocument::ImageResource,
                                                        QUrl::fromLocalFile(path(QStringLiteral("img.png"))));
    QCOMPARE(image.value<QPixmap>().size(), QSize(3, 2));
}

// QTextDocument keeps the resources it has loaded by URL. The HTML is the same both times and just
// the image file changes from 2x2 to 4x4, so the new size can appear only if the second load does
// not reuse the first document's store.
void TestHtmlDocument::reloadReadsResourcesAnew()
{
    const QString image = path(QStringLiteral("chart.png"));
    QVERIFY(writeFile(image, pngBytes(QSize(2, 2))));
    const QString html = QStringLiteral("<p>График</p><img src=\"%1\">").arg(image);

    DocFixture f;
    QVERIFY(f.show(html));
    // A QPointer turns null if the old document is deleted. With a raw pointer, a new document
    // allocated at the same address would look like the old one in the comparison below.
    QPointer<QTextDocument> first = f.view->m_document;
    QCOMPARE(first->resource(QTextDocument::ImageResource, QUrl(image)).value<QPixmap>().size(), QSize(2, 2));

    QVERIFY(writeFile(image, pngBytes(QSize(4, 4))));
    QVERIFY(f.show(html));
    QTextDocument* doc = f.view->m_document;
    QVERIFY(doc);
    QVERIFY(doc != first.data());
    // The editor must have been switched as well: a new m_document that is not shown would leave
    // the old picture on screen.
    QCOMPARE(f.edit()->document(), doc);
    QCOMPARE(doc->resource(QTextDocument::ImageResource, QUrl(image)).value<QPixmap>().size(), QSize(4, 4));
}

// Pixmaps and widgets need a QApplication, which this macro creates. The .moc include is needed
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestHtmlDocument)
#include "tst_htmldocument.moc"
