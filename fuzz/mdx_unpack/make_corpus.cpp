// Writes the seed corpus of the unpack fuzzer: a few packed arrays that
// cover every field type, nulls, empty texts, format bytes inside values,
// Cyrillic bytes, several keys and the record-order key.

#include <TavMdx.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The handle lives exactly as long as the object, so main returns without freeing anything. An
// Array must not be copied: both copies would destroy the same handle.
struct Array {
    MDAHandle h = nullptr;
    Array() { MDACreate(&h, 0); }
    ~Array() { MDADestroy(h); }
};

void key(MDAHandle h, const char* fields)
{
    MDXKeyDef d;
    std::strncpy(d.fields, fields, MDX_KEYDEF_TEXT_MAX);
    MDAKeyAdd(h, 1, &d);
}

// The -1 stands in place of a length, so s has to end in a NUL.
void text(MDAHandle h, MDXRec* r, int f, const char* s)
{
    MDRSetText(MDRFldByNum(h, f), r, s, -1);
}

bool write(const std::string& dir, const char* name, const std::string& bytes)
{
    const std::string path = dir + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    // A short write is remembered rather than returned at once, so the file is still closed. The
    // close counts too, because buffered bytes may fail to reach the disk only then.
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string pack(MDAHandle h)
{
    std::string s;
    MDXArrayPack(h, s);
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;

    // Results are joined with &=, which does not short-circuit: after one failed seed the others
    // are still written.
    Array empty;
    ok &= write(dir, "empty-array", pack(empty.h));

    Array reply;  // the file reply's shape
    MDAFldAdd(reply.h, "dir", MDX_T_TEXT);
    MDAFldAdd(reply.h, "name", MDX_T_TEXT);
    MDAFldAdd(reply.h, "size", MDX_T_INT32);
    MDAFldAdd(reply.h, "data", MDX_T_TEXT);
    MDXRec* r = MDARecAdd(reply.h);
    text(reply.h, r, 0, "reports");
    text(reply.h, r, 1, "Отчёт.html");
    MDRSetInt32(MDRFldByNum(reply.h, 2), r, 61);
    // The value imitates packed text, with a length and colon, a '-' and "i5;" beside line ends,
    // so an unpacker that searches for the next mark instead of counting bytes goes wrong.
    text(reply.h, r, 3, "<html><a href=\"keylink=M:1;2\">t3:x\nk0 1:a\n</a>-i5;</html>\r\n");
    ok &= write(dir, "file-reply", pack(reply.h));

    Array model;  // a model table with nulls, numbers and two keys
    MDAFldAdd(model.h, "KeyLink", MDX_T_TEXT);
    MDAFldAdd(model.h, "TablesKey", MDX_T_INT32);
    MDAFldAdd(model.h, "nameLat", MDX_T_TEXT);
    MDAFldAdd(model.h, "parent", MDX_T_TEXT);
    MDAFldAdd(model.h, "scale", MDX_T_DOUBLE);
    // Records 0 and 2 tie under "TablesKey;nameLat", both being 2147483647 and "pump". A nullptr
    // leaves parent unset, while "" stores an empty text.
    const char* rows[][3] = {{"K3", "pump", "$Tbl_Equipment"}, {"K1", "valve", nullptr},
                             {"K2", "pump", "\xD2\xE0\xE1\xEB\xE8\xF6\xFB"}, {"", "", ""}};
    for (int i = 0; i < 4; ++i) {
        r = MDARecAdd(model.h);
        text(model.h, r, 0, rows[i][0]);
        if (i != 3)
            MDRSetInt32(MDRFldByNum(model.h, 1), r, i % 2 ? -7 : 2147483647);
        text(model.h, r, 2, rows[i][1]);
        if (rows[i][2])
            text(model.h, r, 3, rows[i][2]);
        // Record 0 gets no scale; records 1, 2 and 3 get -0.0, 1e-300 and 2.5.
        if (i)
            MDRSetDouble(MDRFldByNum(model.h, 4), r, i == 1 ? -0.0 : (i == 2 ? 1e-300 : 2.5));
    }
    key(model.h, "KeyLink");
    key(model.h, "TablesKey;nameLat");
    key(model.h, "scale;parent;KeyLink");
    ok &= write(dir, "model-table", pack(model.h));

    Array order;  // record-order key from a text without keys
    MDXArrayUnPack(order.h, "MDX1 2 3 0\ni1:n\nd1:x\ni3;d0.5;\n-dinf;\ni-1;dnan;\n", 1);
    ok &= write(dir, "record-order", pack(order.h));

    Array bare;  // fields and a key, no records
    MDAFldAdd(bare.h, "dir", MDX_T_TEXT);
    MDAFldAdd(bare.h, "name", MDX_T_TEXT);
    key(bare.h, "name;dir");
    ok &= write(dir, "no-records", pack(bare.h));

    // Text that stops after 60 bytes starts the fuzzer on the path for rejected input.
    ok &= write(dir, "truncated", pack(model.h).substr(0, 60));

    if (!ok)
        std::fprintf(stderr, "could not write the corpus to %s\n", dir.c_str());
    return ok ? 0 : 1;
}
