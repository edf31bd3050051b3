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
// text has passed checkSvg: nothing in it may name anything outside it,
// and it is small. What the renderer costs grows with drawn area times
// path segments, and dashes multiply it (measured: one dashed circle on
// 4096 x 4096 pixels, 26 s; a 200 KB path on 1024 x 1024, 2.6 s; 300 dashed
// circles on 256 x 256, over 20 s): so SVG is drawn only icon-sized, without
// dashes, and with few elements (the worst found then is about 0.1 s).
class CTavImageDecoder {
public:
    enum class Format { Unknown, Png, Jpeg, Gif, Bmp, Svg };

    // One image at most, whatever is left of a document's allowance
    // (4096 x 4096: 64 MB as a screen copy; a full-screen chart is 2 Mpx).
    static constexpr qint64 kMaxImagePixels = 4096 * 4096;
    // The SVG text: an icon is a few kilobytes.
    static constexpr int kMaxSvgBytes = 32 * 1024;
    // The picture drawn: 256 x 256 pixels.
    static constexpr qint64 kMaxSvgPixels = 256 * 256;
    // Elements as drawn, every <use> counted with all it repeats.
    static constexpr int kMaxSvgElements = 2000;
    static constexpr int kMaxSvgDepth = 32;
    // Characters of text (outside <style>) laid out by the renderer.
    static constexpr int kMaxSvgTextChars = 2048;

    // What the bytes are, by their first bytes alone.
    static Format sniff(const QByteArray& bytes);

    // Empty when the SVG text may be rendered; otherwise why not.
    static QString checkSvg(const QByteArray& bytes);

    // The decoded image, or a null image with *why set. pixelAllowance caps
    // the declared size (further capped by kMaxImagePixels).
    static QImage decode(const QByteArray& bytes, qint64 pixelAllowance, QString* why);
};
