#pragma once

// Shared pieces of the fuzz targets: the application object, a server
// backend that answers what the current input says, small readers of the
// input bytes and builders of reply blocks. The targets also run as plain
// tests over their corpus (tests/reliability), so everything here works
// under an existing QApplication too.

#include <CTavCliApp.h>
#include <CTavCliSes.h>
#include <CTavServerBackend.h>
#include <TavMdx.h>

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

namespace tavfuzz {

// A fault in what the target checks: reported and turned into a crash, so
// that the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "tavfuzz: check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

#define TAVFUZZ_CHECK(cond)                                                                                  \
    do {                                                                                                     \
        if (!(cond))                                                                                         \
            ::tavfuzz::fail(#cond " (" __FILE__ ":" QT_STRINGIFY(__LINE__) ")");                             \
    } while (0)

// The one application object of the process (widgets on the offscreen
// platform); the test runner's own when there is one.
inline void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    static int argc = 1;
    static char name[] = "tavfuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);   // lives as long as the process
}

// Reads the input front to back; past the end everything reads as zero or
// empty.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int32_t int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(byte()) << (8 * i);
        return int32_t(v);
    }
    // A length byte, then that many bytes (fewer at the end).
    QByteArray chunk()
    {
        const size_t want = byte();
        return take(want);
    }
    QByteArray take(size_t want)
    {
        const size_t n = want < m_size - m_pos ? want : m_size - m_pos;
        QByteArray out(reinterpret_cast<const char*>(m_data + m_pos), int(n));
        m_pos += n;
        return out;
    }
    QByteArray rest() { return take(m_size - m_pos); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// A backend whose answers the current input decides. Thread-safe: set on
// the GUI thread, read on the session's server thread.
class Backend : public CTavServerBackend {
public:
    using Answer = std::function<TavReply(const TavRequest&)>;
    using Accept = std::function<bool(const TavRequest&)>;

    void setAnswer(Answer a)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_answer = std::move(a);
    }
    void setAccept(Accept a)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_accept = std::move(a);
    }
    QList<TavRequest> takeRequests()
    {
        std::lock_guard<std::mutex> g(m_lock);
        QList<TavRequest> out;
        out.swap(m_requests);
        return out;
    }

    bool accept(const TavRequest& req) override
    {
        std::lock_guard<std::mutex> g(m_lock);
        if (m_accept && !m_accept(req))
            return false;
        m_requests.append(req);
        return true;
    }
    TavReply handle(const TavRequest& req) override
    {
        Answer a;
        {
            std::lock_guard<std::mutex> g(m_lock);
            a = m_answer;
        }
        return a ? a(req) : TavReply{};
    }

private:
    std::mutex m_lock;
    Answer m_answer;
    Accept m_accept;
    QList<TavRequest> m_requests;
};

// A reply of one record (dir, name, size, data) packed as a file reply's
// data text; content is cut at a NUL like any array text value.
inline QByteArray fileArray(const QByteArray& dir, const QByteArray& name, const QByteArray& content)
{
    CMDArray arr;
    MDAFldAdd(arr.m_h, "dir", MDX_T_TEXT);
    MDAFldAdd(arr.m_h, "name", MDX_T_TEXT);
    MDAFldAdd(arr.m_h, "size", MDX_T_INT32);
    MDAFldAdd(arr.m_h, "data", MDX_T_TEXT);
    MDXRec* rec = MDARecAdd(arr.m_h);
    MDRSetText(MDRFldByNum(arr.m_h, 0), rec, dir.constData(), dir.size());
    MDRSetText(MDRFldByNum(arr.m_h, 1), rec, name.constData(), name.size());
    MDRSetInt32(MDRFldByNum(arr.m_h, 2), rec, content.size());
    MDRSetText(MDRFldByNum(arr.m_h, 3), rec, content.constData(), content.size());
    std::string packed;
    MDXArrayPack(arr.m_h, packed);
    return QByteArray(packed.data(), int(packed.size()));
}

// A block of fields whose count and types the input chooses (what a
// broken peer might send): count byte, one type byte per field, then the
// text every text field gets and the integer every int field gets.
inline MDXCliParam* oddBlock(int32_t layout, Reader& in)
{
    MDXCliParam* prm = MDXPrmCreate(layout);
    if (!prm)
        return nullptr;
    const int count = in.byte() % 8;
    QList<uint8_t> types;
    for (int i = 0; i < count; ++i)
        types.append(uint8_t(in.byte() % 4));
    const int32_t number = in.int32();
    const QByteArray text = in.rest();
    for (int i = 0; i < count; ++i) {
        const QByteArray fname = "f" + QByteArray::number(i);
        const int num = MDXPrmFldAdd(prm, fname.constData(), types.at(i));
        if (num < 0)
            continue;
        const MDXFld* fld = MDRFldByNum(prm, num);
        switch (types.at(i)) {
        case MDX_T_INT32:
            MDRSetInt32(fld, prm, number);
            break;
        case MDX_T_TEXT:
            MDRSetText(fld, prm, text.constData(), text.size());
            break;
        case MDX_T_DOUBLE:
            MDRSetDouble(fld, prm, double(number) / 3.0);
            break;
        default:
            break;   // left null
        }
    }
    return prm;
}

} // namespace tavfuzz
