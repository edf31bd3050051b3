// Fuzz target: the images documents name, decoded by CTavImageDecoder (the
// SVG check, then the renderer; the raster readers after the size check).
//
// Input: the image bytes.
//
// Checked: an image comes back exactly when no reason does; it is within
// the pixel cap; SVG that the check lets through names nothing outside
// itself (the current directory holds a named pipe that an <image> or a
// <use> of another file could name: opening it would block, and the
// fuzzer report it as a time-out).

#include "TavFuzzSupport.h"

#include "CTavImageDecoder.h"

#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    tavfuzz::ensureApplication();
    static QTemporaryDir dir;
    ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0600);
    ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.svg"))).constData(), 0600);
    QDir::setCurrent(dir.path());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setUp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QString why;
    const QImage image = CTavImageDecoder::decode(bytes, CTavImageDecoder::kMaxImagePixels, &why);
    TAVFUZZ_CHECK(image.isNull() == !why.isEmpty());
    TAVFUZZ_CHECK(qint64(image.width()) * image.height() <= CTavImageDecoder::kMaxImagePixels);
    if (!image.isNull() && CTavImageDecoder::sniff(bytes) == CTavImageDecoder::Format::Svg)
        TAVFUZZ_CHECK(CTavImageDecoder::checkSvg(bytes).isEmpty());
    return 0;
}
