#pragma once

#include <QSizeF>
#include <QTextBlock>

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
};
