#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QPixmap;
class QTextEdit;
class QTimer;
class QWidget;

// Takes a PNG of a viewer window once its document is shown and, when
// asked, a second one after the document has changed. Polls the window's
// text view: the viewer announces nothing itself.
class CTavScreenshotter : public QObject {
    Q_OBJECT
public:
    using Trigger = std::function<void()>;
    using Log = std::function<void(int level, const QString& text)>;

    CTavScreenshotter(QWidget* window, const QString& first, const QString& second, int timeoutMs,
                      Trigger causeUpdate, Log log, QObject* parent = nullptr);

    void start();

    // With the first shot, also png: the same window with the view's place
    // showing htmlFile (UTF-8) on the plain road, a QTextEdit of the view's
    // size, font and palette fed setHtml, then setDocument. Equal files mean
    // the view showed what that road shows.
    void setReference(const QString& htmlFile, const QString& png);

signals:
    // 0 when every shot was written.
    void finished(int exitCode);

private:
    enum Stage { WaitShown, WaitUpdate, Done };
    void tick();
    QTextEdit* view() const;
    bool shoot(const QString& file);
    bool writeReference(const QPixmap& shot);
    void finish(int code);

    QPointer<QWidget> m_window;
    QString m_first;
    QString m_second;
    QString m_referenceHtml;
    QString m_reference;
    int m_timeoutMs = 30000;
    Trigger m_causeUpdate;
    Log m_log;
    QTimer* m_timer = nullptr;
    Stage m_stage = WaitShown;
    int m_elapsedMs = 0;
    int m_stableTicks = 0;
    QString m_shownText;     // the document of the first shot
    QString m_updatedText;   // the changed document, while it settles
};
