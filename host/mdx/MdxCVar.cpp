// Typed variants. A CVar owns its string, its element array (and through
// it the elements' contents) and its table.

#include "MdxGuard.h"
#include "MdxInternal.h"

#include <limits>

using namespace mdx;

namespace {

// Overwrites without freeing, so it suits only new storage or content already released.
void setEmpty(CVar& v)
{
    v.type = CVAR_EMPTY;
    v.str.ptr = nullptr;
    v.str.len = 0;
}

void release(CVar& v)
{
    switch (v.type) {
    case CVAR_STR:
        delete[] v.str.ptr;
        break;
    case CVAR_ARR:
        if (v.arr.ptr) {
            // Elements go before their block because CVar has no destructor; nested arrays are
            // released by the same recursion.
            for (int32_t i = 0; i < v.arr.count; ++i)
                release(v.arr.ptr[i]);
            delete[] v.arr.ptr;
        }
        break;
    case CVAR_TABLE:
        if (v.table)
            MDADestroy(v.table);
        break;
    default:
        break;
    }
    setEmpty(v);
}

} // namespace

// Does not release what the values held, since it may be given raw storage; CVarClear is the one
// that frees.
int CVarInit(CVar* v, int count)
{
    if (!v || count < 0)
        return MDX_E_ARG;
    for (int i = 0; i < count; ++i)
        setEmpty(v[i]);
    return MDX_OK;
}

int CVarSetArr(CVar* v, int count)
{
    return guarded([&] {
        if (!v || count < 0)
            return int(MDX_E_ARG);
        // Allocated before the release, so when memory runs out v keeps its old value. A count of
        // 0 gives an empty array with a null pointer.
        CVar* elems = count ? new CVar[size_t(count)] : nullptr;
        release(*v);
        v->type = CVAR_ARR;
        v->arr.ptr = elems;
        v->arr.count = count;
        return int(MDX_OK);
    });
}

int CVarSetStr(CVar* v, const char* bytes, int len)
{
    return guarded([&] {
        if (!v || (!bytes && len > 0))
            return int(MDX_E_ARG);
        // A negative length measures up to the NUL; null bytes with a length of 0 or less give an
        // empty string.
        const size_t n = len < 0 ? (bytes ? std::strlen(bytes) : 0) : size_t(len);
        if (n > size_t(std::numeric_limits<int32_t>::max()) - 1)
            return int(MDX_E_LIMIT);
        // Copy first: bytes may be v's own string.
        char* p = new char[n + 1];
        if (n)
            std::memcpy(p, bytes, n);
        p[n] = 0;
        release(*v);
        v->type = CVAR_STR;
        v->str.ptr = p;
        v->str.len = int32_t(n);
        return int(MDX_OK);
    });
}

int CVarSetInt(CVar* v, int32_t i)
{
    if (!v)
        return MDX_E_ARG;
    release(*v);
    v->type = CVAR_INT;
    v->i = i;
    return MDX_OK;
}

int CVarSetTable(CVar* v, MDAHandle table)
{
    // On an error the caller keeps the array.
    if (!v || !table)
        return MDX_E_ARG;
    // Setting the table the value already owns must stop here, because the release below would
    // destroy that same table.
    if (v->type == CVAR_TABLE && v->table == table)
        return MDX_OK;
    release(*v);
    v->type = CVAR_TABLE;
    v->table = table;
    return MDX_OK;
}

int CVarClear(CVar* v, int count)
{
    if (!v || count < 0)
        return MDX_E_ARG;
    for (int i = 0; i < count; ++i)
        release(v[i]);
    return MDX_OK;
}
