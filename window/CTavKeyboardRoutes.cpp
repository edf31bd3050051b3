#include "CTavKeyboardRoutes.h"

#include <CPopTemplate.h>

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTextEdit>

namespace {
bool takesTabFocus(const QWidget* w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}
} // namespace

CTavKeyboardRoutes::CTavKeyboardRoutes(QWidget* window, QTextEdit* report, QLineEdit* findEdit,
                                       const QList<QWidget*>& chain)
    : QObject(window)
    , m_window(window)
    , m_report(report)
    , m_findEdit(findEdit)
{
    // Plain Tab and Shift+Tab walk the same chain once out of the report.
    QWidget* previous = report;
    for (QWidget* w : chain) {
        // Tool bars give their buttons no focus; the chain needs them.
        if (!(w->focusPolicy() & Qt::TabFocus))
            w->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(previous, w);
        previous = w;
        m_chain.append(w);
    }
    if (previous != report)
        QWidget::setTabOrder(previous, report);

    report->installEventFilter(this);

    // With the window's children only: a host with several windows gets each
    // one's own find field.
    auto* find = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, SIGNAL(activated()), this, SLOT(OnFindKey()));
    // A popup closes itself on Escape only while it has the focus; after a
    // click on the report it would stay open. A widget that takes Escape
    // itself (an open drop-down, an editor's own use) still gets it first.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, SIGNAL(activated()), this, SLOT(OnEscapeKey()));
}

bool CTavKeyboardRoutes::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (watched == m_report) {
        const bool ctrl = mods & Qt::ControlModifier;
        if (ctrl && key->key() == Qt::Key_Backtab) {
            leaveReport(false);
            return true;
        }
        if (ctrl && key->key() == Qt::Key_Tab) {
            leaveReport(!(mods & Qt::ShiftModifier));
            return true;
        }
    }
    return false;
}

void CTavKeyboardRoutes::leaveReport(bool forward)
{
    const int n = m_chain.size();
    for (int i = 0; i < n; ++i) {
        QWidget* w = m_chain.at(forward ? i : n - 1 - i);
        if (takesTabFocus(w)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return;
        }
    }
}

void CTavKeyboardRoutes::OnFindKey()
{
    if (!m_findEdit || !m_findEdit->isVisible())
        return;
    m_findEdit->setFocus(Qt::ShortcutFocusReason);
    m_findEdit->selectAll();
}

void CTavKeyboardRoutes::OnEscapeKey()
{
    if (!m_window)
        return;
    // Children are kept in stacking order: the last shown popup is raised.
    const QObjectList children = m_window->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto* popup = qobject_cast<CPopTemplate*>(*it);
        if (!popup || popup->isWindow() || !popup->isVisible())
            continue;
        QWidget* focused = QApplication::focusWidget();
        const bool focusInside = focused && (focused == popup || popup->isAncestorOf(focused));
        popup->close();
        // Hidden with the focus, the popup would hand it to whatever comes
        // next in the chain; the operator was working on the report.
        if (focusInside && m_report && popup->isHidden())
            m_report->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* focused = QApplication::focusWidget();
    if (m_findEdit && m_report && focused == m_findEdit)
        m_report->setFocus(Qt::OtherFocusReason);
}
