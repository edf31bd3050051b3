#include "CTavScreenshotter.h"

#include <QDir>
#include <QFileInfo>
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
    if (auto* named = m_window->findChild<QTextEdit*>(QStringLiteral("textEdit")))
        return named;
    return m_window->findChild<QTextEdit*>();
}

bool CTavScreenshotter::shoot(const QString& file)
{
    const QPixmap shot = m_window->grab();
    QDir().mkpath(QFileInfo(file).absolutePath());
    if (shot.isNull() || !shot.save(file, "PNG")) {
        m_log(2, QStringLiteral("Снимок %1 не записан").arg(file));
        return false;
    }
    m_log(0, QStringLiteral("Снимок окна записан: %1").arg(QFileInfo(file).absoluteFilePath()));
    return true;
}

void CTavScreenshotter::finish(int code)
{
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
    m_elapsedMs += kTickMs;
    QTextEdit* edit = view();
    const QString text = edit ? edit->document()->toPlainText() : QString();

    if (m_stage == WaitShown) {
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
