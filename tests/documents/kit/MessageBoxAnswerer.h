#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>

// Answers the standard message boxes a test provokes: while it lives it
// watches for a shown QMessageBox, records it and presses the next scripted
// button (or, when none is left, the box's escape button, noting it).
class MessageBoxAnswerer : public QObject {
    Q_OBJECT
public:
    struct Seen {
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        bool hasParent = false;
        QMessageBox::StandardButton pressed = QMessageBox::NoButton;
    };

    explicit MessageBoxAnswerer(QList<QMessageBox::StandardButton> answers = {});
    ~MessageBoxAnswerer() override;

    void answer(QMessageBox::StandardButton button) { m_answers.append(button); }

    QList<Seen> seen;
    int unanswered = 0;     // boxes that found no scripted answer

private:
    void poll();

    QList<QMessageBox::StandardButton> m_answers;
    QTimer m_timer;
};
