// Search keys: the order they give, adding and deleting them, seeking
// on their first field, and keeping them right when records change.

#include "MdxTestTables.h"

#include <QtTest>

#include <algorithm>
#include <atomic>
#include <limits>
#include <random>
#include <thread>

namespace {

const int kIntMin = std::numeric_limits<int32_t>::min();
const int kIntMax = std::numeric_limits<int32_t>::max();

// strncpy pads a short definition with NULs but writes no terminator once the text fills the
// limit, so the definitions passed here stay shorter.
MDXKeyDef keyDef(const QByteArray& fields)
{
    MDXKeyDef d;
    std::strncpy(d.fields, fields.constData(), MDX_KEYDEF_TEXT_MAX);
    return d;
}

// Gives the index of the new key, or a negative error code such as MDX_E_LIMIT.
int addKey(MDAHandle h, const QByteArray& fields)
{
    const MDXKeyDef d = keyDef(fields);
    return MDAKeyAdd(h, 1, &d);
}

// The value points into c's bytes: c must outlive it.
MDXVal seekValue(const Cell& c, bool lengthZero)
{
    MDXVal v;
    // Has to be set for every kind, because a default MDXVal is null and would seek the null
    // whatever type and text say.
    v.isNull = c.kind == Cell::Null;
    if (c.kind == Cell::Int) {
        v.type = MDX_T_INT32;
        v.i = c.i;
    } else if (c.kind == Cell::Dbl) {
        v.type = MDX_T_DOUBLE;
        v.d = c.d;
    } else if (c.kind == Cell::Text) {
        v.type = MDX_T_TEXT;
        v.text = c.t.constData();
        // For a text, i carries the length in bytes. With 0 the seek reads up to the NUL that
        // QByteArray keeps after its data.
        v.i = lengthZero ? 0 : c.t.size();
    }
    return v;
}

// name, id, w; key 0 "name;id", key 1 "id", key 2 "w".
TableSpec seekTable()
{
    TableSpec s;
    s.fields = {{"name", MDX_T_TEXT}, {"id", MDX_T_INT32}, {"w", MDX_T_DOUBLE}};
    // The rows are picked for ties and nulls: "pump" occurs twice, so key 0 needs id to order
    // records 2 and 0; id 1 occurs twice, so key 1 falls back on record order; record 3 is null in
    // name and id, record 2 in w.
    s.rows = {{T("pump"), I(3), D(1.0)},
              {T("valve"), I(1), D(2.5)},
              {T("pump"), I(2), N()},
              {N(), N(), D(0.5)},
              {T("breaker"), I(1), D(-1)}};
    s.keys = {"name;id", "id", "w"};
    return s;
}

} // namespace

// Table-driven where the cases are alike: order and seek build an array from a TableSpec and
// compare what the key yields with record numbers worked out by hand. The other slots change keys
// or records step by step and look at the order after each change.
class TestMdxKeys : public QObject {
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void addAppendsDeleteMovesDown();
    void addRejects_data();
    void addRejects();
    void keyLimit();
    void seek_data();
    void seek();
    void seekOnRecordOrderKey();
    void laterChangesKeepKeysValid();
    void keysOnAnArrayWithoutRecords();
    void outOfRange();
    void concurrentReadersOfStaleKeys();
};

void TestMdxKeys::order_data()
{
    QTest::addColumn<TableSpec>("spec");
    QTest::addColumn<QList<int>>("expected");
    // Builds a table with the single field "v" and a key on it; the type letter selects text, "i"
    // for integer, anything else for double. The expected lists hold record numbers in key order.
    auto texts = [](const QList<Cell>& cells, const QByteArray& type = "t") {
        TableSpec s;
        s.fields = {{"v", type == "t" ? MDX_T_TEXT : (type == "i" ? MDX_T_INT32 : MDX_T_DOUBLE)}};
        for (const Cell& c : cells)
            s.rows << QList<Cell>{c};
        s.keys = {"v"};
        return s;
    };
    const double inf = std::numeric_limits<double>::infinity();

    // Bytes decide, not letters: the empty text, then "B" (0x42) before "a" (0x61), then "ab",
    // "abc" and "b", which are records 5, 4, 3, 1, 2, 0.
    QTest::newRow("texts bytewise, a prefix first")
        << texts({T("b"), T("ab"), T("abc"), T("a"), T("B"), T("")}) << QList<int>{5, 4, 3, 1, 2, 0};
    // Needs unsigned comparison; with signed char the bytes above 0x7F would come before "z". In
    // UTF-8 "Ё" is D0 81 and "Я" is D0 AF, so record 3 precedes record 0, and 0xFF ends the list.
    QTest::newRow("bytes above 0x7F after ASCII")
        << texts({T("Я"), T("z"), T("\xFF"), T("Ё")}) << QList<int>{1, 3, 0, 2};
    // "prefix__" is exactly eight bytes, so a comparison that looked at the first eight alone
    // would tie four of these records. Length and the later bytes have to settle them.
    QTest::newRow("texts sharing eight bytes and more")
        << texts({T("prefix__B"), T("prefix__A"), T("prefix__"), T("prefix__AA"), T("prefix_")})
        << QList<int>{4, 2, 1, 3, 0};
    QTest::newRow("null texts first, then the empty text")
        << texts({T("a"), N(), T(""), N()}) << QList<int>{1, 3, 2, 0};
    QTest::newRow("equal texts keep record order")
        << texts({T("x"), T("y"), T("x"), T("y"), T("x")}) << QList<int>{0, 2, 4, 1, 3};
    QTest::newRow("integers numerically")
        << texts({I(10), I(-2), I(3), I(kIntMin), I(kIntMax), I(0)}, "i") << QList<int>{3, 1, 5, 2, 0, 4};
    // The null must stay distinct from kIntMin; ordering it as if it held the smallest integer
    // would tie both and put record 0 first.
    QTest::newRow("null integer before the smallest")
        << texts({I(kIntMin), N(), I(0)}, "i") << QList<int>{1, 0, 2};
    QTest::newRow("equal integers keep record order")
        << texts({I(2), I(1), I(2), I(1)}, "i") << QList<int>{1, 3, 0, 2};
    // NaN compares false with everything, so a plain less-than gives no consistent order and NaN
    // needs a fixed place, here the last. The two zeros are equal and stay in record order, 3
    // before 4.
    QTest::newRow("doubles numerically, NaN last, zeros equal")
        << texts({D(1.5), D(-inf), D(std::nan("")), D(-0.0), D(0.0), D(-1e300), N()}, "d")
        << QList<int>{6, 1, 5, 3, 4, 0, 2};

    TableSpec ti;
    ti.fields = {{"t", MDX_T_TEXT}, {"i", MDX_T_INT32}};
    ti.rows = {{T("b"), I(1)}, {T("a"), I(2)}, {T("b"), I(0)}, {T("a"), I(1)}, {T("a"), I(2)}};
    ti.keys = {"t;i"};
    QTest::newRow("text then integer, ties stable") << ti << QList<int>{3, 1, 4, 2, 0};

    // The key names the fields in the opposite order to the table. Records 2 and 0 share i = 1,
    // and the null text puts 2 first.
    TableSpec it;
    it.fields = {{"t", MDX_T_TEXT}, {"i", MDX_T_INT32}};
    it.rows = {{T("b"), I(1)}, {T("z"), N()}, {N(), I(1)}, {T("a"), I(0)}};
    it.keys = {"i;t"};
    QTest::newRow("integer then text, nulls first in both") << it << QList<int>{1, 3, 2, 0};

    // Each further field decides only among equals: a puts record 3 first, b puts 2 next, c puts
    // the two "x" records before "y", and records 1 and 4, equal throughout, keep their order.
    TableSpec three;
    three.fields = {{"a", MDX_T_INT32}, {"b", MDX_T_DOUBLE}, {"c", MDX_T_TEXT}};
    three.rows = {{I(1), D(2), T("y")}, {I(1), D(2), T("x")}, {I(1), D(1), T("z")}, {I(0), D(9), T("a")},
                  {I(1), D(2), T("x")}};
    three.keys = {"a;b;c"};
    QTest::newRow("three fields") << three << QList<int>{3, 2, 1, 4, 0};

    TableSpec later;
    later.fields = {{"a", MDX_T_INT32}, {"b", MDX_T_TEXT}};
    later.rows = {{I(1), T("c")}, {I(2), T("a")}, {I(3), T("b")}};
    later.keys = {"b"};
    QTest::newRow("key on a later field") << later << QList<int>{1, 2, 0};
}

void TestMdxKeys::order()
{
    QFETCH(TableSpec, spec);
    QFETCH(QList<int>, expected);
    Arr a(spec);
    QVERIFY(a.ok);
    QList<QByteArray> rows;
    // Record numbers are turned into the same text form that dumpKey yields, so a failure shows
    // the values and not just indexes.
    for (int r : expected)
        rows << dumpRow(spec.rows[r]);
    QCOMPARE(MDARecCount(a, 0), spec.rows.size());
    QCOMPARE(dumpKey(a, 0), rows);
}

void TestMdxKeys::addAppendsDeleteMovesDown()
{
    // What the module does with a model table that had keys of its own.
    TableSpec s;
    s.fields = {{"KeyLink", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}, {"x", MDX_T_INT32}};
    s.rows = {{T("K2"), T("a"), I(3)}, {T("K3"), T("c"), I(1)}, {T("K1"), T("b"), I(2)}};
    Arr a(s);
    QVERIFY(a.ok);
    QCOMPARE(addKey(a, "x"), 0);
    QCOMPARE(addKey(a, "nameLat;x"), 1);
    QCOMPARE(addKey(a, "x;KeyLink"), 2);
    QCOMPARE(addKey(a, "KeyLink"), 3);
    QCOMPARE(addKey(a, "nameLat"), 4);
    QCOMPARE(MDAKeyCount(a), 5);
    // Deleting key 0 moves the others down by one. Three deletions remove "x", "nameLat;x" and
    // "x;KeyLink", which leaves "KeyLink" as key 0 and "nameLat" as key 1.
    while (MDAKeyCount(a) > 2)
        QCOMPARE(MDAKeyDel(a, 0), int(MDX_OK));
    QCOMPARE(dumpKey(a, 0), QList<QByteArray>({"t2:K1|t1:b|i2", "t2:K2|t1:a|i3", "t2:K3|t1:c|i1"}));
    QCOMPARE(dumpKey(a, 1), QList<QByteArray>({"t2:K2|t1:a|i3", "t2:K1|t1:b|i2", "t2:K3|t1:c|i1"}));

    QCOMPARE(MDAKeyDel(a, 2), int(MDX_E_ARG));
    QCOMPARE(MDAKeyDel(a, -1), int(MDX_E_ARG));
    QCOMPARE(MDAKeyCount(a), 2);
    QCOMPARE(MDAKeyDel(a, 1), int(MDX_OK));
    QCOMPARE(MDAKeyDel(a, 0), int(MDX_OK));
    QCOMPARE(MDAKeyCount(a), 0);
    // The records still exist, but they are reached through a key, so without keys there is no
    // position to ask for.
    QVERIFY(!MDARec(a, 0, 0));
}

void TestMdxKeys::addRejects_data()
{
    QTest::addColumn<QByteArray>("fields");
    QTest::addColumn<bool>("unterminated");
    QTest::newRow("unknown field") << QByteArray("nope") << false;
    QTest::newRow("one of two unknown") << QByteArray("name;nope") << false;
    // Field names match byte for byte, so neither another case nor an extra space is forgiven.
    QTest::newRow("name in another case") << QByteArray("Name") << false;
    QTest::newRow("name with a space") << QByteArray("name ") << false;
    QTest::newRow("empty definition") << QByteArray("") << false;
    QTest::newRow("trailing separator") << QByteArray("name;") << false;
    QTest::newRow("leading separator") << QByteArray(";name") << false;
    QTest::newRow("empty name between") << QByteArray("name;;id") << false;
    QTest::newRow("buffer without terminator") << QByteArray("name") << true;
}

void TestMdxKeys::addRejects()
{
    QFETCH(QByteArray, fields);
    QFETCH(bool, unterminated);
    Arr a(seekTable());
    QVERIFY(a.ok);
    MDXKeyDef d = keyDef(fields);
    // Overwrites the whole buffer, so no NUL is left and the reader has to stop at the buffer's
    // size by itself.
    if (unterminated) {
        // "name;name;...": valid names, but the buffer never ends.
        for (size_t i = 0; i < sizeof d.fields; ++i)
            d.fields[i] = "name;"[i % 5];
    }
    QCOMPARE(MDAKeyAdd(a, 1, &d), int(MDX_E_ARG));
    // A refused definition leaves the three keys of seekTable as they were.
    QCOMPARE(MDAKeyCount(a), 3);
    QCOMPARE(MDAKeyAdd(a, 1, nullptr), int(MDX_E_ARG));
    QCOMPARE(MDAKeyAdd(nullptr, 1, &d), int(MDX_E_ARG));
}

void TestMdxKeys::keyLimit()
{
    Arr a(seekTable());
    // seekTable already has keys 0 to 2, so the next index is 3. Repeating the same definition is
    // allowed; only the count stops it.
    for (int k = 3; k < MDX_KEY_MAX; ++k)
        QCOMPARE(addKey(a, "id"), k);
    QCOMPARE(addKey(a, "id"), int(MDX_E_LIMIT));
    QCOMPARE(MDAKeyCount(a), int(MDX_KEY_MAX));
}

void TestMdxKeys::seek_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Cell>("value");
    QTest::addColumn<bool>("lengthZero");
    // record is the index in seekTable's rows, pos the place in the key's order; both are -1 when
    // nothing matches.
    QTest::addColumn<int>("record");
    QTest::addColumn<int>("pos");
    // key 0: null(3) breaker(4) pump/2(2) pump/3(0) valve(1)
    // key 1: null(3) 1(1) 1(4) 2(2) 3(0)
    // key 2: null(2) -1(4) 0.5(3) 1.0(0) 2.5(1)
    QTest::newRow("text: first of equal first fields") << 0 << T("pump") << false << 2 << 2;
    QTest::newRow("text: last in order") << 0 << T("valve") << false << 1 << 4;
    QTest::newRow("text: absent") << 0 << T("pumps") << false << -1 << -1;
    QTest::newRow("text: a prefix is no match") << 0 << T("pum") << false << -1 << -1;
    QTest::newRow("text: length 0 reads to the NUL") << 0 << T("valve") << true << 1 << 4;
    QTest::newRow("null value finds the null") << 0 << N() << false << 3 << 0;
    QTest::newRow("integer: first of equals") << 1 << I(1) << false << 1 << 1;
    QTest::newRow("integer: absent") << 1 << I(7) << false << -1 << -1;
    // Numbers are compared by value across the two numeric types, so 2.0 finds id 2. In the next
    // row 2.5 must not be rounded to 2 or 3, and texts are not converted to numbers at all.
    QTest::newRow("double on an integer field") << 1 << D(2.0) << false << 2 << 3;
    QTest::newRow("fractional double on an integer field") << 1 << D(2.5) << false << -1 << -1;
    QTest::newRow("integer on a double field") << 2 << I(-1) << false << 4 << 1;
    QTest::newRow("double") << 2 << D(2.5) << false << 1 << 4;
    QTest::newRow("text on an integer field") << 1 << T("1") << false << -1 << -1;
    QTest::newRow("integer on a text field") << 0 << I(1) << false << -1 << -1;
}

void TestMdxKeys::seek()
{
    QFETCH(int, key);
    QFETCH(Cell, value);
    QFETCH(bool, lengthZero);
    QFETCH(int, record);
    QFETCH(int, pos);
    const TableSpec spec = seekTable();
    Arr a(spec);
    QVERIFY(a.ok);
    const MDXVal v = seekValue(value, lengthZero);
    // 99 is no possible answer, so a seek that forgot to write the position would be noticed, also
    // when it finds nothing.
    int at = 99;
    const MDXRec* r = MDARecSeekV(a, key, &v, &at);
    QCOMPARE(at, pos);
    QCOMPARE(dumpRecord(r), record < 0 ? QByteArray("<null record>") : dumpRow(spec.rows[record]));
    // The seek and the positional access must agree on the very same record, not just on equal
    // content.
    if (r)
        QCOMPARE(MDARec(a, key, at), r);
    QCOMPARE(MDARecSeekV(a, key, &v, nullptr), r);
}

void TestMdxKeys::seekOnRecordOrderKey()
{
    Arr a;
    // No keys in the text gives one key in record order. It has no field to compare, so 3 is not
    // found although record 0 holds it; key 1 does not exist.
    QCOMPARE(MDXArrayUnPack(a, "MDX1 1 2 0\ni1:a\ni3;\ni1;\n", 1), int(MDX_OK));
    const MDXVal v = seekValue(I(3), false);
    int pos = 5;
    QVERIFY(!MDARecSeekV(a, 0, &v, &pos));
    QCOMPARE(pos, -1);
    QVERIFY(!MDARecSeekV(a, 1, &v, &pos));
    QVERIFY(!MDARecSeekV(a, 0, nullptr, &pos));

    // A default MDXVal is null: a value left with isNull set seeks the null.
    Arr t(seekTable());
    MDXVal forgot;
    forgot.type = MDX_T_TEXT;
    forgot.text = "pump";
    // With isNull set, type and text are ignored: the answer is the record with the null name,
    // first in key 0.
    QCOMPARE(MDARecSeekV(t, 0, &forgot, &pos), MDARec(t, 0, 0));
    QCOMPARE(pos, 0);
}

void TestMdxKeys::laterChangesKeepKeysValid()
{
    TableSpec s;
    s.fields = {{"name", MDX_T_TEXT}, {"n", MDX_T_INT32}};
    s.rows = {{T("m"), I(1)}, {T("c"), I(2)}};
    s.keys = {"name", "n"};
    Arr a(s);
    QVERIFY(a.ok);
    const MDXFld* name = MDRFldByName(a, "name");
    const MDXFld* n = MDRFldByName(a, "n");

    MDXRec* added = MDARecAdd(a);
    QVERIFY(added);
    QCOMPARE(MDARecCount(a, 0), 3);
    // The new record shows up in existing keys without adding them again, and its position follows
    // each value set afterwards.
    QCOMPARE(MDARec(a, 0, 0), added);  // all null: first
    QCOMPARE(MDRSetText(name, added, "a", 1), int(MDX_OK));
    QCOMPARE(MDRSetInt32(n, added, 9), int(MDX_OK));
    QCOMPARE(dumpKey(a, 0), QList<QByteArray>({"t1:a|i9", "t1:c|i2", "t1:m|i1"}));
    QCOMPARE(dumpKey(a, 1), QList<QByteArray>({"t1:m|i1", "t1:c|i2", "t1:a|i9"}));

    // The pointer stays usable while the record moves: "c" becomes "z" and goes last, then null
    // and goes first.
    MDXRec* c = MDARec(a, 0, 1);
    QCOMPARE(MDRSetText(name, c, "z", 1), int(MDX_OK));
    QCOMPARE(dumpKey(a, 0), QList<QByteArray>({"t1:a|i9", "t1:m|i1", "t1:z|i2"}));
    QCOMPARE(MDRSetNull(name, c), int(MDX_OK));
    QCOMPARE(MDARec(a, 0, 0), c);

    // A named Cell, since the value only points at its bytes and a temporary would be gone before
    // the seek.
    const Cell m = T("m");
    const MDXVal v = seekValue(m, false);
    int pos = -1;
    QVERIFY(MDARecSeekV(a, 0, &v, &pos));
    QCOMPARE(pos, 2);

    // Adding a field keeps the keys in order, and records made earlier read as null in it.
    QCOMPARE(MDAFldAdd(a, "extra", MDX_T_DOUBLE), 2);
    QCOMPARE(dumpKey(a, 1), QList<QByteArray>({"t1:m|i1|-", "-|i2|-", "t1:a|i9|-"}));
}

void TestMdxKeys::keysOnAnArrayWithoutRecords()
{
    Arr a;
    QCOMPARE(MDXArrayUnPack(a, "MDX1 2 0 1\nt3:dir\nt4:name\nk0 8:name;dir\n", 1), int(MDX_OK));
    // The key exists, so the count is 0; a negative count would mean that there is no such key.
    QCOMPARE(MDARecCount(a, 0), 0);
    QVERIFY(!MDARec(a, 0, 0));
    QCOMPARE(addKey(a, "dir"), 1);
    const Cell dir = T("reports");
    const MDXVal v = seekValue(dir, false);
    int pos = 3;
    QVERIFY(!MDARecSeekV(a, 1, &v, &pos));
    QCOMPARE(pos, -1);
    QVERIFY(!MDARecSeekV(a, 0, &v, &pos));
}

void TestMdxKeys::outOfRange()
{
    Arr a(seekTable());
    // seekTable has five records and three keys, so 5 and 3 are the first indexes past the end.
    QVERIFY(!MDARec(a, 0, 5));
    QVERIFY(!MDARec(a, 0, -1));
    QVERIFY(!MDARec(a, 3, 0));
    QVERIFY(!MDARec(a, -1, 0));
    QVERIFY(!MDARec(nullptr, 0, 0));
    QVERIFY(MDARecCount(a, 3) < 0);
    QVERIFY(MDARecCount(a, -1) < 0);
    QVERIFY(MDARecCount(nullptr, 0) < 0);
    QVERIFY(MDAKeyCount(nullptr) < 0);
    QVERIFY(!MDARecSeekV(nullptr, 0, nullptr, nullptr));
    QCOMPARE(MDAKeyDel(nullptr, 0), int(MDX_E_ARG));
}

void TestMdxKeys::concurrentReadersOfStaleKeys()
{
    Arr a;
    QCOMPARE(MDAFldAdd(a, "v", MDX_T_INT32), 0);
    const MDXFld* f = MDRFldByNum(a, 0);
    // The fixed seed gives the same values in each run. They lie in 0 to 99999, so the -1 added
    // later belongs at the front.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i)
        MDRSetInt32(f, MDARecAdd(a), int32_t(rng() % 100000));
    QCOMPARE(addKey(a, "v"), 0);
    MDRSetInt32(f, MDARecAdd(a), -1);  // the key is stale now

    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    // The four threads make the first reads after the change, so bringing the key up to date may
    // be triggered by several at once. Each must still see values that never fall.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            int32_t prev = std::numeric_limits<int32_t>::min();
            // 20000 random records plus the one added after the key.
            for (int i = 0; i < 20001; ++i) {
                int32_t x = 0;
                // Counted in an atomic because QCOMPARE leaves only the function it stands in,
                // which here would be the lambda.
                if (MDRGetAsInt32(f, MDARec(a, 0, i), &x) != MDX_OK || x < prev)
                    ++bad;
                prev = x;
            }
        });
    // All threads must end before the count is read and before the array they use is destroyed.
    for (std::thread& t : readers)
        t.join();
    QCOMPARE(bad.load(), 0);
}

QTEST_APPLESS_MAIN(TestMdxKeys)
#include "tst_mdx_keys.moc"
