/*
 * Answers a text layout's questions about resolution and size from two fixed dpi values, and makes
 * each question a point where a worker can stop once closing has begun.
 */
#include "CTavLayoutDevice.h"

#include "CTavPrepareWorker.h"

#include <climits>

CTavLayoutDevice::CTavLayoutDevice(int dpiX, int dpiY)
    : m_dpiX(dpiX)
    , m_dpiY(dpiY)
{
}

QPaintEngine* CTavLayoutDevice::paintEngine() const
{
    // Nothing is painted on it.
    return nullptr;
}

int CTavLayoutDevice::metric(PaintDeviceMetric metric) const
{
    CTavPrepareWorker::parkIfClosing();
    switch (metric) {
    case PdmDpiX:
    case PdmPhysicalDpiX:
        return m_dpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return m_dpiY;
    case PdmWidth:
    case PdmHeight:
        return INT_MAX / 4;
    case PdmWidthMM:
        // 536870911 * 254 needs 64 bits; at 96 dpi the division by 960 gives 142047095 mm, which
        // fits an int again. m_dpiX must not be 0.
        return int(qint64(INT_MAX / 4) * 254 / (m_dpiX * 10));
    case PdmHeightMM:
        return int(qint64(INT_MAX / 4) * 254 / (m_dpiY * 10));
    case PdmNumColors:
        return INT_MAX;
    case PdmDepth:
        return 32;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
    }
    return 0;
}
