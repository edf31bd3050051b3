#pragma once

#include "TavHostExport.h"
#include "TavMdx.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QThread>

class CTavCliMod;
class CTavCliSes;

// A one-shot worker: run() is the body; Perform(false) runs it on the
// tool's own thread and returns after it has ended, the caller blocked.
class TAVCLIENT_EXPORT CTavToolObject : public QThread {
    Q_OBJECT
public:
    enum State { Idle = 0, Running = 1, Success = 2, Failure = 3 };

    explicit CTavToolObject(CTavCliMod* owner, QObject* parent = nullptr);
    ~CTavToolObject() override;

    // false: blocking run on the tool's thread. true: started, returns at
    // once; finished() follows. Returns the state after the call.
    int Perform(bool async);

    // Waits for the reply of a request this thread sent through the
    // owner's session, as CTavCliSes::WaitResult.
    bool WaitResult(MDXCliParam** reply, int timeoutMs);

    // The owner's session (through its subscription object), or null.
    CTavCliSes* Ses() const;

    CTavCliMod* m_owner = nullptr;
    int m_state = Idle;
    int m_runTime = 0;                 // milliseconds the body took
};

// Loads model tables by name or the records of a key set.
class CLiteModel;
class TAVCLIENT_EXPORT CToolLiteModel : public CTavToolObject {
    Q_OBJECT
public:
    explicit CToolLiteModel(CTavCliMod* owner, QObject* parent = nullptr);
    ~CToolLiteModel() override;       // clears and frees a model not taken

    QStringList m_tableNames;          // tables to load
    QSet<QString> m_keys;              // or: objects to load by key
    CLiteModel* m_model = nullptr;     // result; the caller may take it (set null)

protected:
    void run() override;
};

// Runs a server calculation.
class TAVCLIENT_EXPORT CTavToolCalcExec : public CTavToolObject {
    Q_OBJECT
public:
    explicit CTavToolCalcExec(CTavCliMod* owner, QObject* parent = nullptr);
    ~CTavToolCalcExec() override;     // releases both values

    QByteArray m_calcName;
    CVar m_input;                      // CVAR_ARR of arguments
    CVar m_result;                     // CVAR_TABLE on success

protected:
    void run() override;
};

// Fetches an object's hint (XML) with the request "ObjectHint".
class TAVCLIENT_EXPORT CTavToolObjectHint : public CTavToolObject {
    Q_OBJECT
public:
    explicit CTavToolObjectHint(CTavCliMod* owner, QObject* parent = nullptr);
    ~CTavToolObjectHint() override;

    QList<QByteArray> m_args;          // request arguments; the first is the key
    QByteArray m_answer;               // hint bytes on success

protected:
    void run() override;
};
