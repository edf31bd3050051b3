#pragma once

#include <QPaintDevice>
#include <QRectF>
#include <QTransform>
#include <QVector>

#include <array>
#include <memory>

class QPainter;

// A paint device that passes on to another painter only what can show on
// one page. The toolkit's document layout draws a table's frame once for
// every page the table spans, on every page it paints; a recording printer
// (the print preview keeps each page as a picture) keeps all of it, so a
// table of thousands of pages cost pages-squared commands in time and
// memory. Painted through this device, a page keeps what lies within its
// rectangle; what lies outside it would have been clipped anyway.
//
// The device has the target's metrics; its painter's state (pen, brush,
// font, transform, clip, hints) is carried over to the target for each
// drawing that is passed on. The target's own transform when the device's
// painter begins is the base of the carried one.
class CTavPageCullDevice : public QPaintDevice {
public:
    // A device's metrics, read where the device lives (a printer, on the
    // GUI thread) for a page recorded elsewhere (a picture, on a worker).
    using Metrics = std::array<int, QPaintDevice::PdmDevicePixelRatioScaled + 1>;
    static Metrics metricsOf(const QPaintDevice* device);

    // target: an active painter that outlives this device's painters;
    // page: what can show, in device coordinates.
    CTavPageCullDevice(QPainter* target, const QRectF& page);
    // The same with metrics of its own instead of the target's; without a
    // target (until setTarget) it only measures, and passes nothing on.
    CTavPageCullDevice(QPainter* target, const QRectF& page, const Metrics& metrics);
    ~CTavPageCullDevice() override;

    // Where the drawings of the next painter begun on the device go (each
    // recorded page has a painter of its own).
    void setTarget(QPainter* target);

    // Several pages painted in one pass (the toolkit walks a table's frame
    // for every page it spans on every pass): each page's target gets what
    // can show in its view (device coordinates), shifted by shift onto its
    // page and kept to the view there. Until setTarget.
    struct Page {
        QPainter* target = nullptr;
        QRectF view;
        QTransform shift;
    };
    void setPages(const QVector<Page>& pages);

    QPaintEngine* paintEngine() const override;

    // Drawings passed on and dropped since the device was made.
    int passed() const;
    int dropped() const;

    // To call after the target's own state was changed behind the device's
    // back (a new page): the next drawing passed on carries every part of
    // the state.
    void resync();

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QPainter* m_target = nullptr;
    Metrics m_metrics{};
    bool m_ownMetrics = false;
    class Engine;
    std::unique_ptr<Engine> m_engine;
};
