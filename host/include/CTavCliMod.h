#pragma once

#include "TavHostExport.h"
#include "TavMdx.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QVariant>

class QAbstractButton;
class CTavCliApp;
class CTavCliAbo;

// doCall codes
enum { TAV_CALL_RUN = 64 };

// Block of a run request (doCall code 64). The strings need to stay valid
// only during the call.
struct TavRunRequest {
    int32_t flag = 0;                  // 1: Ctrl held
    const char* kind = nullptr;        // "RUN_FILE", "RUN_MOD"
    const char* text = nullptr;
};

// Base of every module window.
class TAVCLIENT_EXPORT CTavCliMod : public QMainWindow {
    Q_OBJECT
public:
    explicit CTavCliMod(CTavCliApp* app, QWidget* parent = nullptr);
    ~CTavCliMod() override;

    virtual int LogFile(int level, QString source, QString text);
    virtual int ModuleStart();
    virtual int ModuleStop();
    virtual int MessageOn();
    virtual int MessageData(MDXCliParam* msg);
    virtual int SetError(QString text);
    virtual int SetParamMod(QString name, QString value);
    virtual int GetParamMod(QString name, QString& value);
    virtual int SetParamCommand(QString command);
    virtual int SetParamProfile(QString profile);
    virtual QString GetParamProfile();
    virtual int SetParamState(QString state);
    virtual QString GetParamState();
    virtual int ParentResizeOn(int width, int height);
    virtual int GetAlarmsList();
    virtual int AppIdleEvent();
    virtual int ModSesReconnect();
    virtual int ModDataEditPost();
    virtual int ModDataEditCancel();

    // Shows "title - subTitle" as the window title.
    void SetModTitle(QString title, QString subTitle);
    // Code 64: data is a TavRunRequest*, handed to the application.
    int doCall(int code, void* data);

    CTavCliApp* app() const;

    CTavCliAbo* m_abo = nullptr;
    QString m_title;
    QString m_subTitle;

public slots:
    virtual void slot_modNotify(QString name, QVariant value);
    virtual void slot_toolFinished();
    virtual void slot_popMessageBoxClicked(QAbstractButton* button);
    virtual void slot_endRestructure();

private:
    QPointer<CTavCliApp> m_app;        // guarded: the application may go first
};
