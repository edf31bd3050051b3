/*
 * Ends every load that wasn't superseded in one count and one signal: preparer outcomes arrive
 * through slot_settled, earlier endings through tellFailed or tellRefused.
 */
#include "CTavLoadNotifier.h"

#include "CTavViewHtmlSignals.h"

CTavLoadNotifier::CTavLoadNotifier(CTavDocumentPreparer* preparer, CTavViewHtmlSignals* window)
    : QObject(window)
{
    connect(preparer, SIGNAL(settled(CTavDocumentPreparer::Outcome)), this,
            SLOT(slot_settled(CTavDocumentPreparer::Outcome)));
    // Only this hop is queued: m_told rises at once while the host hears later, so told() can be
    // compared right after a load call returns.
    connect(this, SIGNAL(shown()), window, SIGNAL(documentShown()), Qt::QueuedConnection);
    connect(this, SIGNAL(failed()), window, SIGNAL(documentFailed()), Qt::QueuedConnection);
    connect(this, SIGNAL(refused()), window, SIGNAL(documentRefused()), Qt::QueuedConnection);
}

void CTavLoadNotifier::tellFailed()
{
    ++m_told;
    emit failed();
}

void CTavLoadNotifier::tellRefused()
{
    ++m_told;
    emit refused();
}

void CTavLoadNotifier::slot_settled(CTavDocumentPreparer::Outcome outcome)
{
    switch (outcome) {
    case CTavDocumentPreparer::Shown:
        ++m_told;
        emit shown();
        break;
    case CTavDocumentPreparer::Refused:
        tellRefused();
        break;
    case CTavDocumentPreparer::Failed:
        tellFailed();
        break;
    // Counting here too would report one request twice.
    case CTavDocumentPreparer::Superseded:
        // The request that superseded it tells.
        break;
    }
}
