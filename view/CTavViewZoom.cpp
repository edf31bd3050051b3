#include "CTavViewZoom.h"

#include <QEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QTextDocument>
#include <QTextEdit>
#include <QWheelEvent>

constexpr int CTavViewZoom::kSteps[];

CTavViewZoom::CTavViewZoom(QWidget* window, QTextEdit* view)
    : QObject(window)
    , m_view(view)
{
    setObjectName(QStringLiteral("viewZoom"));
    m_initial = view->document();
    const struct {
        QKeySequence keys;
        const char* slot;
    } keys[] = {
        {QKeySequence(QKeySequence::ZoomIn), SLOT(OnZoomInKey())},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), SLOT(OnZoomInKey())},
        // Where + is a shifted key, the press arrives with Shift held.
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), SLOT(OnZoomInKey())},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal), SLOT(OnZoomInKey())},
        {QKeySequence(QKeySequence::ZoomOut), SLOT(OnZoomOutKey())},
        {QKeySequence(Qt::CTRL | Qt::Key_0), SLOT(OnZoomResetKey())},
    };
    for (const auto& key : keys) {
        // The window's children only: each window of a host zooms its own.
        auto* shortcut = new QShortcut(key.keys, window);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, SIGNAL(activated()), this, key.slot);
        // A press that several of these match (Ctrl+Shift+= is also
        // Ctrl++ and Ctrl+=) is told to one of them as ambiguous: they
        // all zoom the same way.
        connect(shortcut, SIGNAL(activatedAmbiguously()), this, key.slot);
    }
    view->viewport()->installEventFilter(this);
}

int CTavViewZoom::percent() const
{
    return kSteps[m_step];
}

bool CTavViewZoom::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel || !m_view || watched != m_view->viewport())
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    if (!(wheel->modifiers() & Qt::ControlModifier))
        return false;
    // A notch is 120; touchpads send less, several times.
    m_wheelRest += wheel->angleDelta().y();
    const int steps = m_wheelRest / 120;
    m_wheelRest -= steps * 120;
    if (steps != 0)
        stepBy(steps);
    wheel->accept();
    return true;
}

void CTavViewZoom::OnZoomInKey()
{
    stepBy(1);
}

void CTavViewZoom::OnZoomOutKey()
{
    stepBy(-1);
}

void CTavViewZoom::OnZoomResetKey()
{
    stepBy(kNormalStep - m_step);
}

void CTavViewZoom::stepBy(int steps)
{
    const int last = int(sizeof kSteps / sizeof kSteps[0]) - 1;
    const int step = qBound(0, m_step + steps, last);
    // Until the first document is shown there is nothing to zoom: the
    // view's own document is not the one the loads go on from.
    if (step == m_step || !m_view || m_view->document() == m_initial)
        return;
    if (!m_haveBase) {
        m_base = m_view->document()->defaultFont();
        m_haveBase = true;
    }
    m_step = step;
    apply();
}

void CTavViewZoom::apply()
{
    QFont font = m_base;
    const qreal factor = kSteps[m_step] / 100.0;
    if (m_base.pointSizeF() > 0)
        font.setPointSizeF(m_base.pointSizeF() * factor);
    else if (m_base.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(m_base.pixelSize() * factor)));
    // The shown document's: the next one prepared takes it over.
    m_view->document()->setDefaultFont(font);
}
