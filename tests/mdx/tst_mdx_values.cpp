// Records and values: standalone records, records of arrays, field
// descriptors, reading and writing values, CMDArray and CVar.

#include "MdxTestTables.h"

#include <QtTest>

// Checks how values are written to and read back from record fields, both in records made on their
// own and in records owned by an array, and how the CVar variant holds strings, integers, arrays
// and tables. The slots share no state: each builds its own records, arrays or variants, so they
// can run in any order. Most calls follow one path: add a field, look up its descriptor, set
// through descriptor and record, then read back. Two of the slots run once per row of a matching
// _data slot. Array contents are often compared as packed or dumped text, which shows nulls and
// lengths exactly.
class TestMdxValues : public QObject {
    Q_OBJECT

private slots:
    void standaloneRecord();
    void standaloneTextKeepsNul();
    void readingErrors();
    void asInt32FromDouble_data();
    void asInt32FromDouble();
    void descriptorsOfTheSameShape();
    void arrayRecordsShareTheArrayFields();
    void arrayTextCutAtNul();
    void textLengthConventions();
    void fieldAddedAfterRecords();
    void fieldAddRejects_data();
    void fieldAddRejects();
    void textPointerSurvivesGrowth();
    void nullArguments();
    void cmdArray();
    void cvarStringsAndArrays();
    void cvarClearReleasesNested();
    void cvarRejects();
};

void TestMdxValues::standaloneRecord()
{
    // An event message: layout 10, event number in field 1, text in field 5.
    MDXCliParam* msg = MDXPrmCreate(10);
    QVERIFY(msg);
    QCOMPARE(msg->layout, 10);
    const char* names[] = {"f0", "event", "f2", "f3", "f4", "text"};
    // MDXPrmFldAdd returns the number of the new field, so the numbers follow the order of adding:
    // "f0" gets 0 and "text" gets 5. The later lookups by number rely on this.
    for (int i = 0; i < 6; ++i)
        QCOMPARE(MDXPrmFldAdd(msg, names[i], i == 5 ? MDX_T_TEXT : MDX_T_INT32), i);
    QCOMPARE(MDRFldCount(msg), 6);
    QCOMPARE(MDRSetInt32(MDRFldByNum(msg, 1), msg, 621), int(MDX_OK));
    QCOMPARE(MDRSetText(MDRFldByName(msg, "text"), msg, "DIR=(reports),FNAME=a.html", -1), int(MDX_OK));

    int32_t ev = 0;
    QCOMPARE(MDRGetAsInt32(MDRFldByNum(msg, 1), msg, &ev), int(MDX_OK));
    QCOMPARE(ev, 621);
    const char* text = nullptr;
    QCOMPARE(MDRGetTextPtr(MDRFldByNum(msg, 5), msg, &text), int(MDX_OK));
    QCOMPARE(QByteArray(text), QByteArray("DIR=(reports),FNAME=a.html"));
    QCOMPARE(QByteArray(MDRFldByNum(msg, 5)->name), QByteArray("text"));
    QCOMPARE(MDRFldByNum(msg, 5)->num, 5);
    QVERIFY(!MDRFldByNum(msg, 6));
    // Field names are matched with case, so "Text" does not find "text".
    QVERIFY(!MDRFldByName(msg, "Text"));

    MDXVal v;
    // Field 0 was added but not set. MDRGetVal still succeeds and reports a null that keeps the
    // field's declared type, unlike MDRGetAsInt32, which returns MDX_E_NULL for a null field.
    QCOMPARE(MDRGetVal(MDRFldByNum(msg, 0), msg, &v), int(MDX_OK));
    QCOMPARE(int(v.isNull), 1);
    QCOMPARE(v.type, uint8_t(MDX_T_INT32));
    MDXPrmFree(msg);
    // Freeing a null record must do nothing, so callers need no check of their own.
    MDXPrmFree(nullptr);
}

void TestMdxValues::standaloneTextKeepsNul()
{
    MDXCliParam* reply = MDXPrmCreate(0);
    MDXPrmFldAdd(reply, "status", MDX_T_INT32);
    MDXPrmFldAdd(reply, "reserved", MDX_T_INT32);
    MDXPrmFldAdd(reply, "data", MDX_T_TEXT);
    // The length has to be given because of the inner NUL: 5 bytes of "key=1", the NUL, 4 of
    // "tail" and the 0xFF make 11.
    const QByteArray raw("key=1\0tail\xFF", 11);
    QCOMPARE(MDRSetText(MDRFldByNum(reply, 2), reply, raw.constData(), raw.size()), int(MDX_OK));

    MDXVal v;
    QCOMPARE(MDRGetVal(MDRFldByNum(reply, 2), reply, &v), int(MDX_OK));
    QCOMPARE(int(v.isNull), 0);
    QCOMPARE(v.i, 11);
    QCOMPARE(QByteArray(v.text, v.i), raw);
    // One byte past the 11 stored ones there is a terminator, so the text can also be used as a C
    // string.
    QCOMPARE(v.text[11], '\0');
    const char* text = nullptr;
    QCOMPARE(MDRGetTextPtr(MDRFldByNum(reply, 2), reply, &text), int(MDX_OK));
    // MDRGetTextPtr hands out no length, so a plain C string read stops at the inner NUL and sees
    // 5 of the 11 bytes. Use MDRGetVal when the data may hold NULs.
    QCOMPARE(QByteArray(text), QByteArray("key=1"));
    MDXPrmFree(reply);
}

void TestMdxValues::readingErrors()
{
    MDXCliParam* p = MDXPrmCreate(0);
    MDXPrmFldAdd(p, "i", MDX_T_INT32);
    MDXPrmFldAdd(p, "t", MDX_T_TEXT);
    MDXPrmFldAdd(p, "d", MDX_T_DOUBLE);
    const MDXFld* fi = MDRFldByNum(p, 0);
    const MDXFld* ft = MDRFldByNum(p, 1);
    const MDXFld* fd = MDRFldByNum(p, 2);

    int32_t x = 42;
    QCOMPARE(MDRGetAsInt32(fi, p, &x), int(MDX_E_NULL));
    // A failed integer read leaves the output as it was, so a default set beforehand survives. The
    // text read below differs: it resets the pointer to null.
    QCOMPARE(x, 42);
    const char* text = "stale";
    QCOMPARE(MDRGetTextPtr(ft, p, &text), int(MDX_E_NULL));
    QVERIFY(!text);

    QCOMPARE(MDRSetInt32(ft, p, 1), int(MDX_E_TYPE));
    QCOMPARE(MDRSetDouble(fi, p, 1.0), int(MDX_E_TYPE));
    QCOMPARE(MDRSetText(fi, p, "1", 1), int(MDX_E_TYPE));
    // A null pointer is refused here because the length is 3. With length 0 the same pointer is
    // accepted and stores an empty text, as textLengthConventions shows.
    QCOMPARE(MDRSetText(ft, p, nullptr, 3), int(MDX_E_ARG));
    // The text field gets a value first, so that the integer read below fails for its type and not
    // for being null.
    QCOMPARE(MDRSetText(ft, p, "abc", 3), int(MDX_OK));
    text = "stale";
    // The integer field is still null, since the two wrong setters above changed nothing, yet the
    // result is MDX_E_TYPE: a type mismatch takes precedence over a null value.
    QCOMPARE(MDRGetTextPtr(fi, p, &text), int(MDX_E_TYPE));
    QVERIFY(!text);
    QCOMPARE(MDRGetAsInt32(ft, p, &x), int(MDX_E_TYPE));
    QCOMPARE(x, 42);

    QCOMPARE(MDRSetDouble(fd, p, 0.5), int(MDX_OK));
    MDXVal v;
    QCOMPARE(MDRGetVal(fd, p, &v), int(MDX_OK));
    QCOMPARE(v.d, 0.5);
    // Setting null over "abc" must drop the text as well as raise the null flag, which is why the
    // pointer is checked too.
    QCOMPARE(MDRSetNull(ft, p), int(MDX_OK));
    QCOMPARE(MDRGetVal(ft, p, &v), int(MDX_OK));
    QCOMPARE(int(v.isNull), 1);
    QVERIFY(!v.text);
    MDXPrmFree(p);
}

void TestMdxValues::asInt32FromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("expected");
    // Conversion cuts towards zero and does not round: 3.9 gives 3 and -3.9 gives -3, where
    // rounding down would give -4.
    QTest::newRow("positive fraction truncates") << 3.9 << int(MDX_OK) << 3;
    QTest::newRow("negative fraction truncates") << -3.9 << int(MDX_OK) << -3;
    QTest::newRow("largest int32") << 2147483647.0 << int(MDX_OK) << 2147483647;
    // 2147483648 is one above the largest int32. The expected 0 is the value the test puts in the
    // output beforehand, so these failing rows also prove that the output stays untouched.
    QTest::newRow("beyond int32") << 2147483648.0 << int(MDX_E_LIMIT) << 0;
    QTest::newRow("NaN") << std::nan("") << int(MDX_E_LIMIT) << 0;
}

void TestMdxValues::asInt32FromDouble()
{
    QFETCH(double, value);
    QFETCH(int, code);
    QFETCH(int, expected);
    MDXCliParam* p = MDXPrmCreate(0);
    MDXPrmFldAdd(p, "d", MDX_T_DOUBLE);
    // The result of the setter is not compared here; the read below would report MDX_E_NULL if
    // nothing had been stored.
    MDRSetDouble(MDRFldByNum(p, 0), p, value);
    int32_t x = 0;
    QCOMPARE(MDRGetAsInt32(MDRFldByNum(p, 0), p, &x), code);
    QCOMPARE(x, expected);
    MDXPrmFree(p);
}

void TestMdxValues::descriptorsOfTheSameShape()
{
    MDXCliParam* a = MDXPrmCreate(0);
    MDXCliParam* b = MDXPrmCreate(0);
    MDXCliParam* other = MDXPrmCreate(0);
    for (MDXCliParam* p : {a, b}) {
        MDXPrmFldAdd(p, "status", MDX_T_INT32);
        MDXPrmFldAdd(p, "data", MDX_T_TEXT);
    }
    MDXPrmFldAdd(other, "code", MDX_T_INT32);
    MDRSetInt32(MDRFldByNum(b, 0), b, 7);

    int32_t x = 0;
    // A descriptor taken from one record works on another whose field has the same number, name
    // and type, so 7 is read from b through a's descriptor.
    QCOMPARE(MDRGetAsInt32(MDRFldByNum(a, 0), b, &x), int(MDX_OK));
    QCOMPARE(x, 7);
    // Number 0 and the int32 type fit, but the name "code" is not "status", so the descriptor is
    // refused and does not read the wrong field.
    QCOMPARE(MDRGetAsInt32(MDRFldByNum(other, 0), b, &x), int(MDX_E_ARG));
    QCOMPARE(MDRGetAsInt32(MDRFldByNum(a, 1), other, &x), int(MDX_E_ARG));
    // The copy keeps a valid name and type, so only the number can cause the refusal. Record b has
    // fields 0 and 1, which puts 5 above the range and -1 below it.
    MDXFld forged = *MDRFldByNum(a, 0);
    forged.num = 5;
    QCOMPARE(MDRSetInt32(&forged, b, 1), int(MDX_E_ARG));
    forged.num = -1;
    QCOMPARE(MDRSetInt32(&forged, b, 1), int(MDX_E_ARG));
    for (MDXCliParam* p : {a, b, other})
        MDXPrmFree(p);
}

void TestMdxValues::arrayRecordsShareTheArrayFields()
{
    TableSpec s;
    s.fields = {{"a", MDX_T_INT32}, {"b", MDX_T_TEXT}};
    s.rows = {{I(1), T("x")}};
    Arr arr(s);
    QVERIFY(arr.ok);
    MDXRec* rec = MDARecAdd(arr);
    QCOMPARE(rec->layout, 0);
    QCOMPARE(MDRFldCount(rec), 2);
    // The pointers themselves are compared: the record and its array hand out the same descriptor,
    // not equal copies.
    QCOMPARE(MDRFldByNum(rec, 1), MDRFldByNum(arr, 1));
    QCOMPARE(MDRFldByName(rec, "b"), MDRFldByName(arr, "b"));
    // The field list belongs to the array, so a single record of it cannot be given a field of its
    // own; MDAFldAdd on the array is the way to add one.
    QCOMPARE(MDXPrmFldAdd(rec, "c", MDX_T_INT32), int(MDX_E_ARG));
    MDXPrmFree(rec);  // belongs to the array: left alone
    QCOMPARE(MDRSetInt32(MDRFldByNum(rec, 0), rec, 5), int(MDX_OK));
    QCOMPARE(MDAFldCount(arr), 2);
    // In the packed text "i1;t1:x" is the row from the table spec, integer 1 and a text of length
    // 1. "i5;-" is the added record, with 5 in the first field and a null in the second.
    QCOMPARE(pack(arr), QByteArray("MDX1 2 2 0\ni1:a\nt1:b\ni1;t1:x\ni5;-\n"));
}

void TestMdxValues::arrayTextCutAtNul()
{
    Arr arr;
    MDAFldAdd(arr, "data", MDX_T_TEXT);
    MDXRec* rec = MDARecAdd(arr);
    // Five bytes are passed, but text in an array record ends at the first NUL, so "ab" with
    // length 2 is stored. A standalone record keeps all the bytes it is given.
    QCOMPARE(MDRSetText(MDRFldByNum(arr, 0), rec, "ab\0cd", 5), int(MDX_OK));
    MDXVal v;
    QCOMPARE(MDRGetVal(MDRFldByNum(arr, 0), rec, &v), int(MDX_OK));
    QCOMPARE(v.i, 2);
    QCOMPARE(QByteArray(v.text), QByteArray("ab"));
    QCOMPARE(pack(arr), QByteArray("MDX1 1 1 0\nt4:data\nt2:ab\n"));
}

void TestMdxValues::textLengthConventions()
{
    Arr arr;
    MDAFldAdd(arr, "t", MDX_T_TEXT);
    const MDXFld* f = MDRFldByNum(arr, 0);
    MDXRec* r1 = MDARecAdd(arr);
    MDXRec* r2 = MDARecAdd(arr);
    MDXRec* r3 = MDARecAdd(arr);
    // Length -1 means up to the terminating NUL, here 10 bytes. A non-negative length is taken as
    // given, so 2 stores just "pa" from "part".
    QCOMPARE(MDRSetText(f, r1, "whole text", -1), int(MDX_OK));
    QCOMPARE(MDRSetText(f, r2, "part", 2), int(MDX_OK));
    QCOMPARE(MDRSetText(f, r3, nullptr, 0), int(MDX_OK));
    QCOMPARE(dumpRecord(r1), QByteArray("t10:whole text"));
    QCOMPARE(dumpRecord(r2), QByteArray("t2:pa"));
    QCOMPARE(dumpRecord(r3), QByteArray("t0:"));  // empty, not null
}

void TestMdxValues::fieldAddedAfterRecords()
{
    TableSpec s;
    s.fields = {{"a", MDX_T_INT32}, {"b", MDX_T_TEXT}};
    s.rows = {{I(1), T("x")}, {N(), T("y")}};
    Arr arr(s);
    const MDXFld* b = MDRFldByNum(arr, 1);
    QCOMPARE(MDAFldAdd(arr, "c", MDX_T_DOUBLE), 2);
    // Adding a field must not move the existing descriptors, because callers hold on to these
    // pointers.
    QCOMPARE(MDRFldByNum(arr, 1), b);
    QCOMPARE(QByteArray(b->name), QByteArray("b"));
    QCOMPARE(MDAKeyCount(arr), 0);
    MDXKeyDef d;
    std::strcpy(d.fields, "b");
    QCOMPARE(MDAKeyAdd(arr, 1, &d), 0);
    // Records that existed before "c" was added show a null in it, the "-" at the end. The key on
    // "b" lists "x" before "y".
    QCOMPARE(dumpKey(arr, 0), QList<QByteArray>({"i1|t1:x|-", "-|t1:y|-"}));
}

void TestMdxValues::fieldAddRejects_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("nullName");
    QTest::newRow("empty name") << QByteArray("") << int(MDX_T_INT32) << false;
    // The limit is 63 bytes; the slot below adds a name of exactly 63 to show that it is accepted.
    QTest::newRow("name of 64 bytes") << QByteArray(64, 'n') << int(MDX_T_INT32) << false;
    QTest::newRow("repeated name") << QByteArray("a") << int(MDX_T_TEXT) << false;
    QTest::newRow("type none") << QByteArray("z") << int(MDX_T_NONE) << false;
    QTest::newRow("unknown type") << QByteArray("z") << 4 << false;
    // A separate flag is needed because constData() of a null QByteArray points to an empty string
    // and is not a null pointer.
    QTest::newRow("null name") << QByteArray() << int(MDX_T_INT32) << true;
}

void TestMdxValues::fieldAddRejects()
{
    QFETCH(QByteArray, name);
    QFETCH(int, type);
    QFETCH(bool, nullName);
    const char* n = nullName ? nullptr : name.constData();
    Arr arr;
    QCOMPARE(MDAFldAdd(arr, "a", MDX_T_INT32), 0);
    QCOMPARE(MDAFldAdd(arr, QByteArray(63, 'n').constData(), MDX_T_INT32), 1);
    QCOMPARE(MDAFldAdd(arr, n, uint8_t(type)), int(MDX_E_ARG));
    // Two fields were accepted, so a count of 2 shows that the refused one left no trace.
    QCOMPARE(MDAFldCount(arr), 2);

    MDXCliParam* p = MDXPrmCreate(0);
    QCOMPARE(MDXPrmFldAdd(p, "a", MDX_T_INT32), 0);
    QCOMPARE(MDXPrmFldAdd(p, n, uint8_t(type)), int(MDX_E_ARG));
    QCOMPARE(MDRFldCount(p), 1);
    MDXPrmFree(p);
}

void TestMdxValues::textPointerSurvivesGrowth()
{
    Arr arr;
    QCOMPARE(MDXArrayUnPack(arr, "MDX1 1 1 0\nt1:t\nt5:first\n", 1), int(MDX_OK));
    const MDXFld* f = MDRFldByNum(arr, 0);
    const char* unpacked = nullptr;
    MDRGetTextPtr(f, MDARec(arr, 0, 0), &unpacked);
    MDXRec* r = MDARecAdd(arr);
    MDRSetText(f, r, "second", -1);
    const char* set = nullptr;
    MDRGetTextPtr(f, r, &set);
    // Enough records to force the storage to grow, followed by a new field. Text pointers fetched
    // before, both from unpacked data and from a set value, must still be valid afterwards.
    for (int i = 0; i < 1000; ++i)
        MDARecAdd(arr);
    MDAFldAdd(arr, "more", MDX_T_INT32);
    QCOMPARE(QByteArray(unpacked), QByteArray("first"));
    QCOMPARE(QByteArray(set), QByteArray("second"));
}

void TestMdxValues::nullArguments()
{
    MDXVal v;
    int32_t x = 0;
    const char* t = nullptr;
    MDXCliParam* p = MDXPrmCreate(0);
    MDXPrmFldAdd(p, "a", MDX_T_INT32);
    const MDXFld* f = MDRFldByNum(p, 0);

    QCOMPARE(MDACreate(nullptr, 0), int(MDX_E_ARG));
    QCOMPARE(MDADestroy(nullptr), int(MDX_E_ARG));
    QCOMPARE(MDAClear(nullptr), int(MDX_E_ARG));
    QVERIFY(MDAFldCount(nullptr) < 0);
    QCOMPARE(MDAFldAdd(nullptr, "a", MDX_T_INT32), int(MDX_E_ARG));
    QVERIFY(!MDARecAdd(nullptr));
    // The lookup is overloaded for arrays and records, so a bare nullptr would be ambiguous; the
    // cast picks the overload to test.
    QVERIFY(!MDRFldByNum(static_cast<MDAHandle>(nullptr), 0));
    QVERIFY(!MDRFldByName(static_cast<MDAHandle>(nullptr), "a"));
    QVERIFY(!MDRFldByNum(static_cast<const MDXRec*>(nullptr), 0));
    QVERIFY(!MDRFldByName(static_cast<const MDXRec*>(nullptr), "a"));
    QVERIFY(!MDRFldByName(p, nullptr));
    QVERIFY(MDRFldCount(nullptr) < 0);
    QCOMPARE(MDRGetVal(nullptr, p, &v), int(MDX_E_ARG));
    QCOMPARE(MDRGetVal(f, nullptr, &v), int(MDX_E_ARG));
    QCOMPARE(MDRGetVal(f, p, nullptr), int(MDX_E_ARG));
    QCOMPARE(MDRGetAsInt32(f, p, nullptr), int(MDX_E_ARG));
    QCOMPARE(MDRGetAsInt32(nullptr, p, &x), int(MDX_E_ARG));
    QCOMPARE(MDRGetTextPtr(f, nullptr, &t), int(MDX_E_ARG));
    QCOMPARE(MDRGetTextPtr(f, p, nullptr), int(MDX_E_ARG));
    QCOMPARE(MDRSetNull(nullptr, p), int(MDX_E_ARG));
    QCOMPARE(MDRSetInt32(f, nullptr, 1), int(MDX_E_ARG));
    QCOMPARE(MDRSetDouble(nullptr, p, 1.0), int(MDX_E_ARG));
    QCOMPARE(MDRSetText(f, nullptr, "a", 1), int(MDX_E_ARG));
    QCOMPARE(MDXPrmFldAdd(nullptr, "a", MDX_T_INT32), int(MDX_E_ARG));
    MDXPrmFree(p);
}

void TestMdxValues::cmdArray()
{
    CMDArray a;
    QCOMPARE(a.m_res, int(MDX_OK));
    QVERIFY(a.m_h);
    QCOMPARE(MDAFldCount(a.m_h), 0);
    QCOMPARE(MDAKeyCount(a.m_h), 0);
    // There are no keys yet, so asking for the record count of key 0 gives a negative result and
    // not 0.
    QVERIFY(MDARecCount(a.m_h, 0) < 0);
    QCOMPARE(MDAFldAdd(a.m_h, "x", MDX_T_TEXT), 0);
    QVERIFY(MDARecAdd(a.m_h));
    QCOMPARE(MDAClear(a.m_h), int(MDX_OK));
    // MDAClear removes the field definitions along with the records, so fields must be added again
    // before the array is reused.
    QCOMPARE(MDAFldCount(a.m_h), 0);
}

void TestMdxValues::cvarStringsAndArrays()
{
    CVar garbage[3];
    // Filling with 0xAB imitates uninitialised memory. CVarInit has to overwrite it without
    // treating the old bytes as pointers to release.
    std::memset(static_cast<void*>(garbage), 0xAB, sizeof garbage);
    QCOMPARE(CVarInit(garbage, 3), int(MDX_OK));
    for (const CVar& g : garbage) {
        QCOMPARE(g.type, uint8_t(CVAR_EMPTY));
        QVERIFY(!g.str.ptr);
    }

    CVar v;
    QCOMPARE(CVarSetArr(&v, 2), int(MDX_OK));
    QCOMPARE(v.type, uint8_t(CVAR_ARR));
    QCOMPARE(v.arr.count, 2);
    QCOMPARE(v.arr.ptr[1].type, uint8_t(CVAR_EMPTY));
    const QByteArray key("K\0ey", 4);
    QCOMPARE(CVarSetStr(&v.arr.ptr[0], key.constData(), key.size()), int(MDX_OK));
    QCOMPARE(v.arr.ptr[0].str.len, 4);
    // Five bytes are compared for a length of 4: the inner NUL is kept and a terminator follows
    // that is not counted in len.
    QCOMPARE(QByteArray(v.arr.ptr[0].str.ptr, 5), key + '\0');
    QCOMPARE(CVarSetStr(&v.arr.ptr[1], "to the NUL", -1), int(MDX_OK));
    QCOMPARE(v.arr.ptr[1].str.len, 10);

    // From its own bytes: copied before the old string goes.
    CVar& s = v.arr.ptr[1];
    // Offset 3 in "to the NUL" is the "t" of "the", so three bytes from there give "the".
    QCOMPARE(CVarSetStr(&s, s.str.ptr + 3, 3), int(MDX_OK));
    QCOMPARE(QByteArray(s.str.ptr), QByteArray("the"));
    QCOMPARE(CVarSetInt(&s, -4), int(MDX_OK));
    QCOMPARE(s.type, uint8_t(CVAR_INT));
    QCOMPARE(s.i, -4);

    QCOMPARE(CVarSetArr(&v, 0), int(MDX_OK));
    QCOMPARE(v.arr.count, 0);
    // An array of zero elements is still of type CVAR_ARR but has a null pointer, so check count
    // before using ptr.
    QVERIFY(!v.arr.ptr);
    QCOMPARE(CVarClear(&v, 1), int(MDX_OK));
    QCOMPARE(v.type, uint8_t(CVAR_EMPTY));
}

void TestMdxValues::cvarClearReleasesNested()
{
    // Run under the sanitizer build, a leak here fails the test.
    CVar v;
    QCOMPARE(CVarSetArr(&v, 3), int(MDX_OK));
    CVarSetStr(&v.arr.ptr[0], "text", 4);
    CVarSetArr(&v.arr.ptr[1], 2);
    CVarSetInt(&v.arr.ptr[1].arr.ptr[0], 1);
    MDAHandle inner = nullptr;
    MDACreate(&inner, 0);
    MDAFldAdd(inner, "f", MDX_T_TEXT);
    // C++ does not fix which argument is evaluated first. Either order works, because adding a
    // record leaves the field descriptor in place.
    MDRSetText(MDRFldByNum(inner, 0), MDARecAdd(inner), "value", 5);
    // After a successful call the variant owns the table, so the test does not destroy it;
    // clearing the outer variant has to reach it through two levels of arrays.
    QCOMPARE(CVarSetTable(&v.arr.ptr[1].arr.ptr[1], inner), int(MDX_OK));
    MDAHandle table = nullptr;
    MDACreate(&table, 0);
    QCOMPARE(CVarSetTable(&v.arr.ptr[2], table), int(MDX_OK));
    QCOMPARE(CVarSetTable(&v.arr.ptr[2], table), int(MDX_OK));  // the same one: kept
    QCOMPARE(v.arr.ptr[2].table, table);
    QCOMPARE(CVarClear(&v, 1), int(MDX_OK));
    QCOMPARE(v.type, uint8_t(CVAR_EMPTY));
    QCOMPARE(CVarClear(&v, 1), int(MDX_OK));  // empty stays empty
}

void TestMdxValues::cvarRejects()
{
    CVar v;
    QCOMPARE(CVarInit(nullptr, 1), int(MDX_E_ARG));
    QCOMPARE(CVarInit(&v, -1), int(MDX_E_ARG));
    QCOMPARE(CVarSetArr(nullptr, 1), int(MDX_E_ARG));
    QCOMPARE(CVarSetArr(&v, -1), int(MDX_E_ARG));
    QCOMPARE(CVarSetStr(nullptr, "a", 1), int(MDX_E_ARG));
    QCOMPARE(CVarSetStr(&v, nullptr, 3), int(MDX_E_ARG));
    QCOMPARE(CVarSetInt(nullptr, 1), int(MDX_E_ARG));
    QCOMPARE(CVarSetTable(&v, nullptr), int(MDX_E_ARG));
    QCOMPARE(CVarSetTable(nullptr, nullptr), int(MDX_E_ARG));
    QCOMPARE(CVarClear(nullptr, 1), int(MDX_E_ARG));
    // The refused calls above must leave the variant as it was, here still empty.
    QCOMPARE(v.type, uint8_t(CVAR_EMPTY));
}

QTEST_APPLESS_MAIN(TestMdxValues)
#include "tst_mdx_values.moc"
