// Fuzz target: the passport's hint handling. The scripted server answers
// "ObjectHint" with the input's XML; CPopKeyLinkPassport::LoadData parses
// it, collects the keys into the model request, and hands hint and model
// to the passport component.
//
// Input: a flags byte, then the hint bytes.
//   0x01 the object is a measurement (the passport receives the raw hint)
//   0x02 "LiteModel" fails (status 3)
//   0x04 "ObjectHint" answers status 2
//
// Checked: no reply block is kept; the hint request carries the key; the
// model is taken over exactly when both requests succeeded, and it holds
// every key that was asked for; a hint beyond the reading bounds leads to
// no model request, and a reader never sees more elements, attributes per
// element or nesting in a hint within them than the bounds allow; nothing
// throws.

#include "TavFuzzSupport.h"

#include "CPopKeyLinkPassport.h"
#include "CTavHintBounds.h"

#include <CLiteModel.h>
#include <CTavCliApp.h>
#include <CTavCliMod.h>
#include <CTavCliSes.h>

#include <QMutex>
#include <QMutexLocker>
#include <QXmlStreamReader>

#include <string>

namespace {

// The "LiteModel" answer for a request body: one table holding a record
// for every key asked for.
QByteArray modelAnswer(const QByteArray& body, QList<QByteArray>* keys)
{
    CMDArray req;
    if (MDXArrayUnPackN(req.m_h, body.constData(), size_t(body.size()), 1) != MDX_OK)
        return QByteArray();
    const MDXFld* kind = MDRFldByNum(req.m_h, 0);
    const MDXFld* name = MDRFldByNum(req.m_h, 1);
    CMDArray table;
    MDAFldAdd(table.m_h, "KeyLink", MDX_T_TEXT);
    MDAFldAdd(table.m_h, "name", MDX_T_TEXT);
    const int n = MDARecCount(req.m_h, 0);
    for (int i = 0; i < n; ++i) {
        const MDXRec* rec = MDARec(req.m_h, 0, i);
        const char* k = nullptr;
        const char* v = nullptr;
        MDRGetTextPtr(kind, rec, &k);
        MDRGetTextPtr(name, rec, &v);
        if (!k || std::string(k) != "key" || !v)
            continue;
        keys->append(QByteArray(v));
        MDXRec* out = MDARecAdd(table.m_h);
        MDRSetText(MDRFldByNum(table.m_h, 0), out, v, -1);
        MDRSetText(MDRFldByNum(table.m_h, 1), out, "объект", -1);
    }
    std::string packedTable;
    MDXArrayPack(table.m_h, packedTable);

    CMDArray answer;
    MDAFldAdd(answer.m_h, "table", MDX_T_TEXT);
    MDAFldAdd(answer.m_h, "data", MDX_T_TEXT);
    MDXRec* rec = MDARecAdd(answer.m_h);
    MDRSetText(MDRFldByNum(answer.m_h, 0), rec, "Tbl_Meas", -1);
    MDRSetText(MDRFldByNum(answer.m_h, 1), rec, packedTable.data(), int(packedTable.size()));
    std::string packed;
    MDXArrayPack(answer.m_h, packed);
    return QByteArray(packed.data(), int(packed.size()));
}

// What a stream reader sees of a hint, up to its first error, against the
// bounds.
bool readerWithinBounds(const QByteArray& hint)
{
    QXmlStreamReader reader(hint);
    reader.setNamespaceProcessing(false);
    int elements = 0;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++elements > CTavHintBounds::kMaxElements || ++depth > CTavHintBounds::kMaxDepth
                || reader.attributes().size() > CTavHintBounds::kMaxAttributes)
                return false;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::DTD:
            return false;
        default:
            break;
        }
    }
    return true;
}

struct Fixture {
    tavfuzz::Backend backend;
    CTavCliSes session{&backend};
    CTavCliApp app{&session};
    CTavCliMod* module = nullptr;
    CPopKeyLinkPassport* popup = nullptr;

    QMutex lock;            // what the server thread saw
    QByteArray hintBody;
    QList<QByteArray> modelKeys;
    bool modelAsked = false;

    Fixture()
    {
        module = new CTavCliMod(&app);   // both live as long as the process
        popup = new CPopKeyLinkPassport(module);
    }
};

Fixture& fixture()
{
    tavfuzz::ensureApplication();
    static Fixture* f = new Fixture;
    return *f;
}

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
    const uint8_t flags = in.byte();
    const QByteArray hint = in.rest();
    {
        QMutexLocker g(&f.lock);
        f.hintBody.clear();
        f.modelKeys.clear();
        f.modelAsked = false;
    }
    Fixture* fp = &f;
    f.backend.setAnswer([fp, flags, hint](const TavRequest& req) {
        TavReply r;
        if (req.name == "ObjectHint") {
            QMutexLocker g(&fp->lock);
            fp->hintBody = req.body;
            r.prm = (flags & 0x04) ? TavMakeReply(2) : TavMakeReply(0, hint);
        } else if (req.name == "LiteModel") {
            QMutexLocker g(&fp->lock);
            fp->modelAsked = true;
            r.prm = (flags & 0x02) ? TavMakeReply(3) : TavMakeReply(0, modelAnswer(req.body, &fp->modelKeys));
        } else {
            r.prm = TavMakeReply(1);
        }
        return r;
    });

    const QString key = QStringLiteral("M-1");
    f.popup->LoadData(key, flags & 0x01);

    TAVFUZZ_CHECK(f.session.heldReplies() == 0);
    QMutexLocker g(&f.lock);
    TAVFUZZ_CHECK(f.hintBody == key.toUtf8());
    // The popup gets the reply text up to its first NUL.
    const QByteArray received = hint.left(int(qstrnlen(hint.constData(), size_t(hint.size()))));
    if (CTavHintBounds::check(received) == CTavHintBounds::Within)
        TAVFUZZ_CHECK(readerWithinBounds(received));
    else
        TAVFUZZ_CHECK(!f.modelAsked);
    const bool modelOk = f.modelAsked && !(flags & 0x02);
    TAVFUZZ_CHECK((f.popup->m_model != nullptr) == modelOk);
    if (modelOk) {
        for (const QByteArray& k : qAsConst(f.modelKeys))
            TAVFUZZ_CHECK(f.popup->HasKey(k.constData()));
    }
    // As the next showing would: the model goes when the popup hides.
    f.popup->Clear();
    TAVFUZZ_CHECK(!f.popup->HasKey("M-1"));
    g.unlock();
    f.backend.setAnswer(nullptr);
    return 0;
}
