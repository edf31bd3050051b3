// Packed text: round trips, the worked example of the format document,
// and malformed texts, each of which must leave the array empty.

#include "MdxTestTables.h"

#include <QtTest>

#include <limits>

namespace {

// A small valid text that malformed_data alters one spot at a time. The header counts fields,
// records and keys. Names and texts carry a byte length, integers end with ";", and "-" is a null,
// so "t3:abci5;" is the record "abc", 5 and "-i-7;" is null, -7. The record order differs from the
// key order, since the null name sorts first.
const QByteArray kBase = "MDX1 2 2 1\n"
                         "t4:name\n"
                         "i2:id\n"
                         "t3:abci5;\n"
                         "-i-7;\n"
                         "k0 4:name\n";

// Serves as old content for the unpack tests: its fields, records and keys differ from kBase, so
// anything left over would show.
TableSpec filled()
{
    TableSpec s;
    s.fields = {{"a", MDX_T_TEXT}, {"b", MDX_T_INT32}, {"c", MDX_T_DOUBLE}};
    s.rows = {{T("x"), I(1), D(2.5)}, {N(), I(2), N()}};
    s.keys = {"a", "b;a"};
    return s;
}

QByteArray bytes1to255(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    // Runs through 1 to 255 and starts again at 1 (i = 254 gives 255, i = 255 gives 1). Zero is
    // left out because a packed text may not contain a NUL.
    for (int i = 0; i < size; ++i)
        b[i] = char(1 + i % 255);
    return b;
}

} // namespace

// Valid texts are compared after unpacking and, where the keys are given, after packing again.
// Broken texts are unpacked into a filled array, so that both the error code and the emptying can
// be checked.
class TestMdxPacked : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void documentedExample();
    void withoutKeysGetsRecordOrderKey();
    void recordOrderKeyAndOptionWordsPreserved();
    void unpackReplacesContent();
    void unpackStopsAtNulUnpackNRejectsIt();
    void malformed_data();
    void malformed();
    void everyTruncationFails();
    void nullArguments();
};

void TestMdxPacked::roundTrip_data()
{
    QTest::addColumn<TableSpec>("spec");
    // The same spec is extended from row to row; each data row stores a copy of its state at that
    // point.
    TableSpec s;
    QTest::newRow("empty array") << s;

    s.fields = {{"KeyLink", MDX_T_TEXT}, {"locId", MDX_T_INT32}, {"scale", MDX_T_DOUBLE}};
    QTest::newRow("fields without records") << s;

    // A null must not come back as an empty text or a zero, nor the other way round.
    s.rows = {{N(), N(), N()}, {T(""), I(0), D(0.0)}, {N(), I(5), N()}};
    QTest::newRow("null and empty values") << s;

    const double inf = std::numeric_limits<double>::infinity();
    // The dump writes doubles with 17 digits, which is enough to tell any two apart, and compares
    // them as text, so NaN matches itself here although NaN == NaN is false.
    s.rows = {{T("a"), I(std::numeric_limits<int32_t>::min()), D(0.1)},
              {T("b"), I(std::numeric_limits<int32_t>::max()), D(-0.0)},
              {T("c"), I(-1), D(1.7976931348623157e308)},
              {T("d"), I(0), D(5e-324)},
              {T("e"), I(1), D(-inf)},
              {T("f"), I(2), D(inf)},
              {T("g"), I(3), D(std::nan(""))},
              {T("h"), I(4), D(-123456.789e-300)}};
    QTest::newRow("number extremes") << s;

    TableSpec big;
    big.fields = {{"name", MDX_T_TEXT}, {"data", MDX_T_TEXT}};
    big.rows = {{T("big.html"), T(bytes1to255(10 * 1024 * 1024))}};
    QTest::newRow("10 MB text value") << big;

    TableSpec cyr;
    // Names and texts are plain bytes to the format: the second record is not valid UTF-8 and
    // still has to come back unchanged.
    cyr.fields = {{"name", MDX_T_TEXT}, {"Имя поля", MDX_T_TEXT}};
    cyr.rows = {{T("Отображение результатов DMS"), T("Ёё Жж")},
                {T("\xCE\xF2\xEE\xE1\xF0\xE0\xE6\xE5\xED\xE8\xE5"), T("$Tbl_\xC0\xEF\xEF\xE0\xF0\xE0\xF2")}};
    QTest::newRow("Cyrillic UTF-8 and Windows-1251 bytes") << cyr;

    TableSpec sep;
    // Separators, line feeds and even a whole key entry may stand inside a name or text. The
    // length in front lets the reader step over them, so nothing needs escaping.
    sep.fields = {{"x y:z\n-", MDX_T_TEXT}, {"n", MDX_T_INT32}};
    sep.rows = {{T(";:\n-k0 4:name\r\t\nMDX1 0 0 0\n"), I(1)}, {T("t3:abc"), N()}, {T("\xFF\xFE\x01"), I(2)}};
    QTest::newRow("format bytes inside names and texts") << sep;

    TableSpec keys;
    // Holds a null key value and the repeated "K1", so nulls and ties have to keep their order
    // through packing.
    keys.fields = {{"KeyLink", MDX_T_TEXT}, {"TablesKey", MDX_T_INT32}, {"nameLat", MDX_T_TEXT}, {"w", MDX_T_DOUBLE}};
    keys.rows = {{T("K3"), I(2), T("pump"), D(1.5)},
                 {T("K1"), I(1), T("valve"), N()},
                 {T("K2"), I(2), T("breaker"), D(-3)},
                 {N(), N(), T("pump"), D(0.5)},
                 {T("K1"), I(1), T("breaker"), D(1.5)}};
    keys.keys = {"KeyLink", "TablesKey;nameLat", "nameLat", "w;KeyLink"};
    QTest::newRow("several keys, multi-field keys") << keys;
}

void TestMdxPacked::roundTrip()
{
    QFETCH(TableSpec, spec);
    Arr src(spec);
    QVERIFY(src.ok);
    const QByteArray text = pack(src);
    // MDXArrayUnPack reads up to the first NUL, so one inside the text would cut it short.
    QVERIFY(!text.contains('\0'));

    Arr dst;
    QCOMPARE(MDXArrayUnPack(dst, text.constData(), 1), int(MDX_OK));
    QCOMPARE(MDAFldCount(dst), spec.fields.size());
    for (int i = 0; i < spec.fields.size(); ++i) {
        // The field descriptors must be rebuilt too, with num equal to the position.
        const MDXFld* f = MDRFldByNum(dst, i);
        QVERIFY(f);
        QCOMPARE(QByteArray(f->name), spec.fields[i].first);
        QCOMPARE(f->type, spec.fields[i].second);
        QCOMPARE(f->num, i);
    }
    // A source without keys cannot be dumped by key, and the target gains a record-order key that
    // the source lacks. The rows are therefore compared with the spec, and the packed text is not
    // compared with the first one.
    if (spec.keys.isEmpty()) {
        QCOMPARE(MDAKeyCount(dst), 1);
        QList<QByteArray> rows;
        for (const QList<Cell>& r : spec.rows)
            rows << dumpRow(r);
        QCOMPARE(dumpKey(dst, 0), rows);
    } else {
        QCOMPARE(MDAKeyCount(dst), spec.keys.size());
        for (int k = 0; k < spec.keys.size(); ++k)
            QCOMPARE(dumpKey(dst, k), dumpKey(src, k));
        // Packing again must give the same bytes, which holds only if each value has one spelling.
        QCOMPARE(pack(dst), text);
    }

    Arr byLength;
    QCOMPARE(MDXArrayUnPackN(byLength, text.constData(), size_t(text.size()), 1), int(MDX_OK));
    // Reading by NUL and reading by length must build the same array.
    QCOMPARE(pack(byLength), pack(dst));
}

void TestMdxPacked::documentedExample()
{
    // Lengths count bytes: "Насос;2" is five Cyrillic letters of two bytes each plus two ASCII
    // bytes, so 12. "locId;KeyLink" is 5 + 1 + 7 = 13.
    const QByteArray text = "MDX1 3 3 2\n"
                            "t7:KeyLink\n"
                            "i5:locId\n"
                            "d5:scale\n"
                            "t4:M:12i17;d0.25;\n"
                            "t12:Насос;2-d-1e-07;\n"
                            "t0:i-5;-\n"
                            "k0 7:KeyLink\n"
                            "k0 13:locId;KeyLink\n";
    Arr a;
    QCOMPARE(MDXArrayUnPack(a, text.constData(), 1), int(MDX_OK));
    QCOMPARE(MDAKeyCount(a), 2);
    // Ordered by locId: the null, then -5, then 17. The double written as -1e-07 shows as
    // -9.9999999999999995e-08 because the dump uses 17 digits; it is the same number, and pack
    // writes the short form again.
    QCOMPARE(dumpKey(a, 1), QList<QByteArray>({"t12:Насос;2|-|d-9.9999999999999995e-08", "t0:|i-5|-",
                                               "t4:M:12|i17|d0.25"}));
    QCOMPARE(dumpKey(a, 0), QList<QByteArray>({"t0:|i-5|-", "t4:M:12|i17|d0.25",
                                               "t12:Насос;2|-|d-9.9999999999999995e-08"}));
    QCOMPARE(pack(a), text);
}

void TestMdxPacked::withoutKeysGetsRecordOrderKey()
{
    Arr a;
    QCOMPARE(MDXArrayUnPack(a, "MDX1 1 3 0\ni1:a\ni3;\ni1;\ni2;\n", 1), int(MDX_OK));
    QCOMPARE(MDAKeyCount(a), 1);
    QCOMPARE(MDARecCount(a, 0), 3);
    // 3, 1, 2 is the order in the text, not a sorted one.
    QCOMPARE(dumpKey(a, 0), QList<QByteArray>({"i3", "i1", "i2"}));
}

void TestMdxPacked::recordOrderKeyAndOptionWordsPreserved()
{
    // An empty definition in a text means record order, although MDAKeyAdd refuses one. The number
    // after "k" has to survive unchanged; key 1, with 7, still sorts its field ascending.
    const QByteArray text = "MDX1 1 3 2\ni1:a\ni3;\ni1;\ni2;\nk0 0:\nk7 1:a\n";
    Arr a;
    QCOMPARE(MDXArrayUnPack(a, text.constData(), 1), int(MDX_OK));
    QCOMPARE(dumpKey(a, 0), QList<QByteArray>({"i3", "i1", "i2"}));
    QCOMPARE(dumpKey(a, 1), QList<QByteArray>({"i1", "i2", "i3"}));
    QCOMPARE(pack(a), text);
}

void TestMdxPacked::unpackReplacesContent()
{
    Arr a(filled());
    QVERIFY(a.ok);
    QCOMPARE(MDXArrayUnPack(a, kBase.constData(), 1), int(MDX_OK));
    QCOMPARE(MDAFldCount(a), 2);
    QCOMPARE(MDAKeyCount(a), 1);
    QCOMPARE(dumpKey(a, 0), QList<QByteArray>({"-|i-7", "t3:abc|i5"}));
    QCOMPARE(pack(a), kBase);
    // Field "c" existed only in the old content, so finding it would mean that the fields were
    // added to instead of replaced.
    QVERIFY(!MDRFldByName(a, "c"));
}

void TestMdxPacked::unpackStopsAtNulUnpackNRejectsIt()
{
    // The reader without a length ends at the NUL and never sees the rest. With a length, the NUL
    // belongs to the text and makes it malformed.
    const QByteArray withNul = kBase + QByteArray(1, '\0') + "garbage";
    Arr a;
    QCOMPARE(MDXArrayUnPack(a, withNul.constData(), 1), int(MDX_OK));
    QCOMPARE(pack(a), kBase);
    QCOMPARE(MDXArrayUnPackN(a, withNul.constData(), size_t(withNul.size()), 1), int(MDX_E_FORMAT));
    // The array held kBase from the call before, so this also shows that a failed unpack drops
    // good content.
    QVERIFY(isEmptyArray(a));

    QByteArray nulInValue = kBase;
    // Puts the NUL in the middle of "abc". The stated length of 3 still fits, so the value itself
    // has to be checked for it.
    nulInValue[nulInValue.indexOf("abc") + 1] = '\0';
    QCOMPARE(MDXArrayUnPackN(a, nulInValue.constData(), size_t(nulInValue.size()), 1), int(MDX_E_FORMAT));
    QVERIFY(isEmptyArray(a));
}

void TestMdxPacked::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");
    const int F = MDX_E_FORMAT, L = MDX_E_LIMIT;
    // Copies kBase and replaces a piece of it. The piece must occur in kBase, otherwise the text
    // stays valid and the row fails.
    auto base = [](const char* from, const QByteArray& to) { return QByteArray(kBase).replace(from, to); };

    QTest::newRow("empty text") << QByteArray() << F;
    QTest::newRow("magic only") << QByteArray("MDX1") << F;
    QTest::newRow("wrong magic") << QByteArray("MDX2 0 0 0\n") << F;
    QTest::newRow("lower-case magic") << QByteArray("mdx1 0 0 0\n") << F;
    QTest::newRow("header without line feed") << QByteArray("MDX1 0 0 0") << F;
    QTest::newRow("header with two spaces") << QByteArray("MDX1  0 0 0\n") << F;
    QTest::newRow("header count missing") << QByteArray("MDX1 0 0\n") << F;
    QTest::newRow("count not a number") << QByteArray("MDX1 x 0 0\n") << F;
    QTest::newRow("negative count") << QByteArray("MDX1 0 -1 0\n") << F;
    QTest::newRow("count with a leading zero") << base("MDX1 2 2 1", "MDX1 2 02 1") << F;
    // Counts are held against the remaining text: even a record without fields needs its line
    // feed, and 1000 cannot fit in three bytes. This gives MDX_E_LIMIT rather than a format error.
    QTest::newRow("record count beyond the text") << QByteArray("MDX1 0 1000 0\n\n\n\n") << L;
    // With one field a record takes at least two bytes, "-" and the line feed. Four need eight and
    // six are left; counting line feeds alone would let this through to the records.
    QTest::newRow("records beyond the text, fields counted") << QByteArray("MDX1 1 4 0\ni1:a\n-\n-\n-\n") << L;
    QTest::newRow("field count beyond the text") << QByteArray("MDX1 100 0 0\nt1:a\n") << L;
    QTest::newRow("key count beyond the text") << QByteArray("MDX1 0 0 3\nk0 0:\n") << L;
    // 2147483647 still fits an int32, so only the comparison with the text size can refuse it. The
    // next row is one higher and no longer fits.
    QTest::newRow("huge record count") << QByteArray("MDX1 1 2147483647 0\nt1:a\n-\n") << L;
    QTest::newRow("record count beyond int32") << QByteArray("MDX1 0 2147483648 0\n") << L;
    QTest::newRow("count beyond 64 bits") << QByteArray("MDX1 0 99999999999999999999999999 0\n") << L;
    QTest::newRow("field count over 65535") << QByteArray("MDX1 65536 0 0\n") << L;
    QTest::newRow("key count over the maximum") << QByteArray("MDX1 0 0 65\n") << L;
    QTest::newRow("unknown field type") << base("i2:id", "x2:id") << F;
    QTest::newRow("empty field name") << QByteArray("MDX1 1 1 0\nt0:\nt3:abc\n") << F;
    // The stated length is right and all bytes are there, so the size of the name alone is the
    // reason to refuse it.
    QTest::newRow("field name of 64 bytes") << QByteArray("MDX1 1 0 0\nt64:" + QByteArray(64, 'n') + "\n") << F;
    QTest::newRow("field name beyond the end") << QByteArray("MDX1 1 0 0\nt9:ab\n") << F;
    // After three bytes the reader stands on "e" where the line feed has to be, so a wrong length
    // is noticed at once.
    QTest::newRow("field name length wrong") << base("t4:name", "t3:name") << F;
    QTest::newRow("duplicate field name") << QByteArray("MDX1 2 0 0\nt1:a\ni1:a\n") << F;
    QTest::newRow("field without line feed") << base("i2:id\n", "i2:id") << F;
    QTest::newRow("int value in a text field") << base("t3:abc", "i3;") << F;
    QTest::newRow("text value in an int field") << base("i5;", "t1:5") << F;
    QTest::newRow("double value in an int field") << base("i5;", "d5;") << F;
    QTest::newRow("unknown value type byte") << base("t3:abc", "x3:abc") << F;
    QTest::newRow("text length beyond the end") << base("t3:abc", "t99:abc") << F;
    // A length that does not fit an int32 is a limit error, while 99 in the row before is a valid
    // number that merely runs past the end and is a format error.
    QTest::newRow("text length beyond int32") << base("t3:abc", "t99999999999:abc") << L;
    QTest::newRow("text length without colon") << base("t3:abc", "t3abc") << F;
    QTest::newRow("record with a missing value") << base("-i-7;\n", "-\n") << F;
    QTest::newRow("record with an extra value") << base("-i-7;\n", "-i-7;-\n") << F;
    QTest::newRow("record without line feed") << base("i5;\n", "i5;") << F;
    QTest::newRow("int beyond int32") << base("i5;", "i2147483648;") << F;
    QTest::newRow("int below int32") << base("i5;", "i-2147483649;") << F;
    // Each integer has a single spelling: "-0", "+5" and "05" are refused although their value
    // would be clear.
    QTest::newRow("int minus zero") << base("i5;", "i-0;") << F;
    QTest::newRow("int with plus sign") << base("i5;", "i+5;") << F;
    QTest::newRow("int with leading zero") << base("i5;", "i05;") << F;
    QTest::newRow("int without terminator") << base("i5;", "i5") << F;
    QTest::newRow("int empty") << base("i5;", "i;") << F;
    QTest::newRow("key naming a missing field") << base("k0 4:name", "k0 4:nope") << F;
    QTest::newRow("key naming a field of another case") << base("k0 4:name", "k0 4:Name") << F;
    QTest::newRow("key with an empty name") << base("k0 4:name", "k0 5:name;") << F;
    QTest::newRow("key with a leading separator") << base("k0 4:name", "k0 5:;name") << F;
    // 77 times "name;" is 385 bytes, plus "name" makes 389. The stated length is correct and the
    // names exist, so the size is what fails.
    QTest::newRow("key definition over 384 bytes")
        << base("k0 4:name", "k0 389:" + QByteArray(77, 'x').replace('x', "name;") + "name") << F;
    QTest::newRow("key length beyond the end") << base("k0 4:name", "k0 40:name") << F;
    QTest::newRow("key without option word") << base("k0 4:name", "k 4:name") << F;
    // 4294967296 is 2 to the power of 32; cut down to 32 bits it would become 0 and pass as the
    // valid "k0".
    QTest::newRow("key option beyond int32") << base("k0 4:name", "k4294967296 4:name") << F;
    // A format error, not a limit: by size the text has room for two keys, and the second is only
    // missed when it should be read.
    QTest::newRow("key count larger than the keys") << base("MDX1 2 2 1", "MDX1 2 2 2") << F;
    // With no keys announced, the key entry is left over after the last record and counts as
    // trailing text.
    QTest::newRow("key count smaller than the keys") << base("MDX1 2 2 1", "MDX1 2 2 0") << F;
    QTest::newRow("trailing garbage") << kBase + "x" << F;
    QTest::newRow("trailing line feed") << kBase + "\n" << F;
    QTest::newRow("two texts in a row") << kBase + kBase << F;

    // A header with one double field and one record; each row below appends only the record.
    const QByteArray dbl = "MDX1 1 1 0\nd1:v\n";
    QTest::newRow("double garbage") << dbl + "d1.2.3;\n" << F;
    // Too large for a double. It must be refused and not turned into infinity, which the round
    // trip shows to be a value of its own.
    QTest::newRow("double out of range") << dbl + "d1e999;\n" << F;
    QTest::newRow("double empty") << dbl + "d;\n" << F;
    QTest::newRow("double with a space") << dbl + "d 1;\n" << F;
    QTest::newRow("double with plus sign") << dbl + "d+1;\n" << F;
    QTest::newRow("double without terminator") << dbl + "d1\n" << F;
}

void TestMdxPacked::malformed()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    // Both readers get the same text and must agree on the code. Each starts from a filled array,
    // so an early return that skipped the clearing would be caught.
    Arr a(filled());
    QVERIFY(a.ok);
    QCOMPARE(MDXArrayUnPack(a, text.constData(), 1), code);
    QVERIFY(isEmptyArray(a));

    Arr b(filled());
    QCOMPARE(MDXArrayUnPackN(b, text.constData(), size_t(text.size()), 1), code);
    QVERIFY(isEmptyArray(b));
}

void TestMdxPacked::everyTruncationFails()
{
    Arr src(filled());
    const QByteArray text = pack(src);
    // Stops one byte short of the full text, which is valid; the last cut lacks only the final
    // line feed.
    for (int n = 0; n < text.size(); ++n) {
        Arr a(filled());
        const QByteArray cut = text.left(n);
        const int rc = MDXArrayUnPack(a, cut.constData(), 1);
        // Either code is right, depending on the cut: a broken header is a format error, while a
        // complete one may announce more than the rest can hold.
        QVERIFY2(rc == MDX_E_FORMAT || rc == MDX_E_LIMIT, cut.constData());
        QVERIFY2(isEmptyArray(a), cut.constData());
    }
}

void TestMdxPacked::nullArguments()
{
    // The old content shows that a failed pack clears the output, so a caller cannot take the
    // previous text for a result.
    std::string out = "old";
    QCOMPARE(MDXArrayPack(nullptr, out), int(MDX_E_ARG));
    QVERIFY(out.empty());
    QCOMPARE(MDXArrayUnPack(nullptr, kBase.constData(), 1), int(MDX_E_ARG));
    QCOMPARE(MDXArrayUnPackN(nullptr, kBase.constData(), size_t(kBase.size()), 1), int(MDX_E_ARG));

    Arr a(filled());
    // A null text is an argument error, yet the array is emptied as for a malformed one.
    QCOMPARE(MDXArrayUnPack(a, nullptr, 1), int(MDX_E_ARG));
    QVERIFY(isEmptyArray(a));
    Arr b(filled());
    // The length of 5 must not lead to a read through the null pointer.
    QCOMPARE(MDXArrayUnPackN(b, nullptr, 5, 1), int(MDX_E_ARG));
    QVERIFY(isEmptyArray(b));
}

// Runs without an application object, since these tests use no event loop.
QTEST_APPLESS_MAIN(TestMdxPacked)
#include "tst_mdx_packed.moc"
