// The link-aware view: the anchor under every press reaches the window
// before the press is handled, and the key of a key link.
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"

#include <QImage>
#include <QMetaMethod>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextCursor>
#include <QtTest>

namespace {

// Drives LinkQTextEdit with simulated mouse presses and checks what reaches its window,
// CTavViewHtml. A press makes the edit emit linkClicked with the anchor under the pointer, or an
// empty string; the window keeps it in m_clickedLink, and GetKeyLink() works out the key from that
// on demand. Most mouse tests take a visible window from Shown, load kHtml and turn a piece of
// text into a point with pointIn(), which needs the document laid out first. The last two tests
// compare the view's own anchor lookup and painting with those of the toolkit's text edit.
const QString kHtml = QStringLiteral(
    "<p>Начало строки, затем <a href=\"keylink=42\">Насос 42</a> и обычный текст после ссылки.</p>"
    "<p><a href=\"page2.html\">Страница 2</a></p>"
    "<p>Конец документа.</p>");

// A point in the viewport inside the given text.
QPoint pointIn(LinkQTextEdit* edit, const QString& text)
{
    // Takes the first match and puts a caret in its middle: for the 8 characters of "Насос 42"
    // that is 4 characters in. cursorRect gives viewport coordinates, so the text has to be
    // scrolled into view for a press to hit it. Text that is not found gives the point (0, 0).
    QTextCursor c = edit->document()->find(text);
    if (c.isNull())
        return {};
    c.setPosition(c.selectionStart() + text.size() / 2);
    return edit->cursorRect(c).center();
}

// A fixture with its window visible at a fixed size, large enough for the short kHtml to need no
// scrolling. f is built before the constructor body runs, so its view and edit already exist
// there.
struct Shown {
    DocFixture f;
    Shown()
    {
        // No object menu here: the module's menu request is a later step.
        QObject::disconnect(f.edit(), SIGNAL(customContextMenuRequested(QPoint)), f.view.get(), nullptr);
        f.view->resize(700, 400);
        f.view->show();
    }
};

} // namespace

Q_DECLARE_METATYPE(Qt::MouseButton)

class TestLinkView : public QObject {
    Q_OBJECT
private slots:
    void keyLink_data();
    void keyLink();
    void pressOnAnchor_data();
    void pressOnAnchor();
    void pressOutsideAnchor();
    void reportedBeforeThePressIsHandled();
    void rightPressReachesWindowBeforeMenuRequest();
    void releaseRule();
    void pressDoesNotNavigate();
    void oneSignalOfItsOwn();
    void anchorUnderAsAnchorAt_data();
    void anchorUnderAsAnchorAt();
    void paintInTableKeepsPixels_data();
    void paintInTableKeepsPixels();
};

// The rule behind the rows: the target has to begin with keylink= in any letter case, and what
// follows is the key, trimmed at both ends and otherwise untouched. "KeyLink=  ABC.12 " loses its
// 8-character prefix and then the outer blanks, leaving "ABC.12". Blanks before the prefix are not
// skipped, and later '=' signs belong to the key.
void TestLinkView::keyLink_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("key");

    QTest::newRow("plain") << "keylink=42" << "42";
    QTest::newRow("prefix in capitals") << "KEYLINK=42" << "42";
    QTest::newRow("mixed case, blanks around the key") << "KeyLink=  ABC.12 " << "ABC.12";
    QTest::newRow("tabs and line breaks trimmed") << "keylink=\t42\n" << "42";
    QTest::newRow("prefix alone") << "keylink=" << "";
    QTest::newRow("prefix and blanks") << "keylink=   " << "";
    QTest::newRow("not a key link") << "page2.html" << "";
    QTest::newRow("blank before the prefix") << " keylink=42" << "";
    QTest::newRow("prefix without '='") << "keylink42" << "";
    QTest::newRow("empty target") << "" << "";
    QTest::newRow("blanks and separators inside stay") << "keylink=a b;c" << "a b;c";
    QTest::newRow("no URL decoding") << "keylink=a%20b" << "a%20b";
    QTest::newRow("everything to the end") << "keylink=x=y&z#w" << "x=y&z#w";
    QTest::newRow("Cyrillic key") << QStringLiteral("keylink=ПС1.Т2") << QStringLiteral("ПС1.Т2");
}

void TestLinkView::keyLink()
{
    QFETCH(QString, target);
    QFETCH(QString, key);
    DocFixture f;
    f.view->OnLinkClicked(target);
    QCOMPARE(f.view->GetKeyLink(), key);
    QCOMPARE(f.view->m_clickedLink, target);   // reading the key changes nothing
    // Comparison treats a null QString as equal to an empty one, so this check is what demands a
    // non-null result when there is no key.
    QVERIFY(!f.view->GetKeyLink().isNull());
}

void TestLinkView::pressOnAnchor_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void TestLinkView::pressOnAnchor()
{
    QFETCH(Qt::MouseButton, button);
    Shown s;
    QVERIFY(s.f.show(kHtml));
    LinkQTextEdit* edit = s.f.edit();
    const QPoint at = pointIn(edit, QStringLiteral("Насос 42"));
    // The toolkit's own lookup confirms the point first, so a failure further down lies in the
    // reporting and not in the aim.
    QCOMPARE(edit->anchorAt(at), QStringLiteral("keylink=42"));

    QSignalSpy spy(edit, &LinkQTextEdit::linkClicked);
    QTest::mousePress(edit->viewport(), button, {}, at);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QStringLiteral("keylink=42"));
    QCOMPARE(s.f.view->m_clickedLink, QStringLiteral("keylink=42"));
    QCOMPARE(s.f.view->GetKeyLink(), QStringLiteral("42"));

    QTest::mouseRelease(edit->viewport(), button, {}, at);
    QCOMPARE(spy.count(), 1);   // the release reports nothing
}

void TestLinkView::pressOutsideAnchor()
{
    Shown s;
    QVERIFY(s.f.show(kHtml));
    LinkQTextEdit* edit = s.f.edit();
    // Plants an older link, so that the empty value found later proves the press replaced it.
    s.f.view->OnLinkClicked(QStringLiteral("keylink=7"));

    QSignalSpy spy(edit, &LinkQTextEdit::linkClicked);
    QTest::mousePress(edit->viewport(), Qt::RightButton, {}, pointIn(edit, QStringLiteral("обычный текст")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.first().first().toString(), QString(""));
    QVERIFY(!spy.first().first().toString().isNull());
    QCOMPARE(s.f.view->m_clickedLink, QString(""));
    QCOMPARE(s.f.view->GetKeyLink(), QString(""));

    // Empty space below the text counts as outside too.
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, QPoint(5, edit->viewport()->height() - 3));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.last().first().toString(), QString(""));
}

void TestLinkView::reportedBeforeThePressIsHandled()
{
    Shown s;
    QVERIFY(s.f.show(kHtml));
    LinkQTextEdit* edit = s.f.edit();
    // The caret starts at the end of the document, so handling a press in the first paragraph has
    // to move it back.
    QTextCursor end(edit->document());
    end.movePosition(QTextCursor::End);
    edit->setTextCursor(end);
    const int before = end.position();

    int cursorAtSignal = -1;
    // Called directly during the emission, the lambda records where the caret is at that very
    // moment. The initial -1 would remain if no signal came.
    connect(edit, &LinkQTextEdit::linkClicked, this, [&] { cursorAtSignal = edit->textCursor().position(); });
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, pointIn(edit, QStringLiteral("Насос 42")));

    QCOMPARE(cursorAtSignal, before);                      // reported first...
    QVERIFY(edit->textCursor().position() < before);       // ...then handled as by any text edit
}

void TestLinkView::rightPressReachesWindowBeforeMenuRequest()
{
    Shown s;
    QVERIFY(QTest::qWaitForWindowExposed(s.f.view.get()));
    QVERIFY(s.f.show(kHtml));
    LinkQTextEdit* edit = s.f.edit();
    QCOMPARE(edit->contextMenuPolicy(), Qt::CustomContextMenu);

    QStringList order;
    // A marker that differs from an empty link, so a request that never came is not mistaken for
    // one without a link.
    QString linkAtRequest = QStringLiteral("<no request>");
    connect(edit, &LinkQTextEdit::linkClicked, this, [&](const QString& link) { order << "press:" + link; });
    connect(edit, &QWidget::customContextMenuRequested, this, [&] {
        order << QStringLiteral("menu");
        linkAtRequest = s.f.view->m_clickedLink;
    });

    // Through the window, as a real click: the toolkit makes the context
    // menu request of the same click.
    const QPoint at = edit->viewport()->mapTo(s.f.view.get(), pointIn(edit, QStringLiteral("Насос 42")));
    QTest::mousePress(s.f.view->windowHandle(), Qt::RightButton, {}, at);
    // Platforms differ in whether press or release brings up the context menu, so the click is
    // completed before the request is awaited.
    QTest::mouseRelease(s.f.view->windowHandle(), Qt::RightButton, {}, at);

    QTRY_VERIFY(order.contains(QStringLiteral("menu")));
    QCOMPARE(order.first(), QStringLiteral("press:keylink=42"));
    QCOMPARE(linkAtRequest, QStringLiteral("keylink=42"));
}

// m_pressedAnchor is set by a press and cleared by a release on the same anchor; a release
// elsewhere leaves it set. The window's m_clickedLink follows presses alone, so neither release
// changes it.
void TestLinkView::releaseRule()
{
    Shown s;
    QVERIFY(s.f.show(kHtml));
    LinkQTextEdit* edit = s.f.edit();
    const QPoint anchor = pointIn(edit, QStringLiteral("Насос 42"));
    const QPoint plain = pointIn(edit, QStringLiteral("Конец"));
    QVERIFY(edit->m_pressedAnchor.isNull());

    // Pressed on the anchor, dragged off and released elsewhere.
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, anchor);
    QTest::mouseMove(edit->viewport(), plain);
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, plain);
    QCOMPARE(edit->m_pressedAnchor, QStringLiteral("keylink=42"));
    QCOMPARE(s.f.view->m_clickedLink, QStringLiteral("keylink=42"));

    // Pressed and released on the same anchor.
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, anchor);
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, anchor);
    QVERIFY(edit->m_pressedAnchor.isNull());
    QCOMPARE(s.f.view->m_clickedLink, QStringLiteral("keylink=42"));
}

void TestLinkView::pressDoesNotNavigate()
{
    Shown s;
    QVERIFY(s.f.show(kHtml));
    LinkQTextEdit* edit = s.f.edit();
    const QString text = edit->toPlainText();
    // The pointer is compared as well as the text, since a navigation could put in a new document
    // that happens to read the same.
    QTextDocument* doc = edit->document();
    const QPoint at = pointIn(edit, QStringLiteral("Страница 2"));
    QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, at);
    // Gives a navigation that was merely queued the chance to happen before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(s.f.view->m_clickedLink, QStringLiteral("page2.html"));
    QCOMPARE(s.f.view->GetKeyLink(), QString(""));
    QCOMPARE(edit->document(), doc);
    QCOMPARE(edit->toPlainText(), text);
}

void TestLinkView::oneSignalOfItsOwn()
{
    LinkQTextEdit edit;
    const QMetaObject* mo = edit.metaObject();
    QCOMPARE(QByteArray(mo->className()), QByteArray("LinkQTextEdit"));
    // methodOffset() is the number of inherited methods, so the difference counts the signals,
    // slots and invokable methods the class declares itself. Adding another one to LinkQTextEdit
    // fails this check.
    QCOMPARE(mo->methodCount() - mo->methodOffset(), 1);
    QCOMPARE(mo->method(mo->methodOffset()).methodSignature(), QByteArray("linkClicked(QString)"));
    QCOMPARE(mo->method(mo->methodOffset()).methodType(), QMetaMethod::Signal);
    QCOMPARE(edit.qt_metacast("LinkQTextEdit"), static_cast<void*>(&edit));
    QVERIFY(edit.m_pressedAnchor.isNull());
}

void TestLinkView::anchorUnderAsAnchorAt_data()
{
    QTest::addColumn<bool>("atEnd");
    QTest::newRow("start of a long report") << false;
    QTest::newRow("end of a long report") << true;
}

// The view's own lookup finds what the toolkit's anchorAt finds, point for
// point over a screen of a long table with key links, plain links, text
// and cell borders, scrolled to its start or its end.
void TestLinkView::anchorUnderAsAnchorAt()
{
    QFETCH(bool, atEnd);
    Shown s;
    QString html = QStringLiteral("<table border=\"1\">");
    // A thousand rows make the document many times taller than the window, so the scrolled case
    // tests large offsets. One arg() call replaces each %1 in the row: i = 7 gives keylink=M7,
    // "Насос 7" and page7.html.
    for (int i = 0; i < 1000; ++i) {
        html += QStringLiteral("<tr><td>%1</td><td><a href=\"keylink=M%1\">Насос %1</a> в работе</td>"
                               "<td><a href=\"page%1.html\">лист</a></td></tr>")
                    .arg(i);
    }
    QVERIFY(s.f.show(html + QStringLiteral("</table>")));
    LinkQTextEdit* edit = s.f.edit();
    if (atEnd)
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
    int anchors = 0;
    const QRect area = edit->viewport()->rect();
    for (int y = area.top(); y < area.bottom(); y += 9) {
        for (int x = area.left(); x < area.right(); x += 19) {
            const QPoint at(x, y);
            const QString expected = edit->anchorAt(at);
            // Points without an anchor are compared too, so a false hit on plain text or a border
            // fails as surely as a missed link.
            QCOMPARE(edit->anchorUnder(at), expected);
            anchors += expected.isEmpty() ? 0 : 1;
        }
    }
    // Keeps the comparison from passing on a grid that met hardly any links.
    QVERIFY(anchors > 20);
}

// A height of -1 keeps the caret's own rectangle, while a positive one makes a strip of that
// height across the viewport. reaches tells whether paintRectFor() is expected to start higher
// than the rectangle asked for: true in the last row of the outer or inner table, false in a
// middle row and below the table.
void TestLinkView::paintInTableKeepsPixels_data()
{
    QTest::addColumn<QString>("cellText");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("reaches");
    // The rectangles a caret's blink and a short drag repaint.
    QTest::newRow("caret in the last cell") << QStringLiteral("последняя") << -1 << true;
    QTest::newRow("strip across the last row") << QStringLiteral("последняя") << 3 << true;
    QTest::newRow("caret in the inner table's last row") << QStringLiteral("внутри-2") << -1 << true;
    QTest::newRow("caret in a middle row") << QStringLiteral("строка 37") << -1 << false;
    QTest::newRow("caret below the table") << QStringLiteral("Итог") << -1 << false;
}

// A paint inside a table draws what a plain text edit draws there, and
// nothing outside the region painted, whether or not the view draws over
// a taller rectangle for it.
void TestLinkView::paintInTableKeepsPixels()
{
    QFETCH(QString, cellText);
    QFETCH(int, height);
    QFETCH(bool, reaches);
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">");
    for (int i = 0; i < 40; ++i)
        html += QStringLiteral("<tr><td>строка %1</td><td>Насос %1</td><td>норма</td></tr>").arg(i);
    // The last row holds a nested table, so one document offers the last row of both an outer and
    // an inner table, with a paragraph after them.
    html += QStringLiteral("<tr><td>внизу</td><td><table border=\"1\" cellpadding=\"3\"><tr><td>внутри-1</td></tr>"
                           "<tr><td>внутри-2</td></tr></table></td><td>последняя</td></tr></table><p>Итог</p>");
    LinkQTextEdit edit;
    QTextEdit plain;
    // Both edits get the same size, text and scroll position, since their pixels are compared one
    // for one. Scrolling to the end brings the last rows and the closing paragraph into view.
    for (QTextEdit* e : {static_cast<QTextEdit*>(&edit), &plain}) {
        e->resize(500, 300);
        e->setHtml(html);
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e));
        e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
    }
    QTextCursor at = edit.document()->find(cellText);
    QVERIFY(!at.isNull());
    at.setPosition(at.selectionStart() + 2);
    QRect rect = edit.cursorRect(at).adjusted(-2, 0, 2, 0);
    // The strip begins at the caret's middle and so cuts through the row of text rather than
    // starting at its edge.
    if (height > 0)
        rect = QRect(0, rect.center().y(), edit.viewport()->width(), height);
    // Just the top edge may move: a taller rectangle is extended upwards, and the bottom stays
    // where it was in all rows.
    QCOMPARE(edit.paintRectFor(rect).top() < rect.top(), reaches);
    QCOMPARE(edit.paintRectFor(rect).bottom(), rect.bottom());

    // Renders just the region into an image the size of the viewport. The offset is the region's
    // own corner, so a pixel keeps the coordinates it has in the viewport, and magenta marks what
    // was not painted.
    auto painted = [&](QTextEdit* e) {
        QImage image(e->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        e->viewport()->render(&image, rect.topLeft(), QRegion(rect));
        return image;
    };
    const QImage viewImage = painted(&edit);
    QCOMPARE(viewImage, painted(&plain));
    // Something of the document is in the region, and nothing outside it.
    QVERIFY(viewImage.pixel(rect.center()) != QColor(Qt::magenta).rgb());
    // Looks at the 12 pixels above the region, in the column through its centre. Drawing over a
    // taller rectangle without clipping to the region would show up here first.
    const QRect outside = rect.adjusted(0, -12, 0, 0);
    for (int y = outside.top(); y < rect.top(); ++y)
        QCOMPARE(viewImage.pixel(rect.center().x(), y), QColor(Qt::magenta).rgb());
}

QTEST_MAIN(TestLinkView)
#include "tst_linkview.moc"
