// Fuzz target: the parameter parser (CStringParams::setParams / getValue)
// that reads launch parameters and the texts of server event messages.
//
// Input: quote byte (0: no quoting), separator byte, then the text (UTF-8).
//
// Checked: every stored key answers its own value, also in upper case; an
// absent key answers the default; parsing replaces what was there; and the
// map written back with every key and value quoted parses to the same map.

#include "TavFuzzSupport.h"

#include <CStringParams.h>

#include <QMap>
#include <QString>
#include <QStringList>

namespace {

QString quoted(const QString& s, QChar quote)
{
    QString q = s;
    q.replace(QString(quote), QString(quote) + quote);
    return quote + q + quote;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tavfuzz::Reader in(data, size);
    const uint8_t quoteByte = in.byte();
    const uint8_t sepByte = in.byte();
    const QChar quote = quoteByte ? QChar(quoteByte) : QChar();
    const QChar sep = QChar(sepByte ? sepByte : ',');
    const QString text = QString::fromUtf8(in.rest());

    CStringParams params(quote);
    params.setParams(QStringLiteral("stale=1,FILE=old.html"), sep);
    params.setParams(text, sep);
    const QMap<QString, QString> map = params.map();

    const QString sentinel = QStringLiteral("\x01sentinel");
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString& key = it.key();
        TAVFUZZ_CHECK(!key.isEmpty());
        TAVFUZZ_CHECK(key == key.toLower());
        TAVFUZZ_CHECK(params.contains(key));
        TAVFUZZ_CHECK(params.getValue(key, sentinel) == it.value());
        const QString upper = key.toUpper();
        if (upper.toLower() == key)
            TAVFUZZ_CHECK(params.getValue(upper, sentinel) == it.value());
    }
    // The keys the module reads answer the default when absent.
    for (const char* k : {"FILE", "file_local", "file_server", "DIR", "FNAME"}) {
        const QString key = QString::fromLatin1(k);
        if (!map.contains(key.toLower()))
            TAVFUZZ_CHECK(params.getValue(key, sentinel) == sentinel);
    }

    // Same text, fresh parser: same map (nothing of the earlier parse stays).
    CStringParams fresh(quote);
    fresh.setParams(text, sep);
    TAVFUZZ_CHECK(fresh.map() == map);

    // Written back fully quoted, the map reads back unchanged (when quoting
    // is on and neither character is the equals sign).
    const QChar eq = QLatin1Char('=');
    if (!quote.isNull() && quote != sep && quote != eq && sep != eq) {
        QStringList items;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items << quoted(it.key(), quote) + QLatin1Char('=') + quoted(it.value(), quote);
        CStringParams again(quote);
        again.setParams(items.join(sep), sep);
        TAVFUZZ_CHECK(again.map() == map);
    }
    return 0;
}
