/*
 * Requests one parameter block from the server: the caller sets m_locId, performs the tool, and
 * reads m_measParams only on Success.
 */
#pragma once

#include <CTavToolObject.h>

#include <QByteArray>

// Fetches one measurement's parameter block ("MeasParams").
class CToolMeasParams : public CTavToolObject {
    Q_OBJECT
public:
    explicit CToolMeasParams(CTavCliMod* owner);
    ~CToolMeasParams() override;

    void LoadMeasParams();

    int m_locId = 0;
    QByteArray m_measParams;

protected:
    void run() override;
};
