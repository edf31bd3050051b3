/*
 * Builds a popup that shows a parameter text read-only with a value line below it. SetParams fills
 * it for the point in m_locId, and isManualAuto later reads the mode from the same stored bytes.
 * Closing it emits signalTavCliWidgetClosed before the base class handles the event.
 */
#include "CPopManualInput.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

CPopManualInput::CPopManualInput(QWidget* parent) : CPopTemplate(parent, -1)
{
    setObjectName(QStringLiteral("CPopManualInput"));
    resize(360, 280);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_header = new QLabel(QStringLiteral("Ручной ввод"), this);
    m_header->setObjectName(QStringLiteral("header"));
    layout->addWidget(m_header);

    m_paramView = new QPlainTextEdit(this);
    m_paramView->setObjectName(QStringLiteral("paramView"));
    m_paramView->setReadOnly(true);
    layout->addWidget(m_paramView, 1);

    auto* valueRow = new QHBoxLayout;
    valueRow->addWidget(new QLabel(QStringLiteral("Значение:"), this));
    m_value = new QLineEdit(this);
    m_value->setObjectName(QStringLiteral("valueEdit"));
    valueRow->addWidget(m_value, 1);
    layout->addLayout(valueRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* apply = new QPushButton(QStringLiteral("Применить"), this);
    apply->setObjectName(QStringLiteral("applyButton"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("closeButton"));
    buttons->addWidget(apply);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The stand-in writes no value anywhere: applying only hides the popup.
    connect(apply, &QPushButton::clicked, this, &QWidget::hide);
    // close() goes through closeEvent and so emits the closed signal; the hide() of the other
    // button does not.
    connect(close, &QPushButton::clicked, this, &QWidget::close);

    // Refresh timer of the popup while shown; started by its owner.
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("refreshTimer"));
    // Each start gives one timeout after 5000 ms, so every further refresh needs another start.
    m_timer->setSingleShot(true);
    m_timer->setInterval(5000);
}

CPopManualInput::~CPopManualInput() = default;

// The header takes m_locId as it is now, so the point has to be set before this call. A value
// typed for the former parameters is dropped.
void CPopManualInput::SetParams(const QByteArray& params)
{
    m_params = params;
    m_header->setText(QStringLiteral("Ручной ввод: точка %1").arg(m_locId));
    m_paramView->setPlainText(QString::fromUtf8(params));
    m_value->clear();
}

void CPopManualInput::closeEvent(QCloseEvent* e)
{
    emit signalTavCliWidgetClosed(this, m_tag);
    CPopTemplate::closeEvent(e);
}

// Reads the parameters as "name=value" lines, ignoring case and outer blanks, so " Mode = AUTO "
// counts. Lines without "=" are skipped, and a mode=auto line still answers true after an earlier
// mode=manual.
bool CPopManualInput::isManualAuto() const
{
    const QList<QByteArray> lines = m_params.split('\n');
    for (const QByteArray& line : lines) {
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        if (line.left(eq).trimmed().toLower() == "mode" && line.mid(eq + 1).trimmed().toLower() == "auto")
            return true;
    }
    return false;
}
