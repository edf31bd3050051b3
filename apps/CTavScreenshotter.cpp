/*
 * Photographs a window by polling: once start has run the timer, tick reads the text of the
 * window's view and waits until it is non-empty and has stopped changing. The first shot follows,
 * with the reference image if setReference was called before it. If a second file is named, the
 * update is triggered and tick waits for a different text to settle in the same way. Each path
 * ends in finish, which emits the exit code: 0 for success, 3 for a closed window, a failed write
 * or a timeout.
 */
#include "CTavScreenshotter.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFocusEvent>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace {
constexpr int kTickMs = 100;
constexpr int kSettleTicks = 3;   // the text unchanged this long: layout and painting are done
}

CTavScreenshotter::CTavScreenshotter(QWidget* window, const QString& first, const QString& second, int timeoutMs,
                                     Trigger causeUpdate, Log log, QObject* parent)
    : QObject(parent), m_window(window), m_first(first), m_second(second), m_timeoutMs(timeoutMs),
      m_causeUpdate(std::move(causeUpdate)), m_log(std::move(log))
{
    // A steady caret: what a shot shows does not depend on the blink.
    QApplication::setCursorFlashTime(0);
    m_timer = new QTimer(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &CTavScreenshotter::tick);
}

void CTavScreenshotter::start()
{
    m_timer->start();
}

QTextEdit* CTavScreenshotter::view() const
{
    if (!m_window)
        return nullptr;
    // The view named "textEdit" is preferred, as a window may hold several; otherwise the first
    // QTextEdit found will do.
    if (auto* named = m_window->findChild<QTextEdit*>(QStringLiteral("textEdit")))
        return named;
    return m_window->findChild<QTextEdit*>();
}

void CTavScreenshotter::setReference(const QString& htmlFile, const QString& png)
{
    m_referenceHtml = htmlFile;
    m_reference = png;
}

bool CTavScreenshotter::shoot(const QString& file)
{
    // m_window is used unchecked here: tick has tested it just before.
    const QPixmap shot = m_window->grab();
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (shot.isNull() || !shot.save(file, "PNG")) {
        m_log(2, QStringLiteral("Снимок %1 не записан").arg(file));
        return false;
    }
    m_log(0, QStringLiteral("Снимок окна записан: %1").arg(QFileInfo(file).absoluteFilePath()));
    if (file == m_first && !m_reference.isEmpty())
        return writeReference(shot);
    return true;
}

bool CTavScreenshotter::writeReference(const QPixmap& shot)
{
    // A guarded pointer, because the event loop further down may see the view destroyed.
    QPointer<QTextEdit> edit = view();
    QFile file(m_referenceHtml);
    if (!edit || !file.open(QIODevice::ReadOnly)) {
        m_log(2, QStringLiteral("Образец %1 не построен: %2").arg(m_reference, edit ? file.errorString()
                                                                                   : QStringLiteral("нет вида")));
        return false;
    }
    QTextEdit plain;
    plain.setAttribute(Qt::WA_DontShowOnScreen);
    plain.setFont(edit->font());
    plain.setPalette(edit->palette());
    plain.setFrameStyle(edit->frameStyle());
    plain.resize(edit->size());
    QTextDocument doc;
    doc.setHtml(QString::fromUtf8(file.readAll()));
    plain.setDocument(&doc);
    plain.show();
    if (edit->hasFocus()) {
        // Its caret, as the view shows its own (it is never the focus itself).
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(&plain, &focusIn);
    }
    // As long as the view had before its shot: laid out, scroll bars set.
    // No tick meanwhile.
    m_timer->stop();
    // This nested loop runs while tick is still waiting for shoot to return, with m_stage at
    // WaitShown. A running timer would enter tick again and take the first shot twice. The loop
    // can also deliver the closing of the window, hence the check after it.
    QEventLoop settle;
    QTimer::singleShot(kTickMs * kSettleTicks, &settle, &QEventLoop::quit);
    settle.exec();
    m_timer->start();
    if (!edit || !m_window) {
        m_log(2, QStringLiteral("Окно закрыто до образца %1").arg(m_reference));
        return false;
    }

    // Painting detaches this copy from shot. Everything outside the view's rectangle is the same
    // picture, so a difference between the two files can only come from the view.
    QPixmap reference = shot;
    QPainter painter(&reference);
    painter.drawPixmap(edit->mapTo(m_window, QPoint(0, 0)), plain.grab());
    painter.end();
    if (!reference.save(m_reference, "PNG")) {
        m_log(2, QStringLiteral("Образец %1 не записан").arg(m_reference));
        return false;
    }
    m_log(0, QStringLiteral("Образец первого снимка записан: %1").arg(QFileInfo(m_reference).absoluteFilePath()));
    return true;
}

void CTavScreenshotter::finish(int code)
{
    // The stage is set before the signal goes out, so a tick that still arrives does nothing.
    m_stage = Done;
    m_timer->stop();
    emit finished(code);
}

void CTavScreenshotter::tick()
{
    if (m_stage == Done)
        return;
    if (!m_window) {
        m_log(2, QStringLiteral("Окно закрыто до снимка"));
        finish(3);
        return;
    }
    // Time is counted in ticks, not by a clock: the settling loop of the reference does not use up
    // the timeout.
    m_elapsedMs += kTickMs;
    QTextEdit* edit = view();
    const QString text = edit ? edit->document()->toPlainText() : QString();

    if (m_stage == WaitShown) {
        // The first tick with a new text only stores it, and three equal ones must follow, so the
        // shot comes about 300 ms after the last change. An empty text never counts as stable.
        if (!text.trimmed().isEmpty() && text == m_shownText) {
            if (++m_stableTicks >= kSettleTicks) {
                if (!shoot(m_first)) {
                    finish(3);
                    return;
                }
                if (m_second.isEmpty()) {
                    finish(0);
                    return;
                }
                // The state is switched before the trigger runs, so an update made inside the call
                // is already judged against the first text. The second wait gets the full timeout
                // again.
                m_stage = WaitUpdate;
                m_elapsedMs = 0;
                m_stableTicks = 0;
                if (m_causeUpdate)
                    m_causeUpdate();
            }
        } else {
            m_shownText = text;
            m_stableTicks = 0;
        }
    } else if (m_stage == WaitUpdate) {
        // A reload that yields the same text does not count as an update and ends in the timeout.
        if (!text.trimmed().isEmpty() && text != m_shownText) {
            if (text != m_updatedText) {
                m_updatedText = text;
                m_stableTicks = 0;
            } else if (++m_stableTicks >= kSettleTicks) {
                finish(shoot(m_second) ? 0 : 3);
                return;
            }
        }
    }
    if (m_elapsedMs >= m_timeoutMs) {
        m_log(2, m_stage == WaitShown
                     ? QStringLiteral("Документ не показан за %1 с: снимок не сделан").arg(m_timeoutMs / 1000)
                     : QStringLiteral("Документ не обновился за %1 с: второй снимок не сделан").arg(m_timeoutMs / 1000));
        finish(3);
    }
}
