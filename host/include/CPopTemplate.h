#pragma once

#include "TavHostExport.h"

#include <QWidget>

// Base of the host's popups: a framed child widget of a module window,
// placed with move() in the window's coordinates. Closing hides it; it is
// never deleted on close. A shown popup takes the keyboard focus, and
// Escape closes it.
class TAVCLIENT_EXPORT CPopTemplate : public QWidget {
    Q_OBJECT
public:
    CPopTemplate(QWidget* parent, int tag);
    ~CPopTemplate() override;

    int m_tag = -1;
    void moveToCenter();               // centred in the parent (or the screen)

signals:
    void signalTavCliWidgetClosed(QWidget* widget, int tag);

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;     // the frame
};
