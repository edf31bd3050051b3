// Draws the module's toolbar icons from their SVG sources: name.png at the
// SVG's own size and name@2x.png at twice that, which the toolkit takes on
// a screen at scale 2. The same renderer gives the same pixels, so the
// scale 1 icons come out as they are.
//
//   tav_render_icons <svg directory> <output directory>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: tav_render_icons <svg directory> <output directory>\n", stderr);
        return 2;
    }
    const QDir sources(QString::fromLocal8Bit(argv[1]));
    const QDir out(QString::fromLocal8Bit(argv[2]));
    const QFileInfoList svgs = sources.entryInfoList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name);
    if (svgs.isEmpty()) {
        std::fprintf(stderr, "tav_render_icons: no SVG in %s\n", argv[1]);
        return 1;
    }
    for (const QFileInfo& svg : svgs) {
        QSvgRenderer renderer(svg.filePath());
        if (!renderer.isValid()) {
            std::fprintf(stderr, "tav_render_icons: cannot read %s\n", qPrintable(svg.filePath()));
            return 1;
        }
        for (int scale : {1, 2}) {
            QImage image(renderer.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.render(&painter);
            painter.end();
            const QString name = svg.completeBaseName() + (scale == 1 ? QString() : QStringLiteral("@%1x").arg(scale));
            const QString path = out.filePath(name + QStringLiteral(".png"));
            if (!image.convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
                std::fprintf(stderr, "tav_render_icons: cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
        }
    }
    return 0;
}
