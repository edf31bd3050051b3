#pragma once

// Private layout of the MDX library: stores, records, keys and arrays.

#include "TavMdx.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace mdx {

// One stored value. A text points to its own heap block (heap set), to
// the array's arena (unpacked texts) or to the shared empty text; it is
// always NUL-terminated, len bytes before the terminator.
struct Val {
    union {
        int32_t i;
        double d;
        const char* p;
    };
    uint32_t len = 0;
    uint8_t null = 1;
    uint8_t heap = 0;
    Val() : p(nullptr) {}
};

extern const char kEmptyText[1];

void releaseVal(Val& v);

// Fields and the values of all rows, row-major (rows x fields).
struct Store {
    std::deque<MDXFld> flds;        // deque: descriptors handed out stay put
    std::vector<Val> vals;
    size_t rows = 0;
    bool standalone = false;        // texts may hold NUL
    MDXArray* owner = nullptr;      // null for a standalone record

    size_t stride() const { return flds.size(); }
    Val* row(size_t r) { return vals.data() + r * flds.size(); }
    const Val* row(size_t r) const { return vals.data() + r * flds.size(); }

    const MDXFld* find(const char* name) const;
    // Appends a field; existing rows get a null value. Field number, or < 0.
    int addField(const char* name, uint8_t type);
    void clear();
    ~Store() { clear(); }
};

struct RecImpl : MDXRec {
    Store* store = nullptr;
    uint32_t row = 0;
};

// A standalone record: one row of its own fields.
struct Prm : RecImpl {
    Store own;
};

// A key: an order of the array's rows. A key without fields keeps the
// record order and needs no order vector.
struct Key {
    std::string def;                // field names as given, ";"-separated
    int32_t opt = 0;
    std::vector<int> fields;
    std::vector<uint32_t> order;    // rows in key order, when valid
    bool valid = false;
};

// Splits a key definition ("a;b") into field numbers; lookup(name, len)
// answers a field number or < 0. MDX_OK, or MDX_E_ARG for an empty or
// unknown name.
template <class Lookup>
int parseKeyDef(const char* text, size_t len, Lookup&& lookup, std::vector<int>& out)
{
    out.clear();
    size_t start = 0;
    while (start <= len) {
        const void* semi = std::memchr(text + start, ';', len - start);
        const size_t stop = semi ? size_t(static_cast<const char*>(semi) - text) : len;
        if (stop == start)
            return MDX_E_ARG;
        const int f = lookup(text + start, stop - start);
        if (f < 0)
            return MDX_E_ARG;
        out.push_back(f);
        start = stop + 1;
    }
    return MDX_OK;
}

// Total order of one field's values: null first, texts bytewise then by
// length, numbers numerically (NaN last).
int compareVal(const Val& a, const Val& b, uint8_t type);

inline int textCompare(const char* a, uint32_t alen, const char* b, uint32_t blen)
{
    const uint32_t n = alen < blen ? alen : blen;
    const int c = n ? std::memcmp(a, b, n) : 0;
    if (c)
        return c < 0 ? -1 : 1;
    return alen < blen ? -1 : (alen > blen ? 1 : 0);
}

inline int doubleCompare(double a, double b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    const bool na = a != a, nb = b != b;
    return na == nb ? 0 : (na ? 1 : -1);
}

} // namespace mdx

struct MDXArray {
    mdx::Store st;
    std::deque<mdx::RecImpl> recs;
    std::vector<mdx::Key> keys;
    std::vector<std::unique_ptr<char[]>> arena;  // texts of unpacked records
    std::vector<uint8_t> keyed;                  // per field: some key uses it
    // Set when some key's order is stale; readers rebuild under the mutex,
    // so concurrent readers are safe while nobody writes.
    std::atomic<bool> dirty{false};
    std::mutex keyMutex;

    MDXArray() { st.owner = this; }

    void clear();
    mdx::RecImpl* addRecord();
    void invalidateKeys();
    void refreshKeyed();
    // Rebuilds stale keys; false when memory ran out.
    bool ensureKeys();
    void buildKey(mdx::Key& k);
    mdx::RecImpl* recAt(const mdx::Key& k, size_t pos) { return &recs[k.fields.empty() ? pos : k.order[pos]]; }
};
