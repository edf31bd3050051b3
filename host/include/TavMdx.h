#pragma once

// MDX data library: record arrays, records, fields, values and typed
// variants. Replies of the server and event messages are standalone
// records (MDXCliParam); tables are record arrays with search keys.
//
// Conventions: functions returning int answer 0 on success and a negative
// MDX_E_* code on failure, unless stated otherwise. Every function accepts
// null handles and answers an error for them; none throws.

#include "TavHostExport.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Field types.
enum : uint8_t {
    MDX_T_NONE = 0,
    MDX_T_INT32 = 1,
    MDX_T_TEXT = 2,   // bytes without NUL, stored NUL-terminated
    MDX_T_DOUBLE = 3,
};

enum {
    MDX_OK = 0,
    MDX_E_ARG = -1,      // null handle, bad number, bad name
    MDX_E_FORMAT = -2,   // packed text malformed, truncated or inconsistent
    MDX_E_LIMIT = -3,    // a count or size beyond what the input can hold
    MDX_E_TYPE = -4,     // value of another type
    MDX_E_NULL = -5,     // value absent
    MDX_E_MEMORY = -6,   // out of memory
};

enum { MDX_FLD_NAME_MAX = 64 };       // field names, NUL included
enum { MDX_KEYDEF_TEXT_MAX = 384 };   // key definition field list, NUL excluded
enum { MDX_KEY_MAX = 64 };            // keys of one array

struct MDXArray;                       // opaque record array
typedef MDXArray* MDAHandle;

// One record. A standalone record (a reply or message block) carries its
// own fields; a record of an array shares the array's fields.
struct MDXRec {
    int32_t layout = 0;                // record layout: 0 for records of arrays
};
typedef MDXRec MDXCliParam;

// Field descriptor; begins with the field's NUL-terminated name.
struct MDXFld {
    char name[MDX_FLD_NAME_MAX];
    uint8_t type;
    int32_t num;
};

// One field's value as read by MDRGetVal. The text pointer stays valid
// while the record lives and is not changed. As a seek value (MDARecSeekV)
// set isNull to 0 (a default MDXVal is null); for a text, i is its length
// or 0 to take the text up to its NUL.
struct MDXVal {
    uint8_t type = MDX_T_NONE;
    uint8_t isNull = 1;                // non-zero: no value
    int32_t i = 0;                     // integer; for text, its length in bytes
    const char* text = nullptr;        // NUL-terminated text, or null
    double d = 0.0;
};

// Key definition for MDAKeyAdd: field names separated by ";".
struct MDXKeyDef {
    char fields[MDX_KEYDEF_TEXT_MAX + 1] = {};
    int32_t opt = 0;
};

// Arrays
TAVMDX_EXPORT int MDACreate(MDAHandle* h, int opt);
TAVMDX_EXPORT int MDADestroy(MDAHandle h);
TAVMDX_EXPORT int MDAClear(MDAHandle h);                     // records, fields and keys
TAVMDX_EXPORT int MDAFldCount(MDAHandle h);                  // < 0 on error
TAVMDX_EXPORT int MDAKeyCount(MDAHandle h);
TAVMDX_EXPORT int MDARecCount(MDAHandle h, int key);         // records under a key; < 0: no such key
TAVMDX_EXPORT int MDAFldAdd(MDAHandle h, const char* name, uint8_t type); // field number
TAVMDX_EXPORT MDXRec* MDARecAdd(MDAHandle h);                // appended, all values null

// Keys. A key orders the records by its fields (texts bytewise, numbers
// numerically, null first; equal keys keep record order). MDAKeyAdd returns
// the new key's number (< 0 on error); MDAKeyDel moves later keys down.
// Every key holds all records; records added or values changed later are
// ordered in on the next read. An array is not for concurrent writers;
// concurrent readers are safe while nobody writes.
TAVMDX_EXPORT int MDAKeyAdd(MDAHandle h, int opt, const MDXKeyDef* def);
TAVMDX_EXPORT int MDAKeyDel(MDAHandle h, int key);
TAVMDX_EXPORT MDXRec* MDARec(MDAHandle h, int key, int index);
// Binary search of the key's first field for the value; the first match in
// key order, its position in *pos (may be null; -1 when none). Null when none.
TAVMDX_EXPORT MDXRec* MDARecSeekV(MDAHandle h, int key, const MDXVal* value, int* pos);

// Packed text (see docs/mdx-packed-format.md). Unpack replaces the array's
// content; on any error the array is left empty. A text without key
// definitions gets key 0 in record order. The modes are reserved (callers
// pass 1). UnPack reads up to the NUL; UnPackN takes len bytes (a NUL
// among them is an error).
TAVMDX_EXPORT int MDXArrayUnPack(MDAHandle h, const char* packed, int mode);
TAVMDX_EXPORT int MDXArrayUnPackN(MDAHandle h, const char* packed, size_t len, int mode);
TAVMDX_EXPORT int MDXArrayPack(MDAHandle h, std::string& out);

// Fields of an array, or of a standalone record.
TAVMDX_EXPORT const MDXFld* MDRFldByNum(MDAHandle h, int num);
TAVMDX_EXPORT const MDXFld* MDRFldByName(MDAHandle h, const char* name);
TAVMDX_EXPORT const MDXFld* MDRFldByNum(const MDXRec* rec, int num);
TAVMDX_EXPORT const MDXFld* MDRFldByName(const MDXRec* rec, const char* name);
TAVMDX_EXPORT int MDRFldCount(const MDXRec* rec);

// Reading one field of a record; a standalone record reads its own fields.
// A descriptor of another record of the same shape (number, name and type)
// is accepted. MDRGetAsInt32 reads an int32, or a double truncated toward
// zero (MDX_E_LIMIT beyond int32), and leaves *out alone on error.
TAVMDX_EXPORT int MDRGetVal(const MDXFld* fld, const MDXRec* rec, MDXVal* val);
TAVMDX_EXPORT int MDRGetAsInt32(const MDXFld* fld, const MDXRec* rec, int32_t* out);
TAVMDX_EXPORT int MDRGetTextPtr(const MDXFld* fld, const MDXRec* rec, const char** out); // null on error

// Writing one field of a record (arrays and standalone records). A text of
// len bytes (len < 0: up to its NUL); a standalone record keeps every byte,
// a record of an array keeps the bytes before the first NUL, since packed
// arrays carry no NUL.
TAVMDX_EXPORT int MDRSetNull(const MDXFld* fld, MDXRec* rec);
TAVMDX_EXPORT int MDRSetInt32(const MDXFld* fld, MDXRec* rec, int32_t v);
TAVMDX_EXPORT int MDRSetDouble(const MDXFld* fld, MDXRec* rec, double v);
TAVMDX_EXPORT int MDRSetText(const MDXFld* fld, MDXRec* rec, const char* bytes, int len);

// Standalone records: replies and event messages.
TAVMDX_EXPORT MDXCliParam* MDXPrmCreate(int32_t layout);
TAVMDX_EXPORT int MDXPrmFldAdd(MDXCliParam* prm, const char* name, uint8_t type); // field number
TAVMDX_EXPORT void MDXPrmFree(MDXCliParam* prm);

// Owns one record array: constructing creates an empty array, destroying
// releases it.
class TAVMDX_EXPORT CMDArray {
public:
    CMDArray();
    ~CMDArray();
    CMDArray(const CMDArray&) = delete;
    CMDArray& operator=(const CMDArray&) = delete;

    MDAHandle m_h = nullptr;
    int m_res = 0;                     // result of MDACreate
};

// Typed variant of calculation inputs and results.
enum : uint8_t {
    CVAR_EMPTY = 0,
    CVAR_INT = 1,
    CVAR_DOUBLE = 2,
    CVAR_STR = 3,
    CVAR_ARR = 4,                      // array of CVar: arr.ptr, arr.count
    CVAR_TABLE = 5,                    // MDX record array, owned by the value
};

struct CVar {
    uint8_t type = CVAR_EMPTY;
    union {
        int32_t i;
        double d;
        struct { char* ptr; int32_t len; } str;    // owned, NUL-terminated
        struct { CVar* ptr; int32_t count; } arr;  // owned
        MDAHandle table;                           // owned
    };
    CVar() : str{nullptr, 0} {}
};

TAVMDX_EXPORT int CVarInit(CVar* v, int count);          // count values to empty
TAVMDX_EXPORT int CVarSetArr(CVar* v, int count);        // array of count empty values
TAVMDX_EXPORT int CVarSetStr(CVar* v, const char* bytes, int len);
TAVMDX_EXPORT int CVarSetInt(CVar* v, int32_t i);
TAVMDX_EXPORT int CVarSetTable(CVar* v, MDAHandle table); // takes the array over
TAVMDX_EXPORT int CVarClear(CVar* v, int count);         // releases, back to empty
