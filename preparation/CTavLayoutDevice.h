#pragma once

#include <QPaintDevice>

// The paint device a worker lays a document out for: the screen's default
// resolution, as the view's own layout uses when it has no device, so the
// layout is the same. The toolkit asks it for its resolution for every
// block it lays out; when the application ends meanwhile, that is where the
// worker stops for good (CTavPrepareWorker::parkIfClosing): a layout cannot
// be cut short from outside, and one that went on while the application
// tears its fonts down would take the process with it.
class CTavLayoutDevice : public QPaintDevice {
public:
    CTavLayoutDevice(int dpiX, int dpiY);

    QPaintEngine* paintEngine() const override;

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int m_dpiX;
    int m_dpiY;
};
