/*
 * A 5 ms timer polls for a visible QMessageBox, copies what it shows into seen and queues one
 * button press, so a test can pass through a modal box unattended. Answers come off the front of
 * the list, one per box. When the list is empty or the box lacks the scripted button, its escape
 * button is pressed and unanswered goes up.
 */
#include "MessageBoxAnswerer.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QApplication>
#include <QPointer>

MessageBoxAnswerer::MessageBoxAnswerer(QList<QMessageBox::StandardButton> answers)
    : m_answers(std::move(answers))
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxAnswerer::poll);
    m_timer.start();
}

MessageBoxAnswerer::~MessageBoxAnswerer() = default;

void MessageBoxAnswerer::poll()
{
    QMessageBox* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<QMessageBox*>(w); candidate && candidate->isVisible()) {
                box = candidate;
                break;
            }
        }
    }
    if (!box || !box->isVisible() || box->property("tavAnswered").toBool())
        return;
    // The timer may fire again before the queued click lands; this mark keeps one box from using
    // up two answers.
    box->setProperty("tavAnswered", true);

    Seen s;
    s.title = box->windowTitle();
    s.text = box->text();
    s.icon = box->icon();
    s.buttons = box->standardButtons();
    s.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    s.hasParent = box->parentWidget() != nullptr;

    QAbstractButton* button = nullptr;
    if (!m_answers.isEmpty()) {
        s.pressed = m_answers.takeFirst();
        button = box->button(s.pressed);
    }
    if (!button) {
        ++unanswered;
        button = box->escapeButton();
        s.pressed = button ? box->standardButton(button) : QMessageBox::NoButton;
    }
    seen.append(s);
    // Pressed from the event loop, not from inside this timer's call.
    QPointer<QAbstractButton> target(button);
    // The box or its button may be gone by then, hence the guarded pointers.
    QPointer<QMessageBox> owner(box);
    QTimer::singleShot(0, box, [target, owner] {
        if (target)
            target->click();
        else if (owner)
            owner->reject();
    });
}
