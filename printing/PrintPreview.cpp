#include "CTavViewHtml.h"

#include "CTavPrintSnapshot.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "ui_CTavViewHtml.h"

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
        // preview as it was; it resolves its resources as the view does.
        std::unique_ptr<CTavPrintSnapshot> snapshot(new CTavPrintSnapshot(ui->textEdit->document()));
        snapshot->setLog([this](int level, const QString& source, const QString& text) { LogFile(level, source, text); });
        CTavPrintSnapshot* pages = snapshot.get();
        connect(dialog.get(), &QPrintPreviewDialog::paintRequested, dialog.get(), [this, pages](QPrinter* target) {
            tavGuard(this, "CTavViewHtml::OnPrintPreviewClick", [&] { pages->print(target); });
        }, Qt::DirectConnection);
        dialog->exec();
        dialog.reset();
        snapshot.reset();
    });
}
