/*
 * A period dialog whose editors hold the dates and times themselves: the getters read them live,
 * and applying closes the dialog before emitting the interval.
 */
#pragma once

#include "TavViewHtmlExport.h"

#include <CPopTemplate.h>

#include <QDateTime>

class Ui_TimeIntervalDialog;

// Chooses a period: a start and an end date and time.
class TAVVIEWHTML_EXPORT TimeIntervalDialog : public CPopTemplate {
    Q_OBJECT
public:
    TimeIntervalDialog(QWidget* parent, int tag);
    ~TimeIntervalDialog() override;

    bool isDateSet() const;
    void setRequestPossible(bool possible);
    QDateTime startDateTime() const;
    QDateTime endDateTime() const;
    void setDateTime(const QDateTime& start, const QDateTime& end);

signals:
    void intervalChanged(const QDateTime& start, const QDateTime& end);

private slots:
    void apply();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // While false, setRequestPossible has hidden the editors and buttons, and Return does nothing.
    bool m_requestPossible = false;
    // Set by setDateTime; editing by hand leaves it alone.
    bool m_dateSet = false;
    Ui_TimeIntervalDialog* m_ui = nullptr;
};
