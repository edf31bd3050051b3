#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>

class QTextDocument;
class QTextEdit;
class QWidget;

// Zoom of the report: Ctrl+wheel, Ctrl++ (and Ctrl+=), Ctrl+- and Ctrl+0
// in the window, in steps as browsers take them. The editable view does not
// zoom by itself (the toolkit zooms by wheel only a read-only one). The
// step scales the document's default font: the preparer gives every new
// document the shown one's font, so the zoom stays across loads for as
// long as the window lives; a long document is laid out anew on a worker
// as for a resize. Before the first document is shown there is nothing to
// zoom. Sizes the report sets itself (font-size in pt or px)
// stay as they are, as in the toolkit's own zoom.
class CTavViewZoom : public QObject {
    Q_OBJECT
public:
    static constexpr int kSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
    static constexpr int kNormalStep = 5;

    CTavViewZoom(QWidget* window, QTextEdit* view);

    // The zoom in percent (100: as loaded).
    int percent() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void OnZoomInKey();
    void OnZoomOutKey();
    void OnZoomResetKey();

private:
    void stepBy(int steps);
    void apply();

    QPointer<QTextEdit> m_view;
    const QTextDocument* m_initial = nullptr;
    int m_step = kNormalStep;
    int m_wheelRest = 0;   // wheel angle short of a whole step
    QFont m_base;          // the default font at 100 %
    bool m_haveBase = false;
};
