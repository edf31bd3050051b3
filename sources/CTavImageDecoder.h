#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Decodes the images documents name. The toolkit's own loading picks a
// reader by guessing, and its SVG reader opens whatever an <image> names
// (itself too: endless recursion; a pipe: a GUI thread blocked for good).
// Here the format comes from the bytes, only PNG, JPEG, GIF and BMP go to
// the toolkit's raster readers, each after its declared size has been read
// and found within the pixel allowance, and SVG is rendered only when its
// text has passed checkSvg: nothing in it may name anything outside it.
class CTavImageDecoder {
public:
    enum class Format { Unknown, Png, Jpeg, Gif, Bmp, Svg };

    // One image at most, whatever is left of a document's allowance
    // (4096 x 4096: 64 MB as a screen copy; a full-screen chart is 2 Mpx).
    static constexpr qint64 kMaxImagePixels = 4096 * 4096;
    // The SVG text: icons and schemes are tens of kilobytes.
    static constexpr int kMaxSvgBytes = 1024 * 1024;
    // Elements as drawn, every <use> counted with all it repeats.
    static constexpr int kMaxSvgElements = 20000;
    static constexpr int kMaxSvgDepth = 64;
    // Characters of text (outside <style>) laid out by the renderer.
    static constexpr int kMaxSvgTextChars = 64 * 1024;

    // What the bytes are, by their first bytes alone.
    static Format sniff(const QByteArray& bytes);

    // Empty when the SVG text may be rendered; otherwise why not.
    static QString checkSvg(const QByteArray& bytes);

    // The decoded image, or a null image with *why set. pixelAllowance caps
    // the declared size (further capped by kMaxImagePixels).
    static QImage decode(const QByteArray& bytes, qint64 pixelAllowance, QString* why);
};
