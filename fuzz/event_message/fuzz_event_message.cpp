// Fuzz target: a whole event message into CTavViewHtml::MessageData.
//
// Input: a flags byte, the record layout (int32, little endian; used when
// flag 0x10 is set, else 10), the event number (int32; used when flag 0x80
// is set, else its low bit picks 621 or 622), then the text of field 5.
//   0x01 auto-update on        0x02 reload requested
//   0x0c which file is shown   0x10 layout from the input
//   0x20 a block whose field count and types the rest chooses
//   0x40 the rest is a file path below the server's root: the server's own
//        event text for it goes in, and that file is the one shown
//   0x80 event number from the input
//
// Checked: the answer is 1; no reply block is kept; an event fetches at
// most one file, always the shown one, and none while neither auto-update
// nor a reload request lets events through; an event the server raises
// for the shown file reloads it, and the reloaded document is shown once
// prepared (each input waits for that); nothing throws.

#include "TavFuzzSupport.h"

#include "CTavDocumentPreparer.h"
#include "TavSettle.h"
#include "CTavEmbeddedServer.h"
#include "CTavUpdateGate.h"
#include "CTavViewHtml.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTextCodec>
#include <QTextEdit>

namespace {

struct Shown {
    const char* dir;
    const char* name;
};
const Shown kShown[] = {
    {"reports", "day.html"},
    {"", "report.html"},
    {"a/b", "Отчёт.html"},
    {"(x)", "n,ame.html"},
};

struct Fixture {
    tavfuzz::Backend backend;
    CTavCliSes session{&backend};
    CTavCliApp app{&session};
    CTavViewHtml* view = nullptr;

    Fixture()
    {
        backend.setAnswer([](const TavRequest& req) {
            TavReply r;
            r.prm = req.kind == TavRequest::File
                        ? TavMakeReply(0, tavfuzz::fileArray(req.dir, req.name, "<p>обновлено</p>"))
                        : TavMakeReply(1);
            return r;
        });
        view = new CTavViewHtml(&app);   // lives as long as the process
    }
};

Fixture& fixture()
{
    tavfuzz::ensureApplication();
    static Fixture* f = new Fixture;
    return *f;
}

QByteArray enc(const QString& s)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(s);
}

// A path as the server's watcher reports it: relative, clean, and not in a
// directory called "null" (which the event text cannot tell from the root).
bool cleanRelative(const QString& rel)
{
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.endsWith(QLatin1Char('/')))
        return false;
    const QStringList parts = rel.split(QLatin1Char('/'));
    for (const QString& p : parts) {
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            return false;
    }
    return !(parts.size() == 2 && parts.first().compare(QLatin1String("null"), Qt::CaseInsensitive) == 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // What is checked is how each input's events collapse within a turn;
    // the gate's pacing (a wall-clock interval) would only slow it down.
    CTavUpdateGate::setMinIntervalMs(0);
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fixture& f = fixture();
    CTavViewHtml* view = f.view;
    tavfuzz::Reader in(data, size);
    const uint8_t flags = in.byte();
    const int32_t rawLayout = in.int32();
    const int32_t rawEvent = in.int32();
    const bool roundTrip = flags & 0x40;

    QString shownDir = QString::fromUtf8(kShown[(flags >> 2) & 3].dir);
    QString shownName = QString::fromUtf8(kShown[(flags >> 2) & 3].name);
    MDXCliParam* msg = nullptr;
    if (roundTrip) {
        const QString rel = QString::fromUtf8(in.rest());
        QByteArray text;
        if (!cleanRelative(rel) || !CTavEmbeddedServer::eventText(rel, f.session.codec(), &text))
            return 0;
        const int slash = rel.lastIndexOf(QLatin1Char('/'));
        shownDir = slash < 0 ? QString("") : rel.left(slash);
        shownName = rel.mid(slash + 1);
        msg = TavMakeEvent(621, text);
    } else {
        const int32_t layout = (flags & 0x10) ? rawLayout : 10;
        const int32_t event = (flags & 0x80) ? rawEvent : ((rawEvent & 1) ? 622 : 621);
        if (flags & 0x20) {
            msg = tavfuzz::oddBlock(layout, in);
        } else {
            msg = TavMakeEvent(event, in.rest());
            if (msg)
                msg->layout = layout;
        }
    }
    if (!msg)
        return 0;

    if (!f.session.isLinked())
        f.session.reconnect();
    const bool autoUpdate = roundTrip || (flags & 0x01);
    view->SetSubscriptionButton(autoUpdate);
    view->m_reloadRequested = !roundTrip && (flags & 0x02);
    view->m_serverDir = shownDir;
    view->m_serverFileName = shownName;
    // The host delivers each event from its event loop: what the last
    // input left for the loop (the update gate's turn) runs first.
    QCoreApplication::sendPostedEvents();
    f.app.clearLog();
    f.backend.takeRequests();

    const int answer = view->MessageData(msg);
    MDXPrmFree(msg);

    TAVFUZZ_CHECK(answer == 1);
    TAVFUZZ_CHECK(f.session.heldReplies() == 0);
    const QList<TavRequest> requests = f.backend.takeRequests();
    TAVFUZZ_CHECK(requests.size() <= 1);
    if (!autoUpdate && !view->m_reloadRequested)
        TAVFUZZ_CHECK(requests.isEmpty());
    for (const TavRequest& r : requests) {
        TAVFUZZ_CHECK(r.kind == TavRequest::File);
        TAVFUZZ_CHECK(r.name == enc(shownName));
        TAVFUZZ_CHECK(r.dir == enc(shownDir.isEmpty() ? QStringLiteral("/") : shownDir));
    }
    if (roundTrip)
        TAVFUZZ_CHECK(requests.size() == 1);
    CTavDocumentPreparer* preparer = view->m_preparer;
    TAVFUZZ_CHECK(tavWaitSettled(preparer));
    if (!requests.isEmpty()) {
        const QTextEdit* edit = view->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        TAVFUZZ_CHECK(edit && edit->document() == view->m_document);
        TAVFUZZ_CHECK(edit->toPlainText() == QStringLiteral("обновлено"));
    }
    for (const TavLogLine& line : f.app.logLines())
        TAVFUZZ_CHECK(!line.text.startsWith(QStringLiteral("Исключение")));
    return 0;
}
