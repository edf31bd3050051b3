// Arrays, fields, records and values of the MDX library.

#include "MdxGuard.h"
#include "MdxInternal.h"

#include <cmath>
#include <limits>

using namespace mdx;

namespace mdx {

const char kEmptyText[1] = {0};

// Only texts made by MDRSetText carry the heap flag. Arena texts and kEmptyText are merely
// forgotten, and the value ends up null in every case.
void releaseVal(Val& v)
{
    if (v.heap)
        delete[] const_cast<char*>(v.p);
    v = Val();
}

const MDXFld* Store::find(const char* name) const
{
    if (!name)
        return nullptr;
    for (const MDXFld& f : flds)
        if (std::strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

// Returns the new field's number or an error code, which is why MDAFldAdd tests for n >= 0. Names
// are compared exactly, case included, and must be unique.
int Store::addField(const char* name, uint8_t type)
{
    if (!name || type < MDX_T_INT32 || type > MDX_T_DOUBLE)
        return MDX_E_ARG;
    const size_t n = std::strlen(name);
    if (n == 0 || n >= MDX_FLD_NAME_MAX || find(name))
        return MDX_E_ARG;
    if (flds.size() >= size_t(std::numeric_limits<int32_t>::max()))
        return MDX_E_LIMIT;
    const size_t oldStride = stride();
    if (rows) {
        // Widen every row by one null value.
        std::vector<Val> wider(rows * (oldStride + 1));
        // Values lie row by row. With 2 fields and 3 rows, row 2 moves from index 4 to 6 and its
        // new null is at 8. Heap texts go along as bare pointers, so the old cells are dropped
        // without freeing.
        for (size_t r = 0; r < rows; ++r)
            std::copy(vals.begin() + r * oldStride, vals.begin() + (r + 1) * oldStride,
                      wider.begin() + r * (oldStride + 1));
        vals.swap(wider);
    }
    MDXFld f{};
    std::memcpy(f.name, name, n + 1);
    f.type = type;
    f.num = int32_t(oldStride);
    flds.push_back(f);
    return f.num;
}

void Store::clear()
{
    // Values do not free their texts themselves, so this must happen before the vector goes.
    // Swapping with an empty vector also gives back its memory, which clear() would keep.
    for (Val& v : vals)
        if (v.heap)
            delete[] const_cast<char*>(v.p);
    std::vector<Val>().swap(vals);
    flds.clear();
    rows = 0;
}

} // namespace mdx

void MDXArray::clear()
{
    // The store must go first only in the sense that it frees heap texts itself; texts from
    // unpacking are released with the arena. Every record and field pointer handed out before is
    // invalid afterwards.
    st.clear();
    recs.clear();
    keys.clear();
    arena.clear();
    keyed.clear();
    dirty.store(false);
}

RecImpl* MDXArray::addRecord()
{
    // Counts are handed out as int, so the number of records stays within int32_t.
    if (recs.size() >= size_t(std::numeric_limits<int32_t>::max()))
        return nullptr;
    // Appends one null value per field. The row number taken below is the count before the
    // increment, so it matches the position of these cells.
    st.vals.resize(st.vals.size() + st.stride());
    recs.emplace_back();
    RecImpl& r = recs.back();
    r.store = &st;
    r.row = uint32_t(st.rows++);
    invalidateKeys();
    return &r;
}

void MDXArray::invalidateKeys()
{
    // A key without fields does not depend on any value and stays valid. If there are no other
    // keys, dirty is left alone and ensureKeys keeps its quick exit.
    bool any = false;
    for (Key& k : keys)
        if (!k.fields.empty()) {
            k.valid = false;
            any = true;
        }
    if (any)
        dirty.store(true, std::memory_order_release);
}

void MDXArray::refreshKeyed()
{
    // Marks each field that some key sorts by, so that touched can skip writes to the rest. With 3
    // fields and one key on field 1 the flags are 0, 1, 0.
    keyed.assign(st.stride(), 0);
    for (const Key& k : keys)
        for (int f : k.fields)
            keyed[size_t(f)] = 1;
}

bool MDXArray::ensureKeys()
{
    // Quick exit without the lock. The acquire pairs with the release store below, so a thread
    // that sees false here also sees the finished keys.
    if (!dirty.load(std::memory_order_acquire))
        return true;
    std::lock_guard<std::mutex> lock(keyMutex);
    // Another thread may have built the keys while this one waited. The mutex already orders the
    // memory, so a relaxed load is enough.
    if (!dirty.load(std::memory_order_relaxed))
        return true;
    try {
        for (Key& k : keys)
            if (!k.valid)
                buildKey(k);
    } catch (const std::bad_alloc&) {
        // dirty stays set, so a later call tries again.
        return false;
    }
    dirty.store(false, std::memory_order_release);
    return true;
}

namespace {

RecImpl* impl(MDXRec* rec) { return static_cast<RecImpl*>(rec); }
const RecImpl* impl(const MDXRec* rec) { return static_cast<const RecImpl*>(rec); }

// The record's own descriptor for fld: the same one, or one of the same
// number, name and type (a descriptor of a record of the same shape).
const MDXFld* ownField(const Store& st, const MDXFld* fld)
{
    if (!fld || fld->num < 0 || size_t(fld->num) >= st.stride())
        return nullptr;
    const MDXFld& own = st.flds[size_t(fld->num)];
    // The usual case of a descriptor from this very store, settled without comparing names.
    if (&own == fld)
        return &own;
    if (own.type != fld->type || std::strncmp(own.name, fld->name, MDX_FLD_NAME_MAX) != 0)
        return nullptr;
    return &own;
}

// The stored value of fld in rec, or null for a foreign field.
Val* slot(const MDXFld* fld, const MDXRec* rec, const MDXFld** own = nullptr)
{
    if (!rec)
        return nullptr;
    const RecImpl* r = impl(rec);
    if (!r->store)
        return nullptr;
    const MDXFld* f = ownField(*r->store, fld);
    if (!f)
        return nullptr;
    if (own)
        *own = f;
    // Points straight into the value vector, so it must not be kept across addField or addRecord,
    // which may move the values.
    return r->store->row(r->row) + f->num;
}

// After a write: keys that order by this field are stale.
void touched(const MDXRec* rec, const MDXFld* f)
{
    // Call only after slot has succeeded for rec, which proves the store pointer. A write to a
    // keyed field marks all keys with fields as stale, not just those using it.
    MDXArray* a = impl(rec)->store->owner;
    if (a && size_t(f->num) < a->keyed.size() && a->keyed[size_t(f->num)])
        a->invalidateKeys();
}

} // namespace

// ---- arrays ---------------------------------------------------------------

int MDACreate(MDAHandle* h, int opt)
{
    return guarded([&] {
        // The handle is nulled before the allocation, so a caller never sees an undefined handle
        // when that fails.
        if (!h)
            return int(MDX_E_ARG);
        *h = nullptr;
        *h = new MDXArray();
        return int(MDX_OK);
    });
}

int MDADestroy(MDAHandle h)
{
    if (!h)
        return MDX_E_ARG;
    delete h;
    return MDX_OK;
}

int MDAClear(MDAHandle h)
{
    if (!h)
        return MDX_E_ARG;
    h->clear();
    return MDX_OK;
}

int MDAFldCount(MDAHandle h)
{
    return h ? int(h->st.stride()) : MDX_E_ARG;
}

int MDAKeyCount(MDAHandle h)
{
    return h ? int(h->keys.size()) : MDX_E_ARG;
}

int MDARecCount(MDAHandle h, int key)
{
    // The key only has to exist; the count is the same for each key, since keys order the records
    // and do not filter them.
    if (!h || key < 0 || size_t(key) >= h->keys.size())
        return MDX_E_ARG;
    return int(h->st.rows);
}

int MDAFldAdd(MDAHandle h, const char* name, uint8_t type)
{
    return guarded([&] {
        if (!h)
            return int(MDX_E_ARG);
        const int n = h->st.addField(name, type);
        // Keeps one flag per field. No existing key can use a field that has just been added, so
        // the new flag is 0.
        if (n >= 0)
            h->keyed.resize(h->st.stride(), 0);
        return n;
    });
}

MDXRec* MDARecAdd(MDAHandle h)
{
    return guardedPtr<MDXRec>([&]() -> MDXRec* { return h ? h->addRecord() : nullptr; });
}

// ---- fields ---------------------------------------------------------------

const MDXFld* MDRFldByNum(MDAHandle h, int num)
{
    if (!h || num < 0 || size_t(num) >= h->st.stride())
        return nullptr;
    return &h->st.flds[size_t(num)];
}

const MDXFld* MDRFldByName(MDAHandle h, const char* name)
{
    return h ? h->st.find(name) : nullptr;
}

const MDXFld* MDRFldByNum(const MDXRec* rec, int num)
{
    if (!rec || !impl(rec)->store)
        return nullptr;
    const Store& st = *impl(rec)->store;
    if (num < 0 || size_t(num) >= st.stride())
        return nullptr;
    return &st.flds[size_t(num)];
}

const MDXFld* MDRFldByName(const MDXRec* rec, const char* name)
{
    if (!rec || !impl(rec)->store)
        return nullptr;
    return impl(rec)->store->find(name);
}

int MDRFldCount(const MDXRec* rec)
{
    if (!rec || !impl(rec)->store)
        return MDX_E_ARG;
    return int(impl(rec)->store->stride());
}

// ---- reading --------------------------------------------------------------

int MDRGetVal(const MDXFld* fld, const MDXRec* rec, MDXVal* val)
{
    // A null value is a success here, with the type set and isNull left at its default, unlike the
    // getters below that return MDX_E_NULL. A text is lent, not copied: it holds until the value
    // is overwritten or the array cleared.
    const MDXFld* f = nullptr;
    const Val* v = slot(fld, rec, &f);
    if (!v || !val)
        return MDX_E_ARG;
    *val = MDXVal();
    val->type = f->type;
    if (v->null)
        return MDX_OK;
    val->isNull = 0;
    switch (f->type) {
    case MDX_T_INT32:
        val->i = v->i;
        // Integers are also given as double, which is exact for 32 bits; a double is not given as
        // an integer.
        val->d = v->i;
        break;
    case MDX_T_DOUBLE:
        val->d = v->d;
        break;
    case MDX_T_TEXT:
        val->i = int32_t(v->len);
        val->text = v->p;
        break;
    }
    return MDX_OK;
}

int MDRGetAsInt32(const MDXFld* fld, const MDXRec* rec, int32_t* out)
{
    const MDXFld* f = nullptr;
    const Val* v = slot(fld, rec, &f);
    if (!v || !out)
        return MDX_E_ARG;
    // Tested before the type, so a null text field gives MDX_E_NULL and not MDX_E_TYPE.
    if (v->null)
        return MDX_E_NULL;
    if (f->type == MDX_T_INT32) {
        *out = v->i;
        return MDX_OK;
    }
    if (f->type == MDX_T_DOUBLE) {
        // Drops the fraction toward zero: -2.7 gives -2, and 2147483647.9 still fits. The range
        // test comes before the cast, which is undefined outside int32_t, and its negated form
        // also catches NaN.
        const double t = std::trunc(v->d);
        if (!(t >= -2147483648.0 && t <= 2147483647.0))
            return MDX_E_LIMIT;
        *out = int32_t(t);
        return MDX_OK;
    }
    return MDX_E_TYPE;
}

int MDRGetTextPtr(const MDXFld* fld, const MDXRec* rec, const char** out)
{
    // Cleared first, so every failure below leaves a null pointer and not an old one.
    if (out)
        *out = nullptr;
    const MDXFld* f = nullptr;
    const Val* v = slot(fld, rec, &f);
    if (!v || !out)
        return MDX_E_ARG;
    if (f->type != MDX_T_TEXT)
        return MDX_E_TYPE;
    if (v->null)
        return MDX_E_NULL;
    *out = v->p;
    return MDX_OK;
}

// ---- writing --------------------------------------------------------------

int MDRSetNull(const MDXFld* fld, MDXRec* rec)
{
    const MDXFld* f = nullptr;
    Val* v = slot(fld, rec, &f);
    if (!v)
        return MDX_E_ARG;
    releaseVal(*v);
    touched(rec, f);
    return MDX_OK;
}

int MDRSetInt32(const MDXFld* fld, MDXRec* rec, int32_t x)
{
    const MDXFld* f = nullptr;
    Val* v = slot(fld, rec, &f);
    if (!v)
        return MDX_E_ARG;
    if (f->type != MDX_T_INT32)
        return MDX_E_TYPE;
    // Nothing to free: the type test above means that this cell never held a text.
    v->i = x;
    v->null = 0;
    touched(rec, f);
    return MDX_OK;
}

int MDRSetDouble(const MDXFld* fld, MDXRec* rec, double x)
{
    const MDXFld* f = nullptr;
    Val* v = slot(fld, rec, &f);
    if (!v)
        return MDX_E_ARG;
    if (f->type != MDX_T_DOUBLE)
        return MDX_E_TYPE;
    v->d = x;
    v->null = 0;
    touched(rec, f);
    return MDX_OK;
}

int MDRSetText(const MDXFld* fld, MDXRec* rec, const char* bytes, int len)
{
    return guarded([&] {
        const MDXFld* f = nullptr;
        Val* v = slot(fld, rec, &f);
        // A null pointer is accepted only with length 0 and stores an empty text, which is not the
        // same as a null value.
        if (!v || (!bytes && len != 0))
            return int(MDX_E_ARG);
        if (f->type != MDX_T_TEXT)
            return int(MDX_E_TYPE);
        // A negative length means that bytes ends at its NUL.
        size_t n = len < 0 ? std::strlen(bytes) : size_t(len);
        if (!impl(rec)->store->standalone && n) {
            // Texts of arrays are packed NUL-free: keep what precedes a NUL.
            if (const void* z = std::memchr(bytes, 0, n))
                n = size_t(static_cast<const char*>(z) - bytes);
        }
        if (n > size_t(std::numeric_limits<int32_t>::max()) - 1)
            return int(MDX_E_LIMIT);
        // The copy is complete before the old value is released. If the allocation throws, the old
        // text stays, and bytes may even point into the text being replaced.
        Val nv;
        nv.null = 0;
        nv.len = uint32_t(n);
        if (n) {
            char* p = new char[n + 1];
            std::memcpy(p, bytes, n);
            p[n] = 0;
            nv.p = p;
            nv.heap = 1;
        } else {
            nv.p = kEmptyText;
        }
        releaseVal(*v);
        *v = nv;
        touched(rec, f);
        return int(MDX_OK);
    });
}

// ---- standalone records ---------------------------------------------------

MDXCliParam* MDXPrmCreate(int32_t layout)
{
    return guardedPtr<MDXCliParam>([&]() -> MDXCliParam* {
        Prm* p = new Prm();
        p->layout = layout;
        p->own.standalone = true;
        // The single row exists before any field does; addField creates cells only when rows is
        // not 0.
        p->own.rows = 1;
        p->store = &p->own;
        p->row = 0;
        return p;
    });
}

int MDXPrmFldAdd(MDXCliParam* prm, const char* name, uint8_t type)
{
    return guarded([&] {
        // A record of an array is refused: adding a field through it would bypass MDAFldAdd, which
        // keeps the keyed flags in step with the fields.
        if (!prm || !impl(prm)->store || !impl(prm)->store->standalone)
            return int(MDX_E_ARG);
        return impl(prm)->store->addField(name, type);
    });
}

void MDXPrmFree(MDXCliParam* prm)
{
    // Records of arrays belong to their array.
    if (!prm || !impl(prm)->store || !impl(prm)->store->standalone)
        return;
    delete static_cast<Prm*>(prm);
}

// ---- CMDArray -------------------------------------------------------------

CMDArray::CMDArray()
{
    // MDACreate nulls the handle before it allocates, so the destructor can rely on m_h even when
    // m_res holds an error.
    m_res = MDACreate(&m_h, 0);
}

CMDArray::~CMDArray()
{
    if (m_h)
        MDADestroy(m_h);
}
