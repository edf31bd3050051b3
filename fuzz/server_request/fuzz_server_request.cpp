// Fuzz target: the embedded server's request handling (request names,
// bodies, file names and directories of file requests and uploads).
//
// Input: a kind byte (0 file, 1 upload, 2 packet, 3 packet with a known
// name, 4 a kind the server does not know, others as their value modulo
// 5), the name (length byte, bytes), the
// directory (length byte, bytes), then the body. Kind 3 takes the name's
// first byte to pick one of the server's request names.
//
// The data root holds a report, the model, a link to a file inside, a link
// to a file outside and a link to the directory above; a secret file lies
// beside the root.
//
// Checked: every request gets a reply block with a known status; no reply
// carries the secret; an upload never writes outside the root; the
// server's own files stay readable.

#include "TavFuzzSupport.h"

#include "CTavEmbeddedServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace {

const QByteArray kSecret = "TOP-SECRET-3141592653";

const char kModel[] = R"({
  "tables": {
    "Tables": {
      "fields": ["KeyLink", "nameLat", "name", "parent"],
      "records": [
        {"KeyLink": "TBL-MEAS", "nameLat": "Tbl_Meas", "name": "Измерения", "parent": "$Tbl_Meas"},
        {"KeyLink": "TBL-SW", "nameLat": "Tbl_Switch", "name": "Выключатели", "parent": "$Tbl_Equipment"}
      ]
    },
    "Fields": [
      {"KeyLink": "FLD-1", "TablesKey": "TBL-MEAS", "nameLat": "unit", "name": "Единица"}
    ]
  },
  "objects": [
    {"key": "M-1", "class": "Tbl_Meas", "name": "Ток фазы А", "locId": 42,
     "fields": {"unit": "А"}, "params": {"mode": "manual", "unit": "А"},
     "hint": "<Hint><Object KeyLink=\"M-1\"><Object KeyLink=\"SW-1\"/></Object></Hint>",
     "links": [{"target": "reports/feeder.html", "text": "Схема фидера"}]},
    {"key": "SW-1", "class": "Tbl_Switch", "name": "Выключатель Q1", "fields": {"voltage": 10}}
  ]
})";

const QByteArray kReport = "<html><body><p>Отчёт</p></body></html>";

struct Fixture {
    QTemporaryDir base;
    QString root;
    QString secret;
    QSet<QString> rootEntries;     // what the root holds at the start
    CTavEmbeddedServer* server = nullptr;

    static bool write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    Fixture()
    {
        root = base.path() + "/root";
        secret = base.path() + "/secret.txt";
        write(secret, kSecret);
        write(root + "/reports/day.html", kReport);
        write(root + "/model.json", kModel);
        QFile::link(root + "/reports/day.html", root + "/inside.html");
        QFile::link(secret, root + "/outside.html");
        QFile::link(base.path(), root + "/up");
        rootEntries = entries();

        CTavEmbeddedServer::Options o;
        o.root = root;
        o.watch = false;
        o.maxFileBytes = 1 << 20;
        server = new CTavEmbeddedServer(o);   // lives as long as the process
    }

    QSet<QString> entries() const
    {
        QSet<QString> out;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out.insert(it.next());
        return out;
    }

    // After an upload: nothing beside the root changed; the root is put
    // back as it was.
    void checkAndRestore()
    {
        const QStringList beside = QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        TAVFUZZ_CHECK(beside.size() == 2 && beside.contains("root") && beside.contains("secret.txt"));
        QFile s(secret);
        TAVFUZZ_CHECK(s.open(QIODevice::ReadOnly) && s.readAll() == kSecret);

        const QSet<QString> now = entries();
        for (const QString& p : now) {
            if (rootEntries.contains(p))
                continue;
            const QFileInfo fi(p);
            if (fi.isDir() && !fi.isSymLink())
                QDir(p).removeRecursively();
            else
                QFile::remove(p);
        }
        QFile report(root + "/reports/day.html");
        if (!report.open(QIODevice::ReadOnly) || report.readAll() != kReport)
            write(root + "/reports/day.html", kReport);
        QFile model(root + "/model.json");
        if (!model.open(QIODevice::ReadOnly) || model.readAll() != QByteArray(kModel))
            write(root + "/model.json", kModel);
    }
};

Fixture& fixture()
{
    tavfuzz::ensureApplication();
    static Fixture* f = new Fixture;
    return *f;
}

const char* const kNames[] = {"RecByKeyLink", "MeasParams", "ObjectHint", "LiteModel", "CalcExec", "Unknown"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    tavfuzz::Reader in(data, size);
    const uint8_t kind = in.byte() % 5;
    TavRequest req;
    req.name = in.chunk();
    req.dir = in.chunk();
    req.body = in.rest();
    switch (kind) {
    case 0:
        req.kind = TavRequest::File;
        break;
    case 1:
        req.kind = TavRequest::Put;
        break;
    case 2:
        req.kind = TavRequest::Packet;
        break;
    case 3:
        req.kind = TavRequest::Packet;
        req.name = kNames[(req.name.isEmpty() ? 0 : uint8_t(req.name.at(0))) % 6];
        break;
    default:
        req.kind = static_cast<TavRequest::Kind>(3);   // within the enum's range, named by none
        break;
    }

    TavReply reply = f.server->handle(req);
    TAVFUZZ_CHECK(reply.outcome == TavReply::Answer && reply.prm);
    int32_t status = -1;
    TAVFUZZ_CHECK(MDRGetAsInt32(MDRFldByNum(reply.prm, 0), reply.prm, &status) == MDX_OK);
    TAVFUZZ_CHECK(status >= 0 && status <= 4);
    const char* text = nullptr;
    MDRGetTextPtr(MDRFldByNum(reply.prm, 2), reply.prm, &text);
    if (text)
        TAVFUZZ_CHECK(!QByteArray(text).contains(kSecret));
    if (status != 0)
        TAVFUZZ_CHECK(!text || !*text);
    MDXPrmFree(reply.prm);

    if (req.kind == TavRequest::Put)
        f.checkAndRestore();
    return 0;
}
