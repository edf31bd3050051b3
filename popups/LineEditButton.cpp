#include "LineEditButton.h"

#include "TavGuard.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QToolButton>

namespace {
// The widest text the field is meant to hold: a whole period.
const char* const kPeriodSample = "00.00.0000 00:00:00 - 00.00.0000 00:00:00";

// The module window the field belongs to, if any, for the guard's log line.
CTavCliMod* hostOf(QWidget* w)
{
    return qobject_cast<CTavCliMod*>(w->window());
}
} // namespace

LineEditButton::LineEditButton(QWidget* parent)
    : QLineEdit(parent)
{
    setReadOnly(true);
    m_button = new QToolButton(this);
    m_button->setText(QStringLiteral("..."));
    setWindowFlags(Qt::Widget);
    connect(m_button, SIGNAL(clicked()), this, SLOT(pressButton()));
}

LineEditButton::~LineEditButton() = default;

void LineEditButton::Clear()
{
    m_text = QStringLiteral("");
}

void LineEditButton::pressButton()
{
    tavGuard(hostOf(this), "LineEditButton::pressButton", [&] { emit sign_press(); });
}

bool LineEditButton::event(QEvent* e)
{
    return tavGuard(hostOf(this), "LineEditButton::event", false, [&] {
        if (e->type() != QEvent::Resize)
            return QLineEdit::event(e);

        // Never narrower than a whole period in the current font.
        const QSize newSize = static_cast<QResizeEvent*>(e)->size();
        setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1String(kPeriodSample)) + 40);
        setGeometry(QRect(pos(), newSize));

        // A nearly square button flush with the right end, inset by one
        // pixel at the top and bottom and two at the right.
        const int w = width();
        const int h = height();
        m_button->setGeometry(w - h - 1, 1, h - 1, h - 2);
        return true;
    });
}
