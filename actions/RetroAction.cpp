#include "CTavViewHtml.h"

#include "CTavDocumentPreparer.h"

#include "CTavHtmlBounds.h"
#include "TavGuard.h"
#include "TimeIntervalDialog.h"

#include <QGuiApplication>
#include <QTextDocument>

void CTavViewHtml::OnShowRetroAction()
{
    tavGuard(this, "CTavViewHtml::OnShowRetroAction", [&] {
        // The retrospective viewer always opens the same document; the
        // clicked object's key is not passed on.
        const QByteArray command = QStringLiteral("TavCpp.modCpp;cpp_mod=TavViewHtml.view,\"file=%1\"")
                                       .arg(QStringLiteral("F:/Rolvi/html test/meas2.html"))
                                       .toUtf8();
        TavRunRequest request;
        request.flag = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier) ? 1 : 0;
        request.kind = "RUN_MOD";
        request.text = command.constData();
        doCall(TAV_CALL_RUN, &request);
    });
}

void CTavViewHtml::showHistoryDialog()
{
    tavGuard(this, "CTavViewHtml::showHistoryDialog", [&] {
        if (!m_timeIntervalDialog)
            m_timeIntervalDialog = new TimeIntervalDialog(this, -1);
        TimeIntervalDialog* dialog = m_timeIntervalDialog;

        if (!dialog->isHidden()) {
            dialog->close();
            return;
        }
        if (!dialog->isDateSet()) {
            // One reading of the clock for both ends, so they are exactly
            // two hours apart.
            const QDateTime now = QDateTime::currentDateTime();
            dialog->setDateTime(subtractTime(now.date(), now.time(), 2), now);
        }
        dialog->show();
    });
}

QDateTime CTavViewHtml::subtractTime(QDate date, QTime time, int hours)
{
    int hour = time.hour() - hours;
    QDate day = date;
    if (hour < 0) {
        hour += 24;
        day = date.addDays(-1);
    }
    return QDateTime(day, QTime(hour, time.minute(), time.second()), Qt::LocalTime);
}

void CTavViewHtml::OnNoSelectTimeButtonClick(bool)
{
    tavGuard(this, "CTavViewHtml::OnNoSelectTimeButtonClick", [&] {
        // The shown document again, prepared as every document is (and
        // superseding one still being prepared, which has the same text).
        if (m_document && !m_htmlText.isEmpty())
            m_preparer->show(m_htmlText, QString(), QString());
    });
}
