#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class CTavHistoryPlot;
class CTavServerModel;

// The demo host's retrospective window: what a measurement's right-click
// "retrospective" leads to. It draws the measurement's history over a
// period from the embedded server's model (its report row: nominal value,
// spread, limits, unit). "Период…" opens the period dialog of the viewer
// window the request came from (its showHistoryDialog slot); a period
// applied there is drawn here. Object name "retroWindow".
class CTavRetroWindow : public QWidget {
    Q_OBJECT
public:
    // key: the measurement's (empty when the host does not know it);
    // source: the viewer window the request came from (may be null).
    CTavRetroWindow(const QString& key, std::shared_ptr<const CTavServerModel> model, QWidget* source,
                    const QDateTime& start, const QDateTime& end, QWidget* parent = nullptr);

    QString key() const { return m_key; }
    QDateTime start() const { return m_start; }
    QDateTime end() const { return m_end; }
    CTavHistoryPlot* plot() const { return m_plot; }

    // The last two hours up to now: the period before one is chosen, as
    // the viewer's period dialog presets it.
    static void defaultPeriod(QDateTime* start, QDateTime* end);

signals:
    void periodChosen(const QDateTime& start, const QDateTime& end);

public slots:
    // Draws the history over the period (from the period dialog).
    void setPeriod(const QDateTime& start, const QDateTime& end);

private:
    void openPeriodDialog();
    void refresh();

    QString m_key;
    std::shared_ptr<const CTavServerModel> m_model;
    QPointer<QWidget> m_source;
    QDateTime m_start;
    QDateTime m_end;
    QLabel* m_title = nullptr;
    QLabel* m_period = nullptr;
    QPushButton* m_periodButton = nullptr;
    CTavHistoryPlot* m_plot = nullptr;
};
