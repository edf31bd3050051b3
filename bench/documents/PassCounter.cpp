#include "PassCounter.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextDocument>
#include <QTextFormat>

#include <cstdlib>
#include <cstring>
#include <execinfo.h>

namespace {

// Depth of the innermost documentChanged of the document layout on the
// current stack, or -1 when the call does not come from one.
int layoutPassDepth()
{
    void* frames[160];
    const int count = backtrace(frames, 160);
    char** names = backtrace_symbols(frames, count);
    int depth = -1;
    for (int i = 0; names && i < count; ++i) {
        if (std::strstr(names[i], "_ZN19QTextDocumentLayout15documentChangedEiii")) {
            depth = count - i;
            break;
        }
    }
    std::free(names);
    return depth;
}

} // namespace

PassCounter::PassCounter(QTextDocument* doc)
    : QObject(doc), m_doc(doc)
{
    // documentLayoutChanged comes before the new layout's first pass.
    connect(doc, &QTextDocument::documentLayoutChanged, this, &PassCounter::install);
    // A layout is the document's child; asking the document for it would
    // create one.
    if (doc->findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly))
        install();
}

void PassCounter::install()
{
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    layout->registerHandler(QTextFormat::ImageObject, this);
    // A pass ends with the layout's update notice.
    connect(layout, &QAbstractTextDocumentLayout::update, this, [this] { m_passDepth = -1; });
}

QSizeF PassCounter::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    const int depth = layoutPassDepth();
    // A new pass: not the one still running at the same depth; a pass that
    // starts inside another (from its size notice) runs deeper.
    if (depth >= 0 && depth != m_passDepth) {
        ++passes;
        m_passDepth = depth;
    }
    const QTextImageFormat image = format.toImageFormat();
    return QSizeF(image.width(), image.height());
}

void PassCounter::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat&)
{
    painter->fillRect(rect, QColor(0x1e, 0x88, 0xe5));
}
