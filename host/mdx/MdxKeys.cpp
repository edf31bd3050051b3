// Search keys: orders of an array's records, built by a stable sort of
// the row numbers, and the binary search on a key's first field.

#include "MdxGuard.h"
#include "MdxInternal.h"

#include <algorithm>
#include <cmath>

using namespace mdx;

namespace mdx {

int compareVal(const Val& a, const Val& b, uint8_t type)
{
    // Null against a value gives 0 - 1 = -1, so null comes first; two nulls give 0.
    if (a.null | b.null)
        return int(b.null) - int(a.null);
    switch (type) {
    case MDX_T_INT32:
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    case MDX_T_DOUBLE:
        return doubleCompare(a.d, b.d);
    case MDX_T_TEXT:
        return textCompare(a.p, a.len, b.p, b.len);
    }
    return 0;
}

} // namespace mdx

namespace {

// One row to sort: its first key field reduced to an unsigned prefix whose
// order is that field's order (for numbers exactly, for texts the first
// eight bytes), so most comparisons touch nothing but the entry.
struct Entry {
    uint64_t pre;
    const char* p;     // text bytes; null for a null text
    uint32_t len;
    uint32_t row;
};

// The same for a number, whose prefix says everything.
struct NumEntry {
    uint64_t pre;
    uint32_t row;
};

// Packs the first byte into the highest bits, so comparing the integers compares the bytes in
// order: "AB" gives 0x4142 followed by six zero bytes. Short texts are padded with zeros, so equal
// prefixes do not prove equal texts.
uint64_t textPrefix(const char* p, uint32_t len)
{
    uint64_t pre = 0;
    const uint32_t n = len < 8 ? len : 8;
    for (uint32_t i = 0; i < n; ++i)
        pre |= uint64_t(uint8_t(p[i])) << (56 - 8 * i);
    return pre;
}

uint64_t doublePrefix(double d)
{
    // The highest prefix puts NaN last, above infinity, as doubleCompare does.
    if (std::isnan(d))
        return ~uint64_t(0);
    if (d == 0.0)
        d = 0.0;                       // -0 sorts as 0
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // Negative numbers have all bits flipped, because a larger magnitude must sort lower; the
    // others get the top bit set and land above them. So -1.0 becomes 0x400FFFFFFFFFFFFF and 1.0
    // becomes 0xBFF0000000000000.
    return (bits & (uint64_t(1) << 63)) ? ~bits : (bits | (uint64_t(1) << 63));
}

// Null is 0; every value sorts above it.
Entry makeEntry(const Val& v, uint8_t type, uint32_t row)
{
    Entry e{0, nullptr, 0, row};
    if (v.null)
        return e;
    switch (type) {
    case MDX_T_INT32:
        // Shifts the range to start at 1 and leave 0 to null: INT32_MIN gives 1 and 0 gives
        // 2147483649. The 64-bit arithmetic keeps this from overflowing.
        e.pre = uint64_t(int64_t(v.i) - int64_t(INT32_MIN) + 1);
        break;
    case MDX_T_DOUBLE:
        e.pre = doublePrefix(v.d);
        break;
    case MDX_T_TEXT:
        e.pre = textPrefix(v.p, v.len);
        // An empty text has prefix 0 just like a null, so the non-null pointer is what tells them
        // apart.
        e.p = v.p;
        e.len = v.len;
        break;
    }
    return e;
}

struct RestCompare {
    const Store* st;
    const int* fields;   // key fields after the first
    const uint8_t* types;
    size_t count;

    int operator()(uint32_t a, uint32_t b) const
    {
        const Val* ra = st->row(a);
        const Val* rb = st->row(b);
        for (size_t i = 0; i < count; ++i) {
            const int c = compareVal(ra[fields[i]], rb[fields[i]], types[i]);
            if (c)
                return c;
        }
        return 0;
    }
};

// HasRest is fixed at compile time, so a key of one field sorts without a test for further fields
// in its comparisons.
template <bool HasRest>
void sortEntries(std::vector<Entry>& es, const RestCompare& rest)
{
    std::stable_sort(es.begin(), es.end(), [&rest](const Entry& a, const Entry& b) {
        if (a.pre != b.pre)
            return a.pre < b.pre;
        // With equal prefixes, a null text still goes before an empty one; two nulls fall through
        // to the remaining fields.
        if (!a.p || !b.p) {
            if (a.p || b.p)
                return !a.p;
        } else if (const int c = textCompare(a.p, a.len, b.p, b.len)) {
            return c < 0;
        }
        if (HasRest)
            return rest(a.row, b.row) < 0;
        // Equal entries answer false both ways, and the stable sort then leaves them in row order,
        // which is the record order they were added in.
        return false;
    });
}

template <bool HasRest>
void sortEntries(std::vector<NumEntry>& es, const RestCompare& rest)
{
    std::stable_sort(es.begin(), es.end(), [&rest](const NumEntry& a, const NumEntry& b) {
        if (a.pre != b.pre)
            return a.pre < b.pre;
        // Equal prefixes mean equal numbers here, so only the remaining fields can still decide.
        if (HasRest)
            return rest(a.row, b.row) < 0;
        return false;
    });
}

template <class E>
void sortRows(std::vector<E>& es, const RestCompare& rest, std::vector<uint32_t>& order)
{
    if (rest.count)
        sortEntries<true>(es, rest);
    else
        sortEntries<false>(es, rest);
    order.resize(es.size());
    for (size_t i = 0; i < es.size(); ++i)
        order[i] = es[i].row;
}

// Compares a row's value of a key's first field with a seek value.
// Answers false in ok when the types cannot be compared.
int seekCompare(const Val& v, uint8_t ftype, const MDXVal& t, const char* tText, uint32_t tLen)
{
    const bool tNull = t.isNull != 0;
    // Must agree with compareVal on where nulls go, or the binary search would run against the
    // sorted order.
    if (v.null || tNull)
        return int(tNull) - int(v.null);
    switch (ftype) {
    case MDX_T_TEXT:
        return textCompare(v.p, v.len, tText, tLen);
    case MDX_T_INT32:
        if (t.type == MDX_T_INT32)
            return v.i < t.i ? -1 : (v.i > t.i ? 1 : 0);
        // Every int32 is exact as a double, so seeking 2.5 falls between 2 and 3 and matches
        // neither.
        return doubleCompare(double(v.i), t.d);
    case MDX_T_DOUBLE:
        return doubleCompare(v.d, t.type == MDX_T_INT32 ? double(t.i) : t.d);
    }
    return 0;
}

} // namespace

void MDXArray::buildKey(Key& k)
{
    if (k.fields.empty()) {
        // Swapping with an empty vector gives the memory back, which clear() would not.
        std::vector<uint32_t>().swap(k.order);
        k.valid = true;
        return;
    }
    const size_t n = st.rows;
    const int f0 = k.fields[0];
    const uint8_t t0 = st.flds[size_t(f0)].type;
    std::vector<uint8_t> restTypes;
    for (size_t i = 1; i < k.fields.size(); ++i)
        restTypes.push_back(st.flds[size_t(k.fields[i])].type);
    // Points into k.fields and restTypes, so neither may change until the sort is done.
    const RestCompare rest{&st, k.fields.data() + 1, restTypes.data(), restTypes.size()};

    const size_t stride = st.stride();
    if (t0 == MDX_T_TEXT) {
        std::vector<Entry> es;
        es.reserve(n);
        for (size_t r = 0; r < n; ++r)
            es.push_back(makeEntry(st.vals[r * stride + size_t(f0)], t0, uint32_t(r)));
        sortRows(es, rest, k.order);
    } else {
        std::vector<NumEntry> es;
        es.reserve(n);
        for (size_t r = 0; r < n; ++r)
            es.push_back(NumEntry{makeEntry(st.vals[r * stride + size_t(f0)], t0, uint32_t(r)).pre, uint32_t(r)});
        sortRows(es, rest, k.order);
    }
    // Reached only when the order is complete; an exception from an allocation above skips it.
    k.valid = true;
}

int MDAKeyAdd(MDAHandle h, int opt, const MDXKeyDef* def)
{
    return guarded([&] {
        if (!h || !def)
            return int(MDX_E_ARG);
        // The search is bounded by the buffer, so a definition without a terminator is refused
        // instead of read past its end.
        const void* z = std::memchr(def->fields, 0, sizeof def->fields);
        if (!z)
            return int(MDX_E_ARG);
        const size_t len = size_t(static_cast<const char*>(z) - def->fields);
        Key k;
        const Store& st = h->st;
        const int rc = parseKeyDef(def->fields, len, [&st](const char* name, size_t n) {
            if (n >= MDX_FLD_NAME_MAX)
                return -1;
            // The name is a slice of the definition without its own NUL, hence the length check
            // first: "ab" must not match a field "abc".
            for (const MDXFld& f : st.flds)
                if (std::strlen(f.name) == n && std::memcmp(f.name, name, n) == 0)
                    return int(f.num);
            return -1;
        }, k.fields);
        if (rc != MDX_OK)
            return rc;
        if (h->keys.size() >= size_t(MDX_KEY_MAX))
            return int(MDX_E_LIMIT);
        k.def.assign(def->fields, len);
        k.opt = def->opt;
        // Built before it joins the array, so running out of memory here leaves the existing keys
        // as they were.
        h->buildKey(k);
        h->keys.push_back(std::move(k));
        h->refreshKeyed();
        return int(h->keys.size() - 1);
    });
}

int MDAKeyDel(MDAHandle h, int key)
{
    if (!h || key < 0 || size_t(key) >= h->keys.size())
        return MDX_E_ARG;
    // Later keys move down by one: after key 1 is deleted, the former key 3 is key 2, and numbers
    // kept by callers must follow.
    h->keys.erase(h->keys.begin() + key);
    h->refreshKeyed();
    return MDX_OK;
}

MDXRec* MDARec(MDAHandle h, int key, int index)
{
    if (!h || key < 0 || size_t(key) >= h->keys.size() || index < 0 || size_t(index) >= h->st.rows)
        return nullptr;
    // Must come before recAt, which reads the key's order without checking that it is current.
    if (!h->ensureKeys())
        return nullptr;
    return h->recAt(h->keys[size_t(key)], size_t(index));
}

MDXRec* MDARecSeekV(MDAHandle h, int key, const MDXVal* value, int* pos)
{
    // Set first, so every early return below already reports no position.
    if (pos)
        *pos = -1;
    if (!h || !value || key < 0 || size_t(key) >= h->keys.size())
        return nullptr;
    const Key& k = h->keys[size_t(key)];
    // Such a key is in record order, which gives a binary search no field to go by.
    if (k.fields.empty())
        return nullptr;
    const Store& st = h->st;
    const int f0 = k.fields[0];
    const uint8_t ftype = st.flds[size_t(f0)].type;

    const char* tText = nullptr;
    uint32_t tLen = 0;
    // A null seek value skips the type checks and finds the first record whose field is null.
    if (!value->isNull) {
        if (ftype == MDX_T_TEXT) {
            if (value->type != MDX_T_TEXT || !value->text)
                return nullptr;
            tText = value->text;
            // A positive length wins over the NUL: "abcdef" with i = 3 seeks "abc".
            tLen = value->i > 0 ? uint32_t(value->i) : uint32_t(std::strlen(value->text));
        } else if (value->type != MDX_T_INT32 && value->type != MDX_T_DOUBLE) {
            return nullptr;
        }
    }
    if (!h->ensureKeys())
        return nullptr;

    const std::vector<uint32_t>& order = k.order;
    const size_t stride = st.stride();
    auto at = [&](uint32_t row) -> const Val& { return st.vals[size_t(row) * stride + size_t(f0)]; };
    // Finds the first row not below the value; the 0u is a placeholder the comparison ignores.
    // With values 1, 3, 3, 5, seeking 3 stops at position 1, the first of the equals.
    auto it = std::lower_bound(order.begin(), order.end(), 0u, [&](uint32_t row, unsigned) {
        return seekCompare(at(row), ftype, *value, tText, tLen) < 0;
    });
    // The row found may only be greater: seeking 4 in 1, 3, 3, 5 stops at the 5, which is no
    // match.
    if (it == order.end() || seekCompare(at(*it), ftype, *value, tText, tLen) != 0)
        return nullptr;
    if (pos)
        *pos = int(it - order.begin());
    return &h->recs[*it];
}
