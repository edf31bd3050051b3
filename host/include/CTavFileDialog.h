#pragma once

#include "TavHostExport.h"

#include <QFileDialog>

// Non-blocking file dialog: show() it; on confirmation it emits
// signalTavFileDialogSelected with the chosen path.
class TAVCLIENT_EXPORT CTavFileDialog : public QFileDialog {
    Q_OBJECT
public:
    CTavFileDialog(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    ~CTavFileDialog() override;

    void accept() override;

signals:
    void signalTavFileDialogSelected(QString path);
};
