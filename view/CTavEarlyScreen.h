#pragma once

#include <QImage>
#include <QWidget>

class QTextEdit;

// The picture of a long document's first screen, over the view's viewport
// while the rest of the document is still being prepared: the operator
// reads the report's start at once, and the view comes to life under it
// when the document is shown. A child of the view (not of its viewport,
// which scrolls its children with the text) at the viewport's place; it
// takes the mouse, so that no press, wheel or menu reaches the document
// still shown under it, never the focus, and changes nothing of the view's
// content, cursor or scroll values. Object name "earlyScreen".
class CTavEarlyScreen : public QWidget {
    Q_OBJECT
public:
    explicit CTavEarlyScreen(QTextEdit* view);

    // Shows picture over the viewport (of its size and resolution).
    void showPicture(const QImage& picture);
    // Gone (nothing to show).
    void drop();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_viewport = nullptr;
    QImage m_picture;
};
