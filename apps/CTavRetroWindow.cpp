/*
 * Shows one measurement's history over a period. The constructor and setPeriod both end in
 * refresh, which rebuilds the titles and the plot from the key, the model and the stored period.
 * The period dialog belongs to the source window and is reached only by slot, object and signal
 * names, so this class needs none of the viewer's types; the dialog's signal leads back into
 * setPeriod.
 */
#include "CTavRetroWindow.h"

#include "CTavHistoryPlot.h"
#include "CTavMeasHistory.h"
#include "CTavServerModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaMethod>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kStamp = QStringLiteral("dd.MM.yyyy HH:mm:ss");

// Returns the first row whose key matches, ignoring case, or null. The pointer refers into rows
// and is valid only as long as their storage is.
const TavReportRow* reportRow(const QVector<TavReportRow>& rows, const QString& key)
{
    for (const TavReportRow& r : rows) {
        if (r.key.compare(key, Qt::CaseInsensitive) == 0)
            return &r;
    }
    return nullptr;
}

} // namespace

CTavRetroWindow::CTavRetroWindow(const QString& key, std::shared_ptr<const CTavServerModel> model, QWidget* source,
                                 const QDateTime& start, const QDateTime& end, QWidget* parent)
    : QWidget(parent), m_key(key), m_model(std::move(model)), m_source(source), m_start(start), m_end(end)
{
    setObjectName(QStringLiteral("retroWindow"));
    // Closing deletes the window, so code that keeps one on the stack has to clear this attribute
    // first.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* head = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("retroTitle"));
    // The name and unit come from data; plain text keeps any markup in them from being
    // interpreted.
    m_title->setTextFormat(Qt::PlainText);
    QFont big = m_title->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.15);
    m_title->setFont(big);
    m_period = new QLabel(this);
    m_period->setObjectName(QStringLiteral("retroPeriod"));
    m_period->setTextFormat(Qt::PlainText);
    texts->addWidget(m_title);
    texts->addWidget(m_period);
    head->addLayout(texts, 1);
    m_periodButton = new QPushButton(QStringLiteral("Период…"), this);
    m_periodButton->setObjectName(QStringLiteral("periodButton"));
    m_periodButton->setToolTip(QStringLiteral("Выбрать период в окне просмотра, из которого открыта ретроспектива"));
    // The signature must be in Qt's normalized form to be found. The check is made once, here; a
    // source destroyed later is caught in openPeriodDialog.
    m_periodButton->setEnabled(m_source && m_source->metaObject()->indexOfSlot("showHistoryDialog()") >= 0);
    head->addWidget(m_periodButton, 0, Qt::AlignTop);
    layout->addLayout(head);
    m_plot = new CTavHistoryPlot(this);
    layout->addWidget(m_plot, 1);
    connect(m_periodButton, &QPushButton::clicked, this, &CTavRetroWindow::openPeriodDialog);
    // Comes last because it writes to the labels and the plot created above.
    refresh();
}

void CTavRetroWindow::defaultPeriod(QDateTime* start, QDateTime* end)
{
    // Milliseconds are dropped: at 14:00:07.350 the end is 14:00:07 and the start 12:00:07.
    const QDateTime now = QDateTime::currentDateTime();
    *end = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    *start = end->addSecs(-2 * 3600);
}

void CTavRetroWindow::setPeriod(const QDateTime& start, const QDateTime& end)
{
    m_start = start;
    m_end = end;
    refresh();
    // Sent after the redraw, and also for an empty or reversed period, for which refresh shows a
    // message instead of a curve.
    emit periodChosen(start, end);
}

void CTavRetroWindow::openPeriodDialog()
{
    // The QPointer turns null when the viewer window is destroyed, which may happen while this
    // window stays open.
    if (!m_source)
        return;
    // The viewer's own dialog, shown over its window; it is made on the
    // first showing, so it is looked for afterwards.
    m_source->raise();
    m_source->activateWindow();
    // Both windows live in the GUI thread, so the slot runs directly and has returned before the
    // dialog is searched for.
    if (!QMetaObject::invokeMethod(m_source, "showHistoryDialog"))
        return;
    QObject* dialog = m_source->findChild<QObject*>(QStringLiteral("TimeIntervalDialog"));
    if (!dialog)
        return;
    const QMetaObject* mo = dialog->metaObject();
    const int signal = mo->indexOfSignal("intervalChanged(QDateTime,QDateTime)");
    const int slot = metaObject()->indexOfSlot("setPeriod(QDateTime,QDateTime)");
    // This runs at every press of the button. Without UniqueConnection, a dialog that is reused
    // would call setPeriod once more for each earlier opening.
    if (signal >= 0 && slot >= 0)
        connect(dialog, mo->method(signal), this, metaObject()->method(slot), Qt::UniqueConnection);
}

void CTavRetroWindow::refresh()
{
    // Without a model, a key or a matching object this stays null, and the key then stands in for
    // the name.
    const CTavServerModel::Object* object = m_model && !m_key.isEmpty() ? m_model->object(m_key) : nullptr;
    const QString name = object ? object->name : m_key;
    setWindowTitle(name.isEmpty() ? QStringLiteral("Ретроспектива") : QStringLiteral("Ретроспектива: %1").arg(name));
    m_period->setText(QStringLiteral("Период: %1 — %2").arg(m_start.toString(kStamp), m_end.toString(kStamp)));
    // Looked up apart from the object, since an object can exist without a report row; the two
    // cases get different messages below.
    const TavReportRow* row = m_model ? reportRow(m_model->reportRows(), m_key) : nullptr;
    if (m_key.isEmpty()) {
        m_title->setText(QStringLiteral("Ретроспектива"));
        m_plot->setMessage(QStringLiteral("Не известно, для какого измерения открыта ретроспектива: щёлкните правой "
                                          "кнопкой по измерению в отчёте и выберите «Показать ретроспективу»."));
        return;
    }
    // A name "Ток", key "K1" and unit "А" give "Ток (K1), А"; without a row or unit the part after
    // the bracket is left out.
    m_title->setText(row && !row->unit.isEmpty() ? QStringLiteral("%1 (%2), %3").arg(name, m_key, row->unit)
                                                 : QStringLiteral("%1 (%2)").arg(name, m_key));
    if (!row) {
        m_plot->setMessage(object ? QStringLiteral("В модели данных у объекта %1 нет значений для ретроспективы "
                                                   "(нет блока report).").arg(m_key)
                                  : QStringLiteral("Объекта %1 нет в модели данных.").arg(m_key));
        return;
    }
    // Past this check the start is strictly before the end, so the history and the plot get a
    // period of positive length.
    if (!(m_end > m_start)) {
        m_plot->setMessage(m_end == m_start ? QStringLiteral("Период пуст: начало и конец совпадают.")
                                            : QStringLiteral("Конец периода раньше его начала."));
        return;
    }
    const CTavMeasHistory history(*row);
    m_plot->setSeries(history.samples(m_start, m_end), m_start, m_end, row->unit, row->low, row->high, row->decimals);
}
