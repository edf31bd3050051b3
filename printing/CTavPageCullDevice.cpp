#include "CTavPageCullDevice.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

class CTavPageCullDevice::Engine : public QPaintEngine {
public:
    Engine(QPainter* target, const QRectF& page)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_target(target)
        , m_page(page)
    {
    }

    int passed = 0;
    int dropped = 0;

    void setTarget(QPainter* target) { m_target = target; }

    void resync()
    {
        m_dirty = QPaintEngine::AllDirty;
        m_boundsKnown = false;
    }

    bool begin(QPaintDevice*) override
    {
        m_base = m_target ? m_target->worldTransform() : QTransform();
        resync();
        return true;
    }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        m_dirty |= state.state();
        if (state.state() & (DirtyTransform | DirtyPen))
            m_boundsKnown = false;
    }

    void drawRects(const QRect* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (pass(QRectF(rects[i]), true))
                m_target->drawRects(&rects[i], 1);
        }
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (pass(rects[i], true))
                m_target->drawRects(&rects[i], 1);
        }
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (pass(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true))
                m_target->drawLines(&lines[i], 1);
        }
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (pass(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true))
                m_target->drawLines(&lines[i], 1);
        }
    }
    void drawEllipse(const QRectF& rect) override
    {
        if (pass(rect, true))
            m_target->drawEllipse(rect);
    }
    void drawEllipse(const QRect& rect) override
    {
        if (pass(QRectF(rect), true))
            m_target->drawEllipse(rect);
    }
    void drawPath(const QPainterPath& path) override
    {
        if (pass(path.controlPointRect(), true))
            m_target->drawPath(path);
    }
    void drawPoints(const QPointF* points, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (pass(QRectF(points[i], QSizeF(0, 0)), true))
                m_target->drawPoints(&points[i], 1);
        }
    }
    void drawPoints(const QPoint* points, int count) override
    {
        for (int i = 0; i < count; ++i) {
            if (pass(QRectF(points[i], QSizeF(0, 0)), true))
                m_target->drawPoints(&points[i], 1);
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        if (count <= 0)
            return;
        qreal left = points[0].x(), right = left, top = points[0].y(), bottom = top;
        for (int i = 1; i < count; ++i) {
            left = std::min(left, points[i].x());
            right = std::max(right, points[i].x());
            top = std::min(top, points[i].y());
            bottom = std::max(bottom, points[i].y());
        }
        if (!pass(QRectF(QPointF(left, top), QPointF(right, bottom)), true))
            return;
        switch (mode) {
        case PolylineMode:
            m_target->drawPolyline(points, count);
            break;
        case ConvexMode:
            m_target->drawConvexPolygon(points, count);
            break;
        case WindingMode:
            m_target->drawPolygon(points, count, Qt::WindingFill);
            break;
        default:
            m_target->drawPolygon(points, count, Qt::OddEvenFill);
            break;
        }
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        QVector<QPointF> floats(count);
        std::copy(points, points + count, floats.begin());
        drawPolygon(floats.constData(), count, mode);
    }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override
    {
        if (pass(rect, false))
            m_target->drawPixmap(rect, pixmap, source);
    }
    void drawTiledPixmap(const QRectF& rect, const QPixmap& pixmap, const QPointF& offset) override
    {
        if (pass(rect, false))
            m_target->drawTiledPixmap(rect, pixmap, offset);
    }
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override
    {
        if (pass(rect, false))
            m_target->drawImage(rect, image, source, flags);
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // Glyphs reach above the ascent and beyond the advance (accents,
        // italics): a margin of the line's height on every side.
        const qreal height = item.ascent() + item.descent();
        const QRectF box(p.x() - height, p.y() - item.ascent() - height, item.width() + 2 * height, 3 * height);
        if (!pass(box, false))
            return;
        // The item straight to the target's engine: the target painter
        // would add the background and the decorations a second time (this
        // device's painter passes those on as drawings of their own).
        QPaintEngine* engine = m_target->paintEngine();
        if (!engine->isExtended())
            engine->syncState();
        engine->drawTextItem(p, item);
    }

private:
    // Whether a drawing of bounds (logical coordinates) can show on the
    // page; if so, the target gets this painter's state first.
    bool pass(const QRectF& bounds, bool stroked)
    {
        // Most drawings are dropped (a table frame's border of every other
        // page): what they are measured with is kept until it changes.
        QPainter* source = painter();
        if (!m_target) {
            ++dropped;
            return false;
        }
        if (!m_boundsKnown) {
            m_transform = source->combinedTransform();
            m_penGrow = 0;
            const QPen pen = source->pen();
            if (pen.style() != Qt::NoPen) {
                const qreal scale = std::max({std::abs(m_transform.m11()) + std::abs(m_transform.m21()),
                                              std::abs(m_transform.m12()) + std::abs(m_transform.m22()), qreal(1)});
                const qreal width = pen.isCosmetic() ? std::max(pen.widthF(), qreal(1)) : pen.widthF() * scale;
                m_penGrow = width * std::max(pen.miterLimit(), qreal(1));
            }
            m_boundsKnown = true;
        }
        const qreal grow = 2 + (stroked ? m_penGrow : 0);
        const QRectF device = m_transform.mapRect(bounds).adjusted(-grow, -grow, grow, grow);
        if (!device.intersects(m_page)) {
            ++dropped;
            return false;
        }
        ++passed;
        sync(source);
        return true;
    }

    void sync(QPainter* source)
    {
        if (!m_dirty)
            return;
        const QPaintEngine::DirtyFlags dirty = m_dirty;
        m_dirty = {};
        if (dirty & DirtyPen)
            m_target->setPen(source->pen());
        if (dirty & DirtyBrush)
            m_target->setBrush(source->brush());
        if (dirty & DirtyBrushOrigin)
            m_target->setBrushOrigin(source->brushOrigin());
        if (dirty & DirtyBackground)
            m_target->setBackground(source->background());
        if (dirty & DirtyBackgroundMode)
            m_target->setBackgroundMode(source->backgroundMode());
        if (dirty & DirtyFont)
            m_target->setFont(source->font());
        if (dirty & DirtyHints) {
            m_target->setRenderHints(~source->renderHints(), false);
            m_target->setRenderHints(source->renderHints(), true);
        }
        if (dirty & DirtyCompositionMode)
            m_target->setCompositionMode(source->compositionMode());
        if (dirty & DirtyOpacity)
            m_target->setOpacity(source->opacity());
        const QPaintEngine::DirtyFlags clip = DirtyClipPath | DirtyClipRegion | DirtyClipEnabled;
        if (dirty & (DirtyTransform | clip))
            m_target->setTransform(source->worldTransform() * m_base);
        if (dirty & clip) {
            if (!source->hasClipping()) {
                m_target->setClipping(false);
            } else {
                const QRegion region = source->clipRegion();
                QPainterPath rect;
                if (region.rectCount() == 1)
                    rect.addRect(QRectF(region.boundingRect()));
                const QPainterPath path = source->clipPath();
                // A rectangle stays one (the toolkit's own road sets the
                // page's clip as one).
                if (region.rectCount() == 1 && path == rect)
                    m_target->setClipRect(region.boundingRect(), Qt::ReplaceClip);
                else
                    m_target->setClipPath(path, Qt::ReplaceClip);
            }
        }
    }

    QPainter* m_target = nullptr;
    QRectF m_page;
    QTransform m_base;
    QTransform m_transform;
    qreal m_penGrow = 0;
    bool m_boundsKnown = false;
    QPaintEngine::DirtyFlags m_dirty = QPaintEngine::AllDirty;
};

CTavPageCullDevice::CTavPageCullDevice(QPainter* target, const QRectF& page)
    : m_target(target)
    , m_engine(new Engine(target, page))
{
}

CTavPageCullDevice::CTavPageCullDevice(QPainter* target, const QRectF& page, const Metrics& metrics)
    : m_target(target)
    , m_metrics(metrics)
    , m_ownMetrics(true)
    , m_engine(new Engine(target, page))
{
}

CTavPageCullDevice::~CTavPageCullDevice() = default;

CTavPageCullDevice::Metrics CTavPageCullDevice::metricsOf(const QPaintDevice* device)
{
    Metrics metrics{};
    metrics[PdmWidth] = device->width();
    metrics[PdmHeight] = device->height();
    metrics[PdmWidthMM] = device->widthMM();
    metrics[PdmHeightMM] = device->heightMM();
    metrics[PdmNumColors] = device->colorCount();
    metrics[PdmDepth] = device->depth();
    metrics[PdmDpiX] = device->logicalDpiX();
    metrics[PdmDpiY] = device->logicalDpiY();
    metrics[PdmPhysicalDpiX] = device->physicalDpiX();
    metrics[PdmPhysicalDpiY] = device->physicalDpiY();
    metrics[PdmDevicePixelRatio] = device->devicePixelRatio();
    metrics[PdmDevicePixelRatioScaled] = int(device->devicePixelRatioF() * devicePixelRatioFScale());
    return metrics;
}

void CTavPageCullDevice::setTarget(QPainter* target)
{
    m_target = target;
    m_engine->setTarget(target);
}

QPaintEngine* CTavPageCullDevice::paintEngine() const
{
    return m_engine.get();
}

int CTavPageCullDevice::passed() const
{
    return m_engine->passed;
}

int CTavPageCullDevice::dropped() const
{
    return m_engine->dropped;
}

void CTavPageCullDevice::resync()
{
    m_engine->resync();
}

int CTavPageCullDevice::metric(PaintDeviceMetric metric) const
{
    if (m_ownMetrics && metric >= PdmWidth && metric <= PdmDevicePixelRatioScaled)
        return m_metrics[metric];
    const QPaintDevice* device = m_target->device();
    switch (metric) {
    case PdmWidth:
        return device->width();
    case PdmHeight:
        return device->height();
    case PdmWidthMM:
        return device->widthMM();
    case PdmHeightMM:
        return device->heightMM();
    case PdmNumColors:
        return device->colorCount();
    case PdmDepth:
        return device->depth();
    case PdmDpiX:
        return device->logicalDpiX();
    case PdmDpiY:
        return device->logicalDpiY();
    case PdmPhysicalDpiX:
        return device->physicalDpiX();
    case PdmPhysicalDpiY:
        return device->physicalDpiY();
    case PdmDevicePixelRatio:
        return device->devicePixelRatio();
    case PdmDevicePixelRatioScaled:
        return int(device->devicePixelRatioF() * devicePixelRatioFScale());
    }
    return QPaintDevice::metric(metric);
}
