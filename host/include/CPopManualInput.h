#pragma once

#include "CPopTemplate.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

// Manual input of a measurement's value. SetParams shows the parameter
// block ("key=value" lines, or raw text) for the measurement m_locId.
class TAVCLIENT_EXPORT CPopManualInput : public CPopTemplate {
    Q_OBJECT
public:
    explicit CPopManualInput(QWidget* parent);
    ~CPopManualInput() override;

    int m_locId = 0;
    QTimer* m_timer = nullptr;         // refresh while shown; may be null
    QByteArray m_params;

    void SetParams(const QByteArray& params);
    bool isManualAuto() const;         // the block names automatic mode

protected:
    // Close, Escape and closing the window: the host learns of it.
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* m_header = nullptr;
    QPlainTextEdit* m_paramView = nullptr;
    QLineEdit* m_value = nullptr;
};
