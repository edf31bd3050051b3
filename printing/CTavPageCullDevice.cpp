/*
 * Sits between a painter and one or more target painters and forwards a drawing to those whose
 * view its bounds touch. The device hands out one engine, which receives the painter's calls,
 * measures each drawing in device coordinates and either repeats it on the matching targets or
 * counts it as dropped. State changes are not forwarded as they happen: they gather as dirty flags
 * for each target and are paid off just before the next drawing that target receives. Targets must
 * be set before a painter begins on the device, because beginning reads each target's own
 * transform as the base for what is carried over.
 */
#include "CTavPageCullDevice.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

// The draw overrides share one pattern: they work out logical bounds and give route() a callable
// that repeats the drawing on a given painter. That callable may run several times, once for each
// page the drawing touches, so it must not use up or change its arguments.
class CTavPageCullDevice::Engine : public QPaintEngine {
public:
    // Claiming all features keeps the painter from emulating what an engine lacks, so drawings
    // arrive in logical coordinates and route() maps them itself.
    Engine(QPainter* target, const QRectF& page)
        : QPaintEngine(QPaintEngine::AllFeatures)
        , m_page(page)
    {
        setTarget(target);
    }

    int passed = 0;
    int dropped = 0;

    // Leaves a single route with an identity shift and no clip of its own, replacing pages set
    // earlier. Its base stays the identity until begin() reads the target's transform.
    void setTarget(QPainter* target)
    {
        Route route;
        route.target = target;
        route.view = m_page;
        m_routes = {route};
    }

    // An empty list leaves no routes, so each drawing is then counted as dropped.
    void setPages(const QVector<CTavPageCullDevice::Page>& pages)
    {
        m_routes.clear();
        for (const CTavPageCullDevice::Page& page : pages) {
            Route route;
            route.target = page.target;
            route.view = page.view;
            route.shift = page.shift;
            // One drawing can touch two neighbouring pages and is sent whole to both; this clip
            // cuts off the part that belongs to the other.
            route.clipToView = true;
            m_routes.append(route);
        }
    }

    // Leaves the bases alone: a transform put on a target after begin() is replaced by the carried
    // one at the next sync.
    void resync()
    {
        for (Route& route : m_routes)
            route.dirty = QPaintEngine::AllDirty;
        m_boundsKnown = false;
    }

    bool begin(QPaintDevice*) override
    {
        // Read before any sync, since the first one overwrites the target's transform with the
        // combined one. A null target gets the identity.
        for (Route& route : m_routes)
            route.base = route.target ? route.target->worldTransform() : QTransform();
        resync();
        return true;
    }
    // Targets are not ended here; whoever began those painters ends them.
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& state) override
    {
        // Flags are added, not assigned: a target may miss many drawings in a row, and what
        // changed in between is still owed to it.
        for (Route& route : m_routes)
            route.dirty |= state.state();
        // Bounds depend on the transform and the pen alone, so a new brush or font keeps the
        // cached values.
        if (state.state() & (DirtyTransform | DirtyPen))
            m_boundsKnown = false;
    }

    void drawRects(const QRect* rects, int count) override
    {
        // One at a time, so that each rectangle is tested and counted by itself; a batch would be
        // kept whole for one visible member.
        for (int i = 0; i < count; ++i) {
            route(QRectF(rects[i]), true, [&](QPainter* target) { target->drawRects(&rects[i], 1); });
        }
    }
    void drawRects(const QRectF* rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            route(rects[i], true, [&](QPainter* target) { target->drawRects(&rects[i], 1); });
        }
    }
    void drawLines(const QLine* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // A line drawn from right to left or upwards gives a rectangle of negative size, which
            // normalized() turns round.
            route(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true, [&](QPainter* target) { target->drawLines(&lines[i], 1); });
        }
    }
    void drawLines(const QLineF* lines, int count) override
    {
        for (int i = 0; i < count; ++i) {
            route(QRectF(lines[i].p1(), lines[i].p2()).normalized(), true, [&](QPainter* target) { target->drawLines(&lines[i], 1); });
        }
    }
    void drawEllipse(const QRectF& rect) override
    {
        route(rect, true, [&](QPainter* target) { target->drawEllipse(rect); });
    }
    void drawEllipse(const QRect& rect) override
    {
        route(QRectF(rect), true, [&](QPainter* target) { target->drawEllipse(rect); });
    }
    void drawPath(const QPainterPath& path) override
    {
        // The control points' rectangle encloses the curves and is cheaper than their exact
        // bounds; it may be too large, which at worst passes on a path that does not show.
        route(path.controlPointRect(), true, [&](QPainter* target) { target->drawPath(path); });
    }
    void drawPoints(const QPointF* points, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // A point has an empty rectangle, which intersects nothing; the margin added in
            // route() gives it an area to test.
            route(QRectF(points[i], QSizeF(0, 0)), true, [&](QPainter* target) { target->drawPoints(&points[i], 1); });
        }
    }
    void drawPoints(const QPoint* points, int count) override
    {
        for (int i = 0; i < count; ++i) {
            route(QRectF(points[i], QSizeF(0, 0)), true, [&](QPainter* target) { target->drawPoints(&points[i], 1); });
        }
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override
    {
        // The bounds start from points[0], so an empty polygon must leave first. It is counted
        // neither as passed nor as dropped.
        if (count <= 0)
            return;
        qreal left = points[0].x(), right = left, top = points[0].y(), bottom = top;
        for (int i = 1; i < count; ++i) {
            left = std::min(left, points[i].x());
            right = std::max(right, points[i].x());
            top = std::min(top, points[i].y());
            bottom = std::max(bottom, points[i].y());
        }
        route(QRectF(QPointF(left, top), QPointF(right, bottom)), true, [&](QPainter* target) {
            switch (mode) {
            case PolylineMode:
                target->drawPolyline(points, count);
                break;
            case ConvexMode:
                target->drawConvexPolygon(points, count);
                break;
            case WindingMode:
                target->drawPolygon(points, count, Qt::WindingFill);
                break;
            default:
                target->drawPolygon(points, count, Qt::OddEvenFill);
                break;
            }
        });
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override
    {
        // The converted points live until the nested call returns, which is long enough, since
        // route() draws at once and keeps no callable.
        QVector<QPointF> floats(count);
        std::copy(points, points + count, floats.begin());
        drawPolygon(floats.constData(), count, mode);
    }
    void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override
    {
        // Pictures are not outlined with the pen, so the pen's width does not widen their bounds.
        route(rect, false, [&](QPainter* target) { target->drawPixmap(rect, pixmap, source); });
    }
    void drawTiledPixmap(const QRectF& rect, const QPixmap& pixmap, const QPointF& offset) override
    {
        route(rect, false, [&](QPainter* target) { target->drawTiledPixmap(rect, pixmap, offset); });
    }
    void drawImage(const QRectF& rect, const QImage& image, const QRectF& source, Qt::ImageConversionFlags flags) override
    {
        route(rect, false, [&](QPainter* target) { target->drawImage(rect, image, source, flags); });
    }
    void drawTextItem(const QPointF& p, const QTextItem& item) override
    {
        // Glyphs reach above the ascent and beyond the advance (accents,
        // italics): a margin of the line's height on every side.
        const qreal height = item.ascent() + item.descent();
        // With ascent 12, descent 4 and width 80 at (100, 50), height is 16 and the box runs from
        // (84, 22) to (196, 70): 16 units beyond the line's box on each side.
        const QRectF box(p.x() - height, p.y() - item.ascent() - height, item.width() + 2 * height, 3 * height);
        // The item straight to the target's engine: the target painter
        // would add the background and the decorations a second time (this
        // device's painter passes those on as drawings of their own).
        route(box, false, [&](QPainter* target) {
            QPaintEngine* engine = target->paintEngine();
            // The engine is called past its painter, which would otherwise hand over pending state
            // before drawing. Without this an engine that is not extended could draw the text with
            // an older font, pen or transform.
            if (!engine->isExtended())
                engine->syncState();
            engine->drawTextItem(p, item);
        });
    }

private:
    // Where drawings go: a target, what of the device can show on it, and
    // the shift from the device to the target's page.
    struct Route {
        // Not owned. Null means that drawings are measured and not sent.
        QPainter* target = nullptr;
        QRectF view;
        QTransform shift;
        bool clipToView = false;   // several pages: each keeps to its own
        // The target's own transform as begin() found it, applied after shift.
        QTransform base;
        // The parts of the source's state this target has not received yet.
        QPaintEngine::DirtyFlags dirty = QPaintEngine::AllDirty;
    };

    // Passes a drawing of bounds (logical coordinates) on to every target
    // it can show on, each given this painter's state first.
    template <typename Draw>
    void route(const QRectF& bounds, bool stroked, Draw draw)
    {
        // Most drawings are dropped (a table frame's border of every other
        // page): what they are measured with is kept until it changes.
        QPainter* source = painter();
        if (!m_boundsKnown) {
            // Fetched here and not in updateState(), so that a run of state changes with no
            // drawing between them costs nothing.
            m_transform = source->combinedTransform();
            m_penGrow = 0;
            const QPen pen = source->pen();
            if (pen.style() != Qt::NoPen) {
                // Each sum bounds how far a unit square stretches along one device axis, rotation
                // and shear included. Scaling by 2 across and 3 down gives 3; the floor of 1 keeps
                // a shrinking transform from narrowing the margin.
                const qreal scale = std::max({std::abs(m_transform.m11()) + std::abs(m_transform.m21()),
                                              std::abs(m_transform.m12()) + std::abs(m_transform.m22()), qreal(1)});
                // A cosmetic pen keeps its width whatever the transform, so it is not scaled, and
                // a width of 0 still counts as 1.
                const qreal width = pen.isCosmetic() ? std::max(pen.widthF(), qreal(1)) : pen.widthF() * scale;
                // Sharp corners can reach out by the miter limit times the width. A plain pen of
                // width 1 with limit 2 under scale 3 gives 6, so route() grows a stroked drawing
                // by 8. The estimate errs on the large side: too small would lose visible ink.
                m_penGrow = width * std::max(pen.miterLimit(), qreal(1));
            }
            m_boundsKnown = true;
        }
        // The fixed 2 covers rounding and antialiasing at the edges, and gives lines and points an
        // area that can intersect a view.
        const qreal grow = 2 + (stroked ? m_penGrow : 0);
        const QRectF device = m_transform.mapRect(bounds).adjusted(-grow, -grow, grow, grow);
        bool shown = false;
        for (Route& route : m_routes) {
            // Skipped before sync(), so a target out of reach costs no state calls and its dirty
            // flags stay set.
            if (!route.target || !device.intersects(route.view))
                continue;
            shown = true;
            sync(source, route);
            draw(route.target);
        }
        // Counts drawings, not targets: one shown on three pages adds 1.
        if (shown)
            ++passed;
        else
            ++dropped;
    }

    // Brings one target up to date with the source painter. It must run before the drawing, and it
    // reads the source's present values, so several changes of one part collapse into one call.
    void sync(QPainter* source, Route& route)
    {
        if (!route.dirty)
            return;
        QPainter* target = route.target;
        const QPaintEngine::DirtyFlags dirty = route.dirty;
        route.dirty = {};
        if (dirty & DirtyPen)
            target->setPen(source->pen());
        if (dirty & DirtyBrush)
            target->setBrush(source->brush());
        if (dirty & DirtyBrushOrigin)
            target->setBrushOrigin(source->brushOrigin());
        if (dirty & DirtyBackground)
            target->setBackground(source->background());
        if (dirty & DirtyBackgroundMode)
            target->setBackgroundMode(source->backgroundMode());
        if (dirty & DirtyFont)
            target->setFont(source->font());
        if (dirty & DirtyHints) {
            // Switching hints on only adds to those set, so the ones the source lacks are switched
            // off first.
            target->setRenderHints(~source->renderHints(), false);
            target->setRenderHints(source->renderHints(), true);
        }
        if (dirty & DirtyCompositionMode)
            target->setCompositionMode(source->compositionMode());
        if (dirty & DirtyOpacity)
            target->setOpacity(source->opacity());
        const QPaintEngine::DirtyFlags clip = DirtyClipPath | DirtyClipRegion | DirtyClipEnabled;
        // The left factor applies first. With a shift of -1000 down, device y 1100 lands at 100 on
        // the page, and base then places it as the target's owner had it.
        const QTransform toPage = route.shift * route.base;
        if (dirty & clip) {
            Qt::ClipOperation operation = Qt::ReplaceClip;
            if (route.clipToView) {
                // The page's own rectangle first, in device coordinates.
                target->setTransform(toPage);
                // A clip is taken in the transform current when it is set, so the view goes in
                // under toPage and the source's clip under the full transform below. Replacing
                // here also discards the clip of the previous sync, which would otherwise keep
                // narrowing.
                target->setClipRect(route.view, Qt::ReplaceClip);
                operation = Qt::IntersectClip;
            }
            // Needed even when only the clip changed, because setting the page's rectangle has
            // moved the target to toPage.
            target->setTransform(source->worldTransform() * toPage);
            // Without a source clip a single target loses its clipping, while a page keeps the
            // rectangle just set.
            if (!source->hasClipping()) {
                if (!route.clipToView)
                    target->setClipping(false);
            } else {
                const QRegion region = source->clipRegion();
                QPainterPath rect;
                if (region.rectCount() == 1)
                    rect.addRect(QRectF(region.boundingRect()));
                // The region is made of whole-number rectangles, so it can be a single one where
                // the path has fractional edges or another shape. Comparing the two lets the
                // simple form through only when it is exact.
                const QPainterPath path = source->clipPath();
                // A rectangle stays one (the toolkit's own road sets the
                // page's clip as one).
                if (region.rectCount() == 1 && path == rect)
                    target->setClipRect(region.boundingRect(), operation);
                else
                    target->setClipPath(path, operation);
            }
        } else if (dirty & DirtyTransform) {
            // The clip already on the target stays where it was set, so a change of transform
            // alone does not need it again.
            target->setTransform(source->worldTransform() * toPage);
        }
    }

    QVector<Route> m_routes;
    QRectF m_page;
    QTransform m_transform;
    qreal m_penGrow = 0;
    // Cleared by begin(), resync() and changes of transform or pen; while true, m_transform and
    // m_penGrow match the source painter.
    bool m_boundsKnown = false;
};

// Here the target may not be null: metric() asks its device.
CTavPageCullDevice::CTavPageCullDevice(QPainter* target, const QRectF& page)
    : m_target(target)
    , m_engine(new Engine(target, page))
{
}

// The metrics are a copy, so measuring does not touch the target and it may be null.
CTavPageCullDevice::CTavPageCullDevice(QPainter* target, const QRectF& page, const Metrics& metrics)
    : m_target(target)
    , m_metrics(metrics)
    , m_ownMetrics(true)
    , m_engine(new Engine(target, page))
{
}

// Defined here because Engine is complete only in this file, and the unique_ptr needs the complete
// type to delete it.
CTavPageCullDevice::~CTavPageCullDevice() = default;

CTavPageCullDevice::Metrics CTavPageCullDevice::metricsOf(const QPaintDevice* device)
{
    // Indexed by the metric's own enum value, as metric() looks it up; slots not filled below stay
    // 0.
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
    // Stored as a scaled integer so that a ratio such as 1.5 keeps its fraction, which the plain
    // ratio above loses.
    metrics[PdmDevicePixelRatioScaled] = int(device->devicePixelRatioF() * devicePixelRatioFScale());
    return metrics;
}

void CTavPageCullDevice::setTarget(QPainter* target)
{
    // Kept here as well as in the engine, since metric() reads the target's device when the device
    // has no metrics of its own.
    m_target = target;
    m_engine->setTarget(target);
}

void CTavPageCullDevice::setPages(const QVector<Page>& pages)
{
    // m_target is left as it is, so a device without its own metrics goes on measuring as that
    // target does.
    m_engine->setPages(pages);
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
    // Checked first, so that a null target is not reached for the metrics held in the copy.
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
