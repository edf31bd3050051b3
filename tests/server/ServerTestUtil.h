/*
 * Builds requests, sends them straight to an embedded server and turns packed replies and raised
 * events into plain Qt values a test can compare. A request goes through ask, which reduces the
 * answer to a Reply, and its data through unpack, which makes a Table of texts; packRows goes the
 * other way for request bodies. LogSink and EventSink hand out callbacks that hold the sink's
 * address, so a sink must outlive the server that calls it. Both guard their lists with a mutex,
 * since a callback may run on another thread than the test's.
 */
#pragma once

// Small helpers of the embedded server tests: requests, reply reading and
// fixtures.

#include "CTavEmbeddedServer.h"
#include "TavMdx.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace srvtest {

inline TavRequest fileReq(const QByteArray& dir, const QByteArray& name)
{
    TavRequest r;
    r.kind = TavRequest::File;
    r.dir = dir;
    r.name = name;
    return r;
}

// Starts from fileReq, so an upload addresses its target exactly as a read does.
inline TavRequest putReq(const QByteArray& dir, const QByteArray& name, const QByteArray& body)
{
    TavRequest r = fileReq(dir, name);
    r.kind = TavRequest::Put;
    r.body = body;
    return r;
}

inline TavRequest packetReq(const QByteArray& name, const QByteArray& body)
{
    TavRequest r;
    r.kind = TavRequest::Packet;
    r.name = name;
    r.body = body;
    return r;
}

// A missing field, a failed read and a null text all give an empty array. The bytes are copied up
// to the first NUL, so the result outlives the block it came from.
inline QByteArray textField(const MDXCliParam* prm, int num)
{
    const char* p = nullptr;
    const MDXFld* f = MDRFldByNum(prm, num);
    if (!f || MDRGetTextPtr(f, prm, &p) != MDX_OK || !p)
        return QByteArray();
    return QByteArray(p);
}

// A reply reduced to what callers read: status and data.
struct Reply {
    // Stays -1 when ask gets no answer block, so a check for 0 fails.
    int status = -1;
    QByteArray data;
};

inline Reply ask(CTavEmbeddedServer& server, const TavRequest& req)
{
    TavReply r = server.handle(req);
    Reply out;
    if (r.outcome != TavReply::Answer || !r.prm)
        return out;
    int32_t st = -1;
    MDRGetAsInt32(MDRFldByNum(r.prm, 0), r.prm, &st);
    out.status = st;
    out.data = textField(r.prm, 2);
    // Freed only now: textField has copied the text out of the block.
    MDXPrmFree(r.prm);
    return out;
}

// A packed array unpacked: field names and records as texts (null: empty).
struct Table {
    QStringList fields;
    QList<QStringList> rows;
    int column(const QString& name) const { return fields.indexOf(name); }
    QString value(int row, const QString& field) const
    {
        // An unknown field or a row past the end gives a null string; row must not be negative.
        const int c = column(field);
        return c < 0 || row >= rows.size() ? QString() : rows.at(row).at(c);
    }
};

inline QString valueText(const MDXFld* f, const MDXRec* rec)
{
    MDXVal v;
    if (MDRGetVal(f, rec, &v) != MDX_OK || v.isNull)
        return QString();
    if (v.type == MDX_T_INT32)
        return QString::number(v.i);
    // Six significant digits, the default of QString::number: 0.1234567 becomes 0.123457.
    if (v.type == MDX_T_DOUBLE)
        return QString::number(v.d);
    const QByteArray bytes = v.text ? QByteArray(v.text, v.i) : QByteArray();
    return QString::fromUtf8(bytes);
}

// Clears the table first, so a failed unpack leaves it empty. Types are appended, so pass an empty
// list.
inline bool unpack(const QByteArray& packed, Table* out, QList<int>* types = nullptr)
{
    *out = Table();
    CMDArray arr;
    if (!arr.m_h || MDXArrayUnPackN(arr.m_h, packed.constData(), size_t(packed.size()), 1) != MDX_OK)
        return false;
    const int nf = MDAFldCount(arr.m_h);
    for (int i = 0; i < nf; ++i) {
        const MDXFld* f = MDRFldByNum(arr.m_h, i);
        out->fields << QString::fromUtf8(f->name);
        if (types)
            types->append(f->type);
    }
    // Records are counted and read through key 0; an array without keys gives its fields but no
    // rows.
    const int nr = MDAKeyCount(arr.m_h) > 0 ? MDARecCount(arr.m_h, 0) : 0;
    for (int r = 0; r < nr; ++r) {
        const MDXRec* rec = MDARec(arr.m_h, 0, r);
        QStringList row;
        for (int i = 0; i < nf; ++i)
            row << valueText(MDRFldByNum(arr.m_h, i), rec);
        out->rows << row;
    }
    return true;
}

// Packs one- or two-text-field request arrays as the client tools do.
inline QByteArray packRows(const QList<QByteArray>& fieldNames, const QList<QList<QByteArray>>& rows)
{
    CMDArray arr;
    for (const QByteArray& n : fieldNames)
        MDAFldAdd(arr.m_h, n.constData(), MDX_T_TEXT);
    for (const auto& row : rows) {
        MDXRec* rec = MDARecAdd(arr.m_h);
        // A row may have fewer cells than there are fields, but not more.
        for (int i = 0; i < row.size(); ++i)
            MDRSetText(MDRFldByNum(arr.m_h, i), rec, row.at(i).constData(), row.at(i).size());
    }
    std::string packed;
    MDXArrayPack(arr.m_h, packed);
    return QByteArray(packed.data(), int(packed.size()));
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Log lines a server wrote, thread-safe.
struct LogSink {
    QMutex lock;
    QStringList lines;
    TavServerLog fn()
    {
        return [this](int level, const QString& source, const QString& text) {
            QMutexLocker g(&lock);
            lines << QStringLiteral("[%1] %2: %3").arg(level).arg(source, text);
        };
    }
    // Returns a copy and keeps the lines, so a second call returns them again.
    QStringList take()
    {
        QMutexLocker g(&lock);
        return lines;
    }
};

// Events a server raised, thread-safe: (event number, text).
struct EventSink {
    QMutex lock;
    QList<QPair<int, QByteArray>> events;
    CTavServerBackend::EventSink fn()
    {
        return [this](MDXCliParam* msg) {
            int32_t ev = 0;
            MDRGetAsInt32(MDRFldByNum(msg, 1), msg, &ev);
            const QByteArray text = textField(msg, 5);
            // The callback owns the message and frees it once number and text are copied; the lock
            // covers only the append.
            MDXPrmFree(msg);
            QMutexLocker g(&lock);
            events.append(qMakePair(int(ev), text));
        };
    }
    int count()
    {
        QMutexLocker g(&lock);
        return events.size();
    }
    // Counts exact matches, repeats included, so a test can demand exactly one event.
    int count(int event, const QByteArray& text)
    {
        QMutexLocker g(&lock);
        int n = 0;
        for (const auto& e : events)
            n += e.first == event && e.second == text;
        return n;
    }
    QList<QPair<int, QByteArray>> all()
    {
        QMutexLocker g(&lock);
        return events;
    }
};

// The fixture model (fixture-model.json beside this file): a measurement,
// a signal and a piece of equipment.
inline QByteArray fixtureModel(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline CTavEmbeddedServer::Options options(const QString& root, LogSink* log = nullptr, bool watch = false)
{
    CTavEmbeddedServer::Options o;
    o.root = root;
    o.watch = watch;
    o.settleMs = 300;   // generous: a loaded machine may pause a writer between two writes
    if (log)
        o.log = log->fn();
    return o;
}

} // namespace srvtest
