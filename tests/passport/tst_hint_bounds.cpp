/*
 * Table-driven checks of CTavHintBounds::check, which reads raw hint bytes and returns one
 * verdict. The helpers build XML whose attribute, element and depth counts or byte size land
 * exactly on a bound or one past it, and check() runs each row through the function. The rows take
 * their limits from the class's own constants, so they move along when a bound changes.
 */
#include "CTavHintBounds.h"

#include <QtTest>

namespace {

using B = CTavHintBounds;

// An element with n distinct attributes.
QByteArray withAttributes(int n, const QByteArray& tag = "Obj")
{
    // For n = 2 this gives <Obj a0="v" a1="v"/>. An empty tag leaves "< a0=...", from which a
    // caller can cut the '<' to get a bare attribute list.
    QByteArray e = "<" + tag;
    for (int i = 0; i < n; ++i)
        e += " a" + QByteArray::number(i) + "=\"v\"";
    return e + "/>";
}

QByteArray inRoot(const QByteArray& body)
{
    return "<Hint>" + body + "</Hint>";
}

// There is no separate root here: the outermost <n> is level one, so nested(k) is exactly k deep.
QByteArray nested(int levels)
{
    return QByteArray("<n>").repeated(levels) + QByteArray("</n>").repeated(levels);
}

} // namespace

class TestHintBounds : public QObject {
    Q_OBJECT
private slots:
    void check_data();
    void check();
};

void TestHintBounds::check_data()
{
    QTest::addColumn<QByteArray>("hint");
    // The verdict travels as int, so the enum needs no metatype registration.
    QTest::addColumn<int>("verdict");

    QTest::newRow("real hint") << QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>
<ObjectHint><Object KeyLink="MEAS.PS01.T1.UHV" name="Т1 Напряжение ВН" unit='кВ'><Object KeyLink="EQ.PS01.T1"/></Object></ObjectHint>)")
                               << int(B::Within);
    QTest::newRow("empty") << QByteArray() << int(B::Within);

    // Each bound: at it, and one beyond.
    QTest::newRow("attributes at the bound") << inRoot(withAttributes(B::kMaxAttributes)) << int(B::Within);
    QTest::newRow("one attribute beyond") << inRoot(withAttributes(B::kMaxAttributes + 1)) << int(B::TooManyAttributes);
    QTest::newRow("40,000 attributes on one element") << inRoot(withAttributes(40000)) << int(B::TooManyAttributes);
    // A count that ran on from one element to the next would reach 100 times the bound here.
    QTest::newRow("attributes are counted per element")
        << inRoot(withAttributes(B::kMaxAttributes).repeated(100)) << int(B::Within);
    // The root counts as an element too, hence one child fewer than the bound.
    QTest::newRow("elements at the bound") << inRoot(QByteArray("<o/>").repeated(B::kMaxElements - 1))
                                           << int(B::Within);
    QTest::newRow("one element beyond") << inRoot(QByteArray("<o/>").repeated(B::kMaxElements)) << int(B::TooManyElements);
    QTest::newRow("nesting at the bound") << nested(B::kMaxDepth) << int(B::Within);
    QTest::newRow("one level beyond") << nested(B::kMaxDepth + 1) << int(B::TooDeep);
    QTest::newRow("empty elements do not nest") << inRoot(QByteArray("<o/>").repeated(B::kMaxDepth + 10))
                                                << int(B::Within);
    // "<Hint>" and "</Hint>" take 6 + 7 = 13 bytes, so the filler document is exactly kMaxBytes
    // long and the blank appended below is the one byte too many.
    const QByteArray filler = "<Hint>" + QByteArray(B::kMaxBytes - 13, 'x') + "</Hint>";
    QTest::newRow("size at the bound") << filler << int(B::Within);
    QTest::newRow("one byte beyond") << filler + " " << int(B::TooLarge);

    // What is not markup is not counted; what is, is counted whatever
    // stands in its values.
    QTest::newRow("tags in a comment") << inRoot("<!-- " + withAttributes(1000) + " -->") << int(B::Within);
    QTest::newRow("tags in CDATA") << inRoot("<![CDATA[" + withAttributes(1000) + "]]>") << int(B::Within);
    QTest::newRow("tags in a processing instruction") << inRoot("<?pi " + withAttributes(1000) + "?>")
                                                      << int(B::Within);
    // x and y plus kMaxAttributes - 1 more make one attribute beyond the bound. A scanner that
    // ended the tag at the '>' inside x would miss the rest and answer Within. mid(1) drops the
    // '<' left by the empty tag.
    QTest::newRow("'>' and '/>' inside a value do not end the tag")
        << inRoot("<Obj x=\"a>b/>\" y='\"'" + withAttributes(B::kMaxAttributes - 1, "").mid(1)) << int(B::TooManyAttributes);
    QTest::newRow("blanks around '='") << inRoot("<Obj\n a = \"1\"\tb\r\n=\r\n'2' />") << int(B::Within);

    QTest::newRow("DTD") << QByteArray("<!DOCTYPE Hint><Hint/>") << int(B::Declaration);
    QTest::newRow("entity declaration") << QByteArray(R"(<!DOCTYPE Hint [<!ENTITY a "aaaa">]><Hint>&a;</Hint>)")
                                        << int(B::Declaration);
    QTest::newRow("unterminated comment") << QByteArray("<Hint><!-- <a/>") << int(B::Malformed);
    QTest::newRow("unterminated value") << QByteArray("<Hint a=\"1></Hint>") << int(B::Malformed);
    QTest::newRow("value without quotes") << QByteArray("<Hint a=1/>") << int(B::Malformed);
    QTest::newRow("unterminated start tag") << QByteArray("<Hint a=\"1\"") << int(B::Malformed);
    QTest::newRow("end tag without start tag") << QByteArray("</Hint><Hint/>") << int(B::Malformed);

    // Only encodings whose markup bytes are ASCII's are read.
    QTest::newRow("declared Windows-1251") << QByteArray("<?xml version=\"1.0\" encoding=\"Windows-1251\"?>\n<Hint/>")
                                           << int(B::Within);
    QTest::newRow("UTF-8 mark and declaration") << QByteArray("\xEF\xBB\xBF<?xml version='1.0' encoding = 'utf-8' ?><Hint/>")
                                                << int(B::Within);
    QTest::newRow("declared UTF-16") << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Hint/>")
                                     << int(B::Encoding);
    // EBCDIC has other byte values for the angle brackets, so a scan for ASCII '<' would find no
    // markup to count.
    QTest::newRow("declared EBCDIC") << QByteArray("<?xml version=\"1.0\" encoding=\"IBM037\"?>Lo\x61n") << int(B::Encoding);
    // A plain search for "encoding" would stop at the text inside the version value and read
    // utf-8; the real attribute names IBM037.
    QTest::newRow("'encoding' inside another value") << QByteArray("<?xml version='encoding=\"utf-8\"' encoding='IBM037'?><Hint/>")
                                                     << int(B::Encoding);
    QTest::newRow("a stylesheet instruction is no declaration")
        << QByteArray("<?xml-stylesheet encoding=\"IBM037\"?><Hint/>") << int(B::Within);
    // The length is given because the literals here and in the next row contain NUL bytes, at
    // which the array would otherwise end.
    QTest::newRow("UTF-16 with byte order mark") << QByteArray("\xFF\xFE<\0H\0/\0>\0", 10) << int(B::Encoding);
    QTest::newRow("NUL byte") << QByteArray("<Hint a=\"\0\"/>", 13) << int(B::Encoding);
}

void TestHintBounds::check()
{
    QFETCH(QByteArray, hint);
    QFETCH(int, verdict);
    QCOMPARE(int(B::check(hint)), verdict);
}

QTEST_MAIN(TestHintBounds)
#include "tst_hint_bounds.moc"
