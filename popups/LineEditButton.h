#pragma once

#include "TavViewHtmlExport.h"

#include <QLineEdit>
#include <QString>

class QToolButton;

// A read-only line edit with a "..." button inside its right end.
class TAVVIEWHTML_EXPORT LineEditButton : public QLineEdit {
    Q_OBJECT
public:
    explicit LineEditButton(QWidget* parent);
    ~LineEditButton() override;

    void Clear();
    bool event(QEvent* e) override;

    QToolButton* m_button = nullptr;
    QString m_text;

signals:
    void sign_press();

public slots:
    void pressButton();
};
