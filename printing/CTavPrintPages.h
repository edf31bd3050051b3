#pragma once

#include "CTavPageCullDevice.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPicture>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class CTavPrepareWorker;
class CTavPrintSnapshot;
class QEventLoop;
class QPrinter;
class QProgressDialog;
class QTextDocument;
class QWidget;

// The pages of one print preview, laid out and recorded (a picture a page)
// on a worker, so that the GUI thread only waits for them with its event
// loop turning, the operator seeing the progress with a cancel. The copy
// they are made of crosses to the worker once and is deleted there, after
// the last pages made of it.
//
// The preview's own recording printer gets the pictures as its pages where
// the toolkit's print support is a checked version (taken over whole);
// otherwise the pictures are played on it, a slice of pages an event-loop
// turn (a preview showing pages already gets them in one go). A real
// printer is painted on the worker from the copy itself, as the plain
// road paints it (links and all), while the GUI thread waits as for the
// preview: the toolkit paints on a printer in any one thread.
class CTavPrintPages : public QObject {
    Q_OBJECT
public:
    // The copy: made here of shown, or, when text is not empty (the text
    // shown came from, unedited since), filled from text on the worker.
    CTavPrintPages(const QTextDocument* shown, const QString& text, QObject* parent = nullptr);
    ~CTavPrintPages() override;

    // Whether the preview's pages are taken over whole (no playing).
    static bool feedsPreviewWhole();
    // Whether printer is a preview's recording one.
    static bool isPreview(QPrinter* printer);

    // Paints the pages on printer (the preview's or a real one), made on the
    // worker for its page and metrics unless made for them already. The
    // waits show a progress dialog over parent (from kProgressDelayMs on);
    // false when the operator cancelled it (or the pages failed).
    bool paint(QPrinter* printer, QWidget* parent);

    static constexpr int kProgressDelayMs = 300;
    // The longest turn the GUI thread spends on pages (handed over or played).
    static constexpr int kSliceMs = 30;
    // Pages the worker records in one pass of the layout.
    static constexpr int kBandPages = 32;

private slots:
    // A turn of a wait: the step, and the progress dialog shown once the
    // wait is long enough.
    void slot_turn();

private:
    struct Geometry {
        CTavPageCullDevice::Metrics metrics{};
        QSizeF body;
        bool operator==(const Geometry& other) const { return metrics == other.metrics && body == other.body; }
    };
    struct Build;
    struct Copy;
    struct Job;

    // The pages for geometry, made (or being made) on the worker.
    std::shared_ptr<Build> start(const Geometry& geometry);
    static void make(std::shared_ptr<Copy> copy, std::shared_ptr<Build> build) noexcept;
    // On the worker: the copy filled and laid out at geometry, measured on
    // device (laid out again only for another geometry).
    static void layOut(Copy& copy, const Geometry& geometry, CTavPageCullDevice* device);
    // Prints the copy on a real printer, on the worker.
    bool print(QPrinter* printer, const Geometry& geometry, QWidget* parent);
    static void printOn(std::shared_ptr<Copy> copy, std::shared_ptr<Job> job) noexcept;
    CTavPrepareWorker* worker();
    // Turns the event loop until build ends; false when cancelled.
    bool wait(const std::shared_ptr<Build>& build, QWidget* parent);
    // Turns the event loop, step every interval ms, until step says it is
    // done; false when the operator cancelled first.
    bool turn(QProgressDialog* dialog, int interval, std::function<bool()> step);
    QProgressDialog* progress(QWidget* parent, const QString& label, int maximum);
    // Pages from..to to the preview's printer: handed over, or played; a
    // slice a turn with parent, in one go without.
    bool feedPreview(QPrinter* printer, const QVector<QPicture>& pages, int from, int to, QWidget* parent);
    bool play(QPrinter* printer, const QVector<QPicture>& pages, int from, int to, QWidget* parent);

    CTavPrepareWorker* m_worker = nullptr;
    std::shared_ptr<Copy> m_copy;
    std::shared_ptr<Build> m_build;
    QEventLoop* m_loop = nullptr;
    QProgressDialog* m_dialog = nullptr;
    std::function<bool()> m_step;
    QElapsedTimer m_turns;
    bool m_cancelled = false;
};
