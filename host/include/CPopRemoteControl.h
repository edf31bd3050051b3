#pragma once

#include "CPopTemplate.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// Remote control of a measurement, guarded by a password field.
class TAVCLIENT_EXPORT CPopRemoteControl : public CPopTemplate {
    Q_OBJECT
public:
    explicit CPopRemoteControl(QWidget* parent);
    ~CPopRemoteControl() override;

    int m_locId = 0;
    QByteArray m_params;
    bool m_controlAuto = false;        // true: the popup places and shows itself

    void SetParams(const QByteArray& params);
    bool ControlAuto() const { return m_controlAuto; }
    void FocusToPassword();

protected:
    // Close, Escape and closing the window: the password is dropped and the
    // host learns of it.
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* m_header = nullptr;
    QPlainTextEdit* m_paramView = nullptr;
    QLineEdit* m_password = nullptr;
};
