#pragma once

#include "CTavDocumentPreparer.h"

#include <QObject>

class CTavViewHtmlSignals;

// Turns how each load ended into the window's notices: the preparer's
// outcomes, and the loads that end before a document reaches it. The
// window's signals follow this object's through queued connections, so
// that they come from the event loop whatever the load's road was.
class CTavLoadNotifier : public QObject {
    Q_OBJECT
public:
    // Child of the window; listens to the window's preparer.
    CTavLoadNotifier(CTavDocumentPreparer* preparer, CTavViewHtmlSignals* window);

    // A load that ended before the preparer.
    void tellFailed();
    void tellRefused();
    // Notices given so far: a caller that learns of a failure after the
    // loads may have told a refusal compares it before and after.
    int told() const { return m_told; }

signals:
    void shown();
    void failed();
    void refused();

public slots:
    void slot_settled(CTavDocumentPreparer::Outcome outcome);

private:
    int m_told = 0;
};
