/*
 * Writes straight into the toolkit's private text control and document, so both shortcuts depend
 * on available() agreeing first. A caller has to test what set() returns and move the cursor
 * itself on false, while find() needs no such check.
 */
#include "CTavStepCursor.h"

#include <QTextCursor>
#include <QTextEdit>

#ifdef TAV_STEP_CURSOR_QT_VERSION
#include <QtGui/private/qtextdocument_p.h>
#include <QtWidgets/private/qwidgettextcontrol_p.h>
#include <QtWidgets/private/qwidgettextcontrol_p_p.h>
#include <cstring>
#endif

bool CTavStepCursor::available()
{
#ifdef TAV_STEP_CURSOR_QT_VERSION
    // Private member offsets are fixed at compile time, so the whole version string must match;
    // even a different patch number refuses.
    static const bool sameToolkit = std::strcmp(qVersion(), TAV_STEP_CURSOR_QT_VERSION) == 0;
    return sameToolkit;
#else
    return false;
#endif
}

bool CTavStepCursor::set(QTextEdit* edit, const QTextCursor& cursor)
{
#ifdef TAV_STEP_CURSOR_QT_VERSION
    if (!edit || !available())
        return false;
    // The edit's own control is its direct child.
    auto* control = edit->findChild<QWidgetTextControl*>(QString(), Qt::FindDirectChildrenOnly);
    // A cursor of another document, or a null one, would give the control positions outside its
    // own text.
    if (!control || control->document() != cursor.document())
        return false;
    auto* d = static_cast<QWidgetTextControlPrivate*>(QObjectPrivate::get(control));
    d->cursor = cursor;
    return true;
#else
    Q_UNUSED(edit);
    Q_UNUSED(cursor);
    return false;
#endif
}

QTextCursor CTavStepCursor::find(QTextDocument* doc, const QString& text, const QTextCursor& from,
                                 QTextDocument::FindFlags flags)
{
#ifdef TAV_STEP_CURSOR_QT_VERSION
    if (available()) {
        QTextDocumentPrivate* d = doc->docHandle();
        // The earlier value is put back, not false, so a search made during an edit leaves that
        // edit's flag set.
        const bool was = d->inContentsChange;
        d->inContentsChange = true;
        const QTextCursor found = doc->find(text, from, flags);
        d->inContentsChange = was;
        return found;
    }
#endif
    return doc->find(text, from, flags);
}
