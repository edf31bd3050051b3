#include "CTavViewHtml.h"

#include "CTavDocumentPreparer.h"
#include "CTavPrintPages.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "ui_CTavViewHtml.h"

#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

void CTavViewHtml::OnPrintPreviewClick(bool)
{
    tavGuard(this, "CTavViewHtml::OnPrintPreviewClick", [&] {
        if (!m_document)
            return;
        QPrinter printer(QPrinter::ScreenResolution);
        std::unique_ptr<QPrintPreviewDialog> dialog(new QPrintPreviewDialog(&printer));
        // A copy, so that a document replaced during the preview leaves the
        // preview as it was. The shown document as it came from its text
        // (nothing pending, nothing typed: nothing to undo or redo) is made
        // again from that text on the worker; a copy of a long document
        // made here would hold the GUI thread for seconds.
        QTextDocument* shown = ui->textEdit->document();
        const bool fromText = !m_preparer->isPending() && m_preparer->lastOutcome() == CTavDocumentPreparer::Shown
                              && shown == m_preparer->shownDocument() && !shown->isUndoAvailable()
                              && !shown->isRedoAvailable() && !shown->isEmpty()
                              && !m_htmlText.isEmpty();
        std::unique_ptr<CTavPrintPages> pages(new CTavPrintPages(shown, fromText ? m_htmlText : QString()));
        CTavPrintPages* made = pages.get();
        QPrintPreviewDialog* shownDialog = dialog.get();
        const QPointer<CTavViewHtml> self(this);
        connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(), [self, made, shownDialog](QPrinter* target) {
            tavGuard(self.data(), "CTavViewHtml::OnPrintPreviewClick", [&] {
                // Cancelled while the preview's pages were made: no preview.
                const bool preview = CTavPrintPages::isPreview(target);
                if (!made->paint(target, shownDialog) && preview)
                    QMetaObject::invokeMethod(shownDialog, "reject", Qt::QueuedConnection);
            });
        }, Qt::DirectConnection);
        dialog->exec();
        dialog.reset();
        pages.reset();
    });
}
