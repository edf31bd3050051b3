#pragma once

#include <QIconEngine>
#include <QPixmap>
#include <QString>

// A toolbar icon from the module's collection: "name" and, for screens at
// scale 2, "name@2x" drawn at twice the pixels. Like the toolkit's own icons
// it is never drawn larger than it is; unlike them it keeps that size on a
// screen at scale 2 when the slot is larger than the icon (the toolkit's
// would be stretched to the slot, a 16 pixel icon drawn at 24), so a screen
// at scale 2 shows the same toolbar as scale 1, with twice the pixels.
class CTavIconEngine : public QIconEngine {
public:
    explicit CTavIconEngine(const QString& path);

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override;
    void virtual_hook(int id, void* data) override;

private:
    CTavIconEngine(const CTavIconEngine& other) = default;
    // The icon at `logical` size for a device of `scale`, in device pixels.
    QPixmap drawn(const QSize& logical, qreal scale, QIcon::Mode mode) const;

    QString m_path;
    QPixmap m_pixmap;
    QPixmap m_pixmap2x;   // null when the collection has no "@2x"
};
