#pragma once

#include <QObject>
#include <QSize>

class QEvent;
class QWidget;

// Keeps a shown popup inside its module window while the window is
// resized: cut down when the window shrinks below it, given its full size
// back when there is room again. A child of the popup; it watches the
// popup's parent and remembers the popup's full size while it is cut down.
class CPopupFitKeeper : public QObject {
    Q_OBJECT
public:
    explicit CPopupFitKeeper(QWidget* popup);

    // The popup's size before it was cut down while it still has the size
    // it was cut down to, else its own size.
    QSize fullSize() const;
    // Called after each fit with the size the popup was fitted from.
    void fitted(QSize fullSize);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_popup = nullptr;
    QSize m_fullSize;      // invalid while the popup is not cut down
    QSize m_fittedSize;
};
