#pragma once

#include <QObject>

class QEvent;
class QWidget;

// Keeps a shown popup inside its module window while the window is
// resized: cut down when the window shrinks below it, given its full size
// back when there is room again. A child of the popup; it watches the
// popup's parent.
class CPopupFitKeeper : public QObject {
    Q_OBJECT
public:
    explicit CPopupFitKeeper(QWidget* popup);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* m_popup = nullptr;
};
