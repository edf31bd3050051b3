#pragma once

#include <QSizeF>
#include <QTextBlock>

#include <functional>

class QTextDocument;

// A document layout that a view can take over without laying it out again.
// A document prepared on the worker is laid out there at the view's width;
// attaching it (QTextEdit::setDocument) sets the same page size once more,
// and the stock layout then lays the whole document out again on the GUI
// thread: seconds for a long table. The kept layout skips exactly that one
// call when it was told to expect it, and only if the page size and the
// text are still those it was laid out for.
//
// It is a subclass of the toolkit's own document layout, which only the
// toolkit's private headers declare; built only against a toolkit version
// it has been checked with, and used only when the running toolkit is that
// same version. Otherwise available() is false, install() does nothing and
// the view lays the document out on attach, as it would anyway.
class CTavKeptLayout {
public:
    // Compiled in, the running toolkit is the one it was built against,
    // and not switched off.
    static bool available();
    // Tests and benchmarks run the public road by switching it off.
    static void setEnabled(bool enabled);

    // Gives doc (still empty) the kept layout; false when not available.
    static bool install(QTextDocument* doc);
    // doc is completely laid out at pageSize: the next full relayout at that
    // size is skipped. False when doc has no kept layout.
    static bool keepNextRelayout(QTextDocument* doc, const QSizeF& pageSize);
    // doc is laid out to its end (any toolkit document layout; false
    // when the private class is not available).
    static bool isLaidOutWhole(QTextDocument* doc);
    // Ends the expectation (after attaching, whatever happened).
    static void forget(QTextDocument* doc);
    // doc, laid out on this thread, goes to another: its blocks forget the
    // font engines they last used, so that the other thread paints with
    // its own engines (a thread's engines are not for another thread's use).
    static void releaseFontEngines(QTextDocument* doc);
    // Frees the layouts of doc's blocks from from on, for about budgetUs
    // microseconds, and answers the block to go on with (invalid: all are
    // free, or this toolkit does not allow it and the caller deletes doc as
    // it is). For a document no view shows any more: deleting one costs the
    // GUI thread about half a microsecond a block, tens of milliseconds for
    // a long table, nearly all of it these layouts; freed a slice a turn,
    // the deletion itself is then short.
    static QTextBlock releaseBlockLayouts(QTextDocument* doc, const QTextBlock& from, int budgetUs);
    // How many relayouts were skipped since start (for tests).
    static int skippedRelayouts();
    // The resolution a layout without a paint device is made for (x, y),
    // on the GUI thread; 0 when this toolkit does not tell it.
    static int defaultDpiX();
    static int defaultDpiY();

    // A shown document whose whole layout costs at least this much is not
    // laid out again on the GUI thread for a new width, font or text
    // option: it keeps its layout and the preparer makes it anew elsewhere.
    // Cheaper ones are laid out where they are, as that costs less than
    // the hand-over.
    static constexpr qint64 kDeferCostNs = 40 * 1000 * 1000;
    using RelayoutFn = std::function<void()>;
    // From now on, such a relayout of doc (laid out completely in costNs)
    // is skipped and wanted called instead (on doc's thread, inside the
    // change: it should only schedule). The first edit of its text ends
    // it: the edited text is laid out where it is, together with what was
    // deferred until then. False when doc has no kept layout.
    static bool deferRelayouts(QTextDocument* doc, qint64 costNs, RelayoutFn wanted);
    // Ends that (the document is replaced or goes).
    static void stopDeferring(QTextDocument* doc);
    // A relayout of doc has been skipped since deferRelayouts and not made.
    static bool isDeferring(QTextDocument* doc);
    // How many relayouts were deferred since start (for tests).
    static int deferredRelayouts();
};
