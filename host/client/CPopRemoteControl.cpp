/*
 * Builds a popup that shows command parameters read-only above a masked password line. The
 * password is wiped whenever new parameters arrive, on execute and on close, so it does not carry
 * over to the next use of the same widget.
 */
#include "CPopRemoteControl.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPopRemoteControl::CPopRemoteControl(QWidget* parent) : CPopTemplate(parent, -1)
{
    setObjectName(QStringLiteral("CPopRemoteControl"));
    resize(360, 280);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_header = new QLabel(QStringLiteral("Телеуправление"), this);
    m_header->setObjectName(QStringLiteral("header"));
    layout->addWidget(m_header);

    m_paramView = new QPlainTextEdit(this);
    m_paramView->setObjectName(QStringLiteral("paramView"));
    m_paramView->setReadOnly(true);
    layout->addWidget(m_paramView, 1);

    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(new QLabel(QStringLiteral("Пароль:"), this));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("passwordEdit"));
    m_password->setEchoMode(QLineEdit::Password);
    passwordRow->addWidget(m_password, 1);
    layout->addLayout(passwordRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* exec = new QPushButton(QStringLiteral("Выполнить"), this);
    exec->setObjectName(QStringLiteral("executeButton"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(exec);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The stand-in sends no command: executing clears the password and hides.
    connect(exec, &QPushButton::clicked, this, [this] {
        // hide() does not run closeEvent, so the wipe done there would not happen on this path.
        m_password->clear();
        hide();
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

CPopRemoteControl::~CPopRemoteControl() = default;

// m_locId has to be set before this call, since the header text is built from it here and is not
// updated later.
void CPopRemoteControl::SetParams(const QByteArray& params)
{
    m_params = params;
    m_header->setText(QStringLiteral("Телеуправление: точка %1").arg(m_locId));
    m_paramView->setPlainText(QString::fromUtf8(params));
    m_password->clear();
}

// Escape ends here too, because the base class answers that key with close(). The password is gone
// before the slots of the closed signal run.
void CPopRemoteControl::closeEvent(QCloseEvent* e)
{
    m_password->clear();
    emit signalTavCliWidgetClosed(this, m_tag);
    CPopTemplate::closeEvent(e);
}

// Focus set before the popup is shown survives: CPopTemplate::showEvent takes the focus only when
// no widget inside the popup has it.
void CPopRemoteControl::FocusToPassword()
{
    m_password->setFocus(Qt::OtherFocusReason);
}
