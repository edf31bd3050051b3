#include "CTavFileDialog.h"

CTavFileDialog::CTavFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
    : QFileDialog(parent, caption, dir, filter)
{
    // Qt's own dialog: non-blocking everywhere, also on the offscreen
    // platform. The owner asks about overwriting itself.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setWindowModality(Qt::NonModal);
}

CTavFileDialog::~CTavFileDialog() = default;

void CTavFileDialog::accept()
{
    // The base may refuse (a directory is entered, a missing file named):
    // only a real confirmation reports a path.
    setResult(QDialog::Rejected);
    QFileDialog::accept();
    if (result() == QDialog::Accepted)
        emit signalTavFileDialogSelected(selectedFiles().value(0));
}
