// Packed text of an array (docs/mdx-packed-format.md).
//
// Unpacking validates the whole text before it touches the array: a first
// pass checks the structure and sums the text bytes without allocating
// more than the field list, a second pass fills the array, copying each
// text value with one memcpy into one arena block.

#include "MdxGuard.h"
#include "MdxInternal.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <utility>

using namespace mdx;

namespace {

constexpr char kMagic[] = "MDX1 ";
// sizeof counts the literal's ending NUL, which is not part of the packed text; the space is, so
// the length is 5.
constexpr size_t kMagicLen = sizeof kMagic - 1;
constexpr uint64_t kMaxFields = 65535;
constexpr size_t kMinFieldBytes = 5;   // "i1:a\n"
constexpr size_t kMinKeyBytes = 6;     // "k0 0:\n"
// Comes to 2147483646, so that a text plus its ending NUL still counts to at most 2147483647 and
// the length fits the int32_t that MDRGetVal reports.
constexpr uint64_t kMaxText = uint64_t(std::numeric_limits<int32_t>::max()) - 1;

// Reverses charType for the three value types. Any other type would come out as 'd', so a field
// must get its type through addField or unpack, which both refuse others.
char typeChar(uint8_t t)
{
    return t == MDX_T_INT32 ? 'i' : (t == MDX_T_TEXT ? 't' : 'd');
}

uint8_t charType(char c)
{
    return c == 'i' ? MDX_T_INT32 : (c == 't' ? MDX_T_TEXT : (c == 'd' ? MDX_T_DOUBLE : MDX_T_NONE));
}

// Reading position p and end e over text it does not own. A failed read may leave p in the middle
// of a number, so callers give up instead of trying another reading from there.
struct Cursor {
    const char* p;
    const char* e;

    size_t left() const { return size_t(e - p); }
    bool eat(char c)
    {
        if (p < e && *p == c) {
            ++p;
            return true;
        }
        return false;
    }

    // Canonical unsigned decimal ("0" or no leading zero), at most max.
    int count(uint64_t max, uint64_t& out)
    {
        // An empty number is a format error, while too large a one is MDX_E_LIMIT; callers rely on
        // the two being distinct.
        if (p >= e || *p < '0' || *p > '9')
            return MDX_E_FORMAT;
        if (*p == '0') {
            ++p;
            out = 0;
            // A digit after a leading zero is refused, so "0" passes and "07" does not, and each
            // number has exactly one spelling.
            return (p < e && *p >= '0' && *p <= '9') ? MDX_E_FORMAT : MDX_OK;
        }
        // max < 2^63: v <= max / 10 keeps v * 10 + 9 from wrapping.
        const uint64_t tenth = max / 10;
        uint64_t v = 0;
        while (p < e && *p >= '0' && *p <= '9') {
            // With max 65535, tenth is 6553: "65536" passes this test at 6553 and fails the next
            // one, while "655350" stops here on its last digit.
            if (v > tenth)
                return MDX_E_LIMIT;
            v = v * 10 + uint64_t(*p - '0');
            if (v > max)
                return MDX_E_LIMIT;
            ++p;
        }
        out = v;
        return MDX_OK;
    }

    // Canonical signed 32-bit decimal.
    bool int32(int32_t& out)
    {
        // The negative side reaches one further, to 2147483648, and "-0" is refused to keep one
        // spelling per value. A number out of range also gives false, so callers report it as a
        // format error.
        const bool neg = eat('-');
        uint64_t v = 0;
        if (count(neg ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1, v) != MDX_OK || (neg && v == 0))
            return false;
        // Negating as int64_t keeps "-2147483648" from overflowing, since its magnitude does not
        // fit an int32_t.
        out = neg ? int32_t(-int64_t(v)) : int32_t(v);
        return true;
    }

    // A double up to its ';' (the terminator is left).
    bool dbl(double& out)
    {
        // from_chars ignores the locale, and a value outside the range of double comes back as an
        // error. Requiring ';' right behind the number refuses trailing characters such as
        // "1.5x;".
        const auto r = std::from_chars(p, e, out, std::chars_format::general);
        if (r.ec != std::errc() || r.ptr == p || r.ptr >= e || *r.ptr != ';')
            return false;
        p = r.ptr;
        return true;
    }
};

struct Header {
    uint64_t fields = 0, records = 0, keys = 0;
};

// A key definition held aside until the whole text has proved valid; only then are its parts moved
// into a Key of the array.
struct ParsedKey {
    std::string def;
    int32_t opt = 0;
    std::vector<int> fields;
};

// One pass over the records. Without Fill it only validates and sums the
// arena bytes; with Fill it writes the values and copies the texts.
template <bool Fill>
int parseRecords(Cursor& c, const std::vector<MDXFld>& flds, uint64_t records, std::vector<Val>* out,
                 char* arena, size_t& arenaBytes)
{
    // Fields of types i, t and d may read "i42;t3:abc-\n": a number ends at ';', a text is counted
    // and needs no terminator, and '-' alone is a null. Both passes run this same code, so the
    // arena size summed by the first is exactly what the second uses.
    const size_t nf = flds.size();
    size_t used = 0;
    for (uint64_t r = 0; r < records; ++r) {
        for (size_t f = 0; f < nf; ++f) {
            if (c.p >= c.e)
                return MDX_E_FORMAT;
            const char tc = *c.p++;
            // No clash with negative numbers: their sign comes after the type letter, as in
            // "i-5;".
            if (tc == '-') {
                if (Fill)
                    out->emplace_back();
                continue;
            }
            if (charType(tc) != flds[f].type)
                return MDX_E_FORMAT;
            Val v;
            // A default Val is null, which is what the '-' branch appends, so a real value has to
            // clear the flag.
            v.null = 0;
            switch (flds[f].type) {
            case MDX_T_INT32:
                if (!c.int32(v.i) || !c.eat(';'))
                    return MDX_E_FORMAT;
                break;
            case MDX_T_DOUBLE:
                if (!c.dbl(v.d) || !c.eat(';'))
                    return MDX_E_FORMAT;
                break;
            case MDX_T_TEXT: {
                uint64_t len = 0;
                const int rc = c.count(kMaxText, len);
                if (rc != MDX_OK)
                    return rc;
                if (!c.eat(':'))
                    return MDX_E_FORMAT;
                // Compared with the bytes left before p moves, so a huge length can neither push p
                // past the end nor make the copy read beyond the text.
                if (len > c.left())
                    return MDX_E_FORMAT;
                v.len = uint32_t(len);
                if (len == 0) {
                    // Empty texts share one static byte and take no arena space, so an array
                    // holding only empty texts needs no arena block.
                    v.p = kEmptyText;
                } else if (Fill) {
                    char* dst = arena + used;
                    // The text points into the arena and its heap flag stays unset, so releaseVal
                    // will not free it; the block lives until the array is cleared. "abc" uses 4
                    // bytes with its NUL.
                    std::memcpy(dst, c.p, size_t(len));
                    dst[len] = 0;
                    v.p = dst;
                    used += size_t(len) + 1;
                } else {
                    used += size_t(len) + 1;
                }
                c.p += len;
                break;
            }
            }
            if (Fill)
                out->push_back(v);
        }
        if (!c.eat('\n'))
            return MDX_E_FORMAT;
    }
    arenaBytes = used;
    return MDX_OK;
}

int unpack(MDAHandle h, const char* text, size_t len)
{
    // Everything is parsed into locals first and h is changed only after the last byte has been
    // checked. Errors before that point return with the array as it was; unpackGuarded then
    // empties it.
    Cursor c{text, text + len};
    if (len < kMagicLen || std::memcmp(text, kMagic, kMagicLen) != 0)
        return MDX_E_FORMAT;
    c.p += kMagicLen;

    Header hd;
    int rc = c.count(kMaxFields, hd.fields);
    if (rc == MDX_OK && !c.eat(' '))
        rc = MDX_E_FORMAT;
    if (rc == MDX_OK)
        rc = c.count(uint64_t(std::numeric_limits<int32_t>::max()), hd.records);
    if (rc == MDX_OK && !c.eat(' '))
        rc = MDX_E_FORMAT;
    if (rc == MDX_OK)
        rc = c.count(uint64_t(MDX_KEY_MAX), hd.keys);
    if (rc == MDX_OK && !c.eat('\n'))
        rc = MDX_E_FORMAT;
    if (rc != MDX_OK)
        return rc;

    // Every field, record and key takes some bytes: counts that the rest
    // of the text cannot hold are refused before anything is allocated.
    const uint64_t left = c.left();
    // The smallest record is one '-' per field and a line end, hence fields + 1. Dividing here
    // keeps the products in the next test from wrapping.
    if (hd.fields > left / kMinFieldBytes || hd.records > left / (hd.fields + 1)
        || hd.keys > left / kMinKeyBytes)
        return MDX_E_LIMIT;
    // The counts must also fit together: 2 fields, 3 records and 1 key need at least 10 + 9 + 6 =
    // 25 bytes.
    if (hd.fields * kMinFieldBytes + hd.records * (hd.fields + 1) + hd.keys * kMinKeyBytes > left)
        return MDX_E_LIMIT;

    std::vector<MDXFld> flds;
    flds.reserve(size_t(hd.fields));
    for (uint64_t i = 0; i < hd.fields; ++i) {
        if (c.p >= c.e)
            return MDX_E_FORMAT;
        // Zeroing the descriptor ends the name with a NUL, because at most MDX_FLD_NAME_MAX - 1
        // bytes are copied over it.
        MDXFld f{};
        f.type = charType(*c.p++);
        if (f.type == MDX_T_NONE)
            return MDX_E_FORMAT;
        uint64_t n = 0;
        rc = c.count(MDX_FLD_NAME_MAX - 1, n);
        if (rc != MDX_OK)
            return rc == MDX_E_LIMIT ? MDX_E_FORMAT : rc;
        if (n == 0 || !c.eat(':') || n > c.left())
            return MDX_E_FORMAT;
        std::memcpy(f.name, c.p, size_t(n));
        c.p += n;
        if (!c.eat('\n'))
            return MDX_E_FORMAT;
        // num must equal the position in the list: ownField and slot use it as an index.
        f.num = int32_t(i);
        flds.push_back(f);
    }

    // Names by value, for the duplicate check and the key definitions.
    std::vector<std::pair<std::string_view, int>> byName;
    byName.reserve(flds.size());
    for (const MDXFld& f : flds)
        byName.emplace_back(std::string_view(f.name), f.num);
    // Sorting puts equal names side by side for the duplicate test and allows the binary search in
    // the key definitions below.
    std::sort(byName.begin(), byName.end());
    for (size_t i = 1; i < byName.size(); ++i)
        if (byName[i].first == byName[i - 1].first)
            return MDX_E_FORMAT;

    // Remembered for the second pass. The keys follow the records, and where they start is known
    // only once the records have been walked.
    const Cursor recStart = c;
    size_t arenaBytes = 0;
    rc = parseRecords<false>(c, flds, hd.records, nullptr, nullptr, arenaBytes);
    if (rc != MDX_OK)
        return rc;

    std::vector<ParsedKey> keys(size_t(hd.keys));
    for (ParsedKey& k : keys) {
        uint64_t n = 0;
        if (!c.eat('k') || !c.int32(k.opt) || !c.eat(' '))
            return MDX_E_FORMAT;
        rc = c.count(MDX_KEYDEF_TEXT_MAX, n);
        if (rc != MDX_OK)
            return rc == MDX_E_LIMIT ? MDX_E_FORMAT : rc;
        if (!c.eat(':') || n > c.left())
            return MDX_E_FORMAT;
        k.def.assign(c.p, size_t(n));
        c.p += n;
        if (!c.eat('\n'))
            return MDX_E_FORMAT;
        if (n && parseKeyDef(k.def.data(), k.def.size(), [&byName](const char* name, size_t len) {
                const std::string_view s(name, len);
                // Field numbers start at 0, so the pair with -1 sorts before any entry of that
                // name and the search lands on it if it exists. An unknown name gives -1.
                auto it = std::lower_bound(byName.begin(), byName.end(), std::make_pair(s, -1));
                return (it != byName.end() && it->first == s) ? it->second : -1;
            }, k.fields) != MDX_OK)
            return MDX_E_FORMAT;
    }
    if (c.p != c.e)
        return MDX_E_FORMAT;

    // Valid: fill the array.
    h->clear();
    char* arena = nullptr;
    if (arenaBytes) {
        h->arena.emplace_back(new char[arenaBytes]);
        arena = h->arena.back().get();
    }
    Store& st = h->st;
    st.flds.assign(flds.begin(), flds.end());
    // The product cannot exceed the text length, as records * (fields + 1) was checked against it.
    st.vals.reserve(size_t(hd.records * hd.fields));
    st.rows = size_t(hd.records);
    for (uint64_t r = 0; r < hd.records; ++r) {
        h->recs.emplace_back();
        h->recs.back().store = &st;
        h->recs.back().row = uint32_t(r);
    }
    Cursor fill = recStart;
    size_t filled = 0;
    rc = parseRecords<true>(fill, flds, hd.records, &st.vals, arena, filled);
    // The second pass must agree with the first on arena bytes and must yield one value per field
    // and record; a half-filled array is not left behind.
    if (rc != MDX_OK || filled != arenaBytes || st.vals.size() != size_t(hd.records * hd.fields)) {
        h->clear();
        return MDX_E_FORMAT;
    }

    // MDARecCount accepts only an existing key number, so a text without keys still gets key 0,
    // with no fields.
    if (keys.empty()) {
        Key k;
        k.valid = true;
        h->keys.push_back(std::move(k));
    }
    bool stale = false;
    for (ParsedKey& pk : keys) {
        Key k;
        k.def = std::move(pk.def);
        k.opt = pk.opt;
        k.fields = std::move(pk.fields);
        // A key without fields has nothing to sort by and is valid at once. The others are left
        // for ensureKeys, which builds them on first need because dirty is set below.
        k.valid = k.fields.empty();
        stale |= !k.valid;
        h->keys.push_back(std::move(k));
    }
    // Needs both the fields and the keys in place, since it sizes its flags by the former and
    // fills them from the latter.
    h->refreshKeyed();
    h->dirty.store(stale, std::memory_order_release);
    return MDX_OK;
}

int unpackGuarded(MDAHandle h, const char* text, size_t len)
{
    if (!h)
        return MDX_E_ARG;
    const int rc = guarded([&] { return unpack(h, text, len); });
    // After a failure the array is empty, whether the text was refused or an error came during
    // filling; the previous content does not survive.
    if (rc != MDX_OK)
        h->clear();
    return rc;
}

// Appends to a buffer sized beforehand for the worst case.
struct Writer {
    char* p;
    void put(char c) { *p++ = c; }
    void put(const char* s, size_t n)
    {
        // memcpy wants valid pointers even for a zero length, so an empty piece skips it.
        if (n)
            std::memcpy(p, s, n);
        p += n;
    }
    // 20 digits hold the largest uint64_t, and the 11 below hold "-2147483648". Callers cast
    // explicitly to choose the overload.
    void num(uint64_t v) { p = std::to_chars(p, p + 20, v).ptr; }
    void num(int32_t v) { p = std::to_chars(p, p + 11, v).ptr; }
    // Without a precision, to_chars writes the shortest form that reads back as the same double,
    // so packing loses nothing; that takes at most 24 characters.
    void dbl(double v) { p = std::to_chars(p, p + 32, v).ptr; }
};

} // namespace

int MDXArrayUnPack(MDAHandle h, const char* packed, int mode)
{
    if (!h)
        return MDX_E_ARG;
    if (!packed) {
        h->clear();
        return MDX_E_ARG;
    }
    return unpackGuarded(h, packed, std::strlen(packed));
}

int MDXArrayUnPackN(MDAHandle h, const char* packed, size_t len, int mode)
{
    if (!h)
        return MDX_E_ARG;
    if (!packed && len) {
        h->clear();
        return MDX_E_ARG;
    }
    if (len && std::memchr(packed, 0, len)) {
        h->clear();
        return MDX_E_FORMAT;  // the packed text never holds a NUL
    }
    // A null pointer with length 0 becomes an empty text, which is shorter than the magic and ends
    // as MDX_E_FORMAT.
    return unpackGuarded(h, packed ? packed : "", len);
}

int MDXArrayPack(MDAHandle h, std::string& out)
{
    const int rc = guarded([&] {
        out.clear();
        if (!h)
            return int(MDX_E_ARG);
        const Store& st = h->st;
        const size_t nf = st.stride();

        // Worst-case size: numbers at their longest, texts as they are.
        size_t bound = kMagicLen + 3 * 21;
        // Type letter, up to three length digits, name and line end. The ':' is covered as well,
        // because MDX_FLD_NAME_MAX includes a NUL that is not written.
        bound += nf * (1 + 3 + MDX_FLD_NAME_MAX + 1);
        bound += st.rows;
        for (size_t r = 0; r < st.rows; ++r) {
            const Val* v = st.row(r);
            for (size_t f = 0; f < nf; ++f) {
                if (v[f].null)
                    bound += 1;
                else if (st.flds[f].type == MDX_T_TEXT)
                    bound += 1 + 11 + 1 + v[f].len;
                else
                    bound += 1 + 32 + 1;
            }
        }
        for (const Key& k : h->keys)
            bound += 1 + 11 + 1 + 4 + 1 + k.def.size() + 1;

        out.resize(bound);
        Writer w{&out[0]};
        w.put(kMagic, kMagicLen);
        w.num(uint64_t(nf));
        w.put(' ');
        w.num(uint64_t(st.rows));
        w.put(' ');
        w.num(uint64_t(h->keys.size()));
        w.put('\n');
        for (const MDXFld& f : st.flds) {
            w.put(typeChar(f.type));
            const size_t n = std::strlen(f.name);
            w.num(uint64_t(n));
            w.put(':');
            w.put(f.name, n);
            w.put('\n');
        }
        for (size_t r = 0; r < st.rows; ++r) {
            const Val* v = st.row(r);
            for (size_t f = 0; f < nf; ++f) {
                if (v[f].null) {
                    w.put('-');
                    continue;
                }
                const uint8_t t = st.flds[f].type;
                w.put(typeChar(t));
                if (t == MDX_T_INT32) {
                    w.num(v[f].i);
                    w.put(';');
                } else if (t == MDX_T_DOUBLE) {
                    w.dbl(v[f].d);
                    w.put(';');
                } else {
                    w.num(uint64_t(v[f].len));
                    w.put(':');
                    w.put(v[f].p, v[f].len);
                }
            }
            w.put('\n');
        }
        for (const Key& k : h->keys) {
            w.put('k');
            w.num(k.opt);
            w.put(' ');
            w.num(uint64_t(k.def.size()));
            w.put(':');
            w.put(k.def.data(), k.def.size());
            w.put('\n');
        }
        // Cuts off the unused part of the estimate. An array without fields, records and keys
        // leaves just "MDX1 0 0 0\n".
        out.resize(size_t(w.p - out.data()));
        return int(MDX_OK);
    });
    if (rc != MDX_OK)
        out.clear();
    return rc;
}
