// Fuzzes MDXArrayUnPackN. A rejected text must leave the array empty; an
// accepted one is read completely (every field of every record through
// every key), keyed and searched on its fields, packed, unpacked again and
// compared with the first result.

#include <TavMdx.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Aborting is what makes the fuzzer keep the input as a crash, and unlike assert it also works in
// builds with NDEBUG.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "mdx_unpack: %s\n", what);
        std::abort();
    }
}

// One value, read every way there is, as text.
std::string readValue(const MDXFld* fld, const MDXRec* rec)
{
    MDXVal v;
    check(MDRGetVal(fld, rec, &v) == MDX_OK, "MDRGetVal");
    // The typed reads come before the null test so that nulls pass through them too.
    int32_t i = 0;
    const char* t = nullptr;
    const int ri = MDRGetAsInt32(fld, rec, &i);
    const int rt = MDRGetTextPtr(fld, rec, &t);
    // The type digit keeps values of different types apart, and a null is that digit followed by a
    // bare '-'.
    std::string out(1, char('0' + v.type));
    if (v.isNull) {
        check(ri == MDX_E_NULL && !t, "a null value reads as a value");
        return out + '-';
    }
    switch (v.type) {
    case MDX_T_INT32:
        check(ri == MDX_OK && i == v.i && rt == MDX_E_TYPE, "int32 value");
        return out + std::to_string(v.i);
    case MDX_T_DOUBLE: {
        char buf[40];
        // Hexadecimal output is exact, so a change in the last bit or in the sign of zero shows,
        // and NaN can be compared as text. The longest finite value, such as
        // -0x1.fffffffffffffp+1023, takes 24 characters.
        std::snprintf(buf, sizeof buf, "%a", v.d);
        return out + buf;
    }
    case MDX_T_TEXT:
        check(rt == MDX_OK && t == v.text && v.i >= 0, "text value");
        check(v.text[v.i] == '\0' && !std::memchr(v.text, 0, size_t(v.i)), "text bytes");
        // The length in front keeps a ';' inside a text from being taken for the end of the value:
        // "a;b" becomes 3:a;b after the type digit.
        return out + std::to_string(v.i) + ':' + std::string(v.text, size_t(v.i));
    }
    check(false, "unknown value type");
    return out;
}

// Returns one line per record per key, in key order, so comparing two results compares the
// ordering as well as the values. Two keys over three records give six lines.
std::vector<std::string> readArray(MDAHandle h)
{
    std::vector<std::string> out;
    const int keys = MDAKeyCount(h);
    const int fields = MDAFldCount(h);
    const int n = MDARecCount(h, 0);
    check(keys >= 1 && n >= 0 && fields >= 0, "an unpacked array has a key");
    for (int k = 0; k < keys; ++k) {
        check(MDARecCount(h, k) == n, "every key holds every record");
        for (int i = 0; i < n; ++i) {
            const MDXRec* rec = MDARec(h, k, i);
            check(rec && MDRFldCount(rec) == fields, "record in range");
            std::string line;
            for (int f = 0; f < fields; ++f) {
                const MDXFld* fld = MDRFldByNum(rec, f);
                check(fld && fld->num == f && fld == MDRFldByNum(h, f), "field descriptor");
                // The lookup has to lead back to the same descriptor, so two fields sharing a name
                // fail here.
                check(MDRFldByName(h, fld->name) == fld, "field by name");
                line += readValue(fld, rec) + ';';
            }
            out.push_back(line);
        }
        check(!MDARec(h, k, n), "a record past the end");
    }
    return out;
}

// Equal as key values: doubles numerically (0 and -0 alike, NaN with NaN).
bool sameKey(const MDXFld* fld, const MDXRec* a, const MDXRec* b)
{
    MDXVal va, vb;
    MDRGetVal(fld, a, &va);
    MDRGetVal(fld, b, &vb);
    if (va.isNull || vb.isNull || fld->type != MDX_T_DOUBLE)
        return readValue(fld, a) == readValue(fld, b);
    // Only NaN differs from itself, so the second half accepts a pair of NaNs, which == would
    // refuse.
    return va.d == vb.d || (va.d != va.d && vb.d != vb.d);
}

// A key on each of the first fields: every record's value is found, at
// its own position or before, and the positions never go back.
void keyAndSeek(MDAHandle h)
{
    const int n = MDARecCount(h, 0);
    for (int f = 0; f < MDAFldCount(h) && f < 4; ++f) {
        const MDXFld* fld = MDRFldByNum(h, f);
        MDXKeyDef def;
        std::strncpy(def.fields, fld->name, MDX_KEYDEF_TEXT_MAX);
        const int k = MDAKeyAdd(h, 1, &def);
        if (k < 0) {
            // A refusal is accepted in two cases: the name contains ';', which separates fields in
            // a definition, or the array already has its maximum of keys.
            check(std::strchr(fld->name, ';') || MDAKeyCount(h) == MDX_KEY_MAX, "key on an existing field");
            continue;
        }
        int last = 0;
        for (int i = 0; i < n; ++i) {
            const MDXRec* rec = MDARec(h, k, i);
            MDXVal v;
            MDRGetVal(fld, rec, &v);
            // The start value -2 fails pos >= last, so a seek that leaves pos unset is caught.
            int pos = -2;
            const MDXRec* hit = MDARecSeekV(h, k, &v, &pos);
            // Equal values may be found at an earlier record: for 5, 5, 7 the positions 0, 0, 2
            // pass, but going back from 1 to 0 would not.
            check(hit && pos >= last && pos <= i && MDARec(h, k, pos) == hit, "seek of a present value");
            check(sameKey(fld, hit, rec), "seek found another value");
            last = pos;
        }
        // Each key goes before the next field is tried, so this loop uses up no more than one
        // slot.
        check(MDAKeyDel(h, k) == MDX_OK, "key delete");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    MDAHandle h = nullptr;
    check(MDACreate(&h, 0) == MDX_OK, "create");
    const int rc = MDXArrayUnPackN(h, text, size, 1);

    // The C-string entry reads the same bytes up to their end.
    if (!std::memchr(text, 0, size)) {
        // The input has no terminator of its own; the string copy supplies it.
        const std::string z(text, size);
        MDAHandle c = nullptr;
        MDACreate(&c, 0);
        check(MDXArrayUnPack(c, z.c_str(), 1) == rc, "UnPack and UnPackN disagree");
        MDADestroy(c);
    }

    if (rc != MDX_OK) {
        check(rc == MDX_E_FORMAT || rc == MDX_E_LIMIT, "unexpected error code");
        // The record count must be negative here, not zero: zero is what an accepted array without
        // records gives.
        check(MDAFldCount(h) == 0 && MDAKeyCount(h) == 0 && MDARecCount(h, 0) < 0 && !MDARec(h, 0, 0),
              "a failed unpack left something");
        MDADestroy(h);
        return 0;
    }

    const std::vector<std::string> first = readArray(h);
    std::string packed;
    check(MDXArrayPack(h, packed) == MDX_OK, "pack");
    // The text is unpacked below through c_str(), where a NUL would cut it short.
    check(packed.find('\0') == std::string::npos, "a packed text with a NUL");

    MDAHandle g = nullptr;
    MDACreate(&g, 0);
    check(MDXArrayUnPack(g, packed.c_str(), 1) == MDX_OK, "a packed text does not unpack");
    // Counts are compared separately because readArray returns nothing for an array without
    // records, whatever its fields and keys.
    check(MDAFldCount(g) == MDAFldCount(h) && MDAKeyCount(g) == MDAKeyCount(h), "shape changed");
    check(readArray(g) == first, "values changed through pack and unpack");
    std::string again;
    MDXArrayPack(g, again);
    // Comparing the bytes also covers what readArray leaves out of its lines, such as field names.
    check(again == packed, "pack is not stable");

    // This runs last because it adds and deletes keys in h, while the comparisons above need the
    // array as it was unpacked.
    keyAndSeek(h);
    MDADestroy(g);
    MDADestroy(h);
    return 0;
}
