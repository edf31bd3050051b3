#pragma once

#include "CTavViewHtmlSignals.h"

#include <CStringParams.h>

#include <QDateTime>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QSizeF>
#include <QString>

class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QTextDocument;
class QToolButton;
class QWidget;
class CModelTable;
class CPopKeyLinkPassport;
class CPopManualInput;
class CPopRemoteControl;
class CTavCliApp;
class CTavCliSes;
class CTavDocumentPreparer;
class CTavLoadNotifier;
class CTavFileDialog;
class CToolLiteModel;
class CTavUpdateGate;
class TimeIntervalDialog;
class Ui_CTavViewHtml;

// The HTML document viewer window. Its notices to the host (documentShown
// and the others) come from CTavViewHtmlSignals.
class CTavViewHtml : public CTavViewHtmlSignals {
    Q_OBJECT
public:
    explicit CTavViewHtml(CTavCliApp* app);
    ~CTavViewHtml() override;

    int ModuleStart() override;
    int MessageData(MDXCliParam* msg) override;
    int SetParamCommand(QString command) override;
    int AppIdleEvent() override;
    int ModSesReconnect() override;

    // Frame and toolbar
    void createToolBar();
    void setup_Find(QMainWindow* parent);
    void FindTextInEditor(bool backward);

    // Document sources
    bool LoadServerFile(const QString& name, bool fromEvent);
    bool SaveServerFile(const QString& localPath, const QString& serverDir, const QString& serverName);
    void SetSubscriptionButton(bool on);

    // Key links
    QString GetKeyLink();

    // Object actions
    void loadTables();
    void CreateContextMenu();
    void SetContextMenuActions();
    void CheckSomeActions(QString key);
    bool CreateLinkMenu(const QString& key, QMenu* menu, const QObject* receiver, const char* member);
    QPointF calcDialogPos(QPointF menuPos, QSizeF popupSize, QSize windowSize);
    QDateTime subtractTime(QDate date, QTime time, int hours);

    // The host session, or null.
    CTavCliSes* session() const;

private:
    void build();
    // LoadServerFile, and a failure told to the host when it returns false
    // without the loads having told a refusal.
    bool loadServerDocument(const QString& name, bool fromEvent);

public:

public slots:
    void LoadHtmlOnClick(bool);
    void SaveHtmlOnClick(bool);
    void ClearHtmlOnClick(bool);
    void slot_fileDialogSelected(QString sFile);
    void slot_fileDialog2_Selected(QString sFile);
    void showHistoryDialog();
    void OnSubscriptionButtonClick(bool checked);
    void OnReloadServerFileClick(bool);
    void OnfindTextEdited(QString text);
    void OnActNextClick(bool);
    void OnActPrevClick(bool);
    void OnNoSelectTimeButtonClick(bool);
    void OnPrintPreviewClick(bool);
    void OnLinkClicked(QString link);
    void slotCustomMenuRequested(QPoint pos);
    void OnShowPassportAction();
    void OnShowRetroAction();
    void OnSetManuslAction();
    void OnRemoteControlAction();
    void OnLinksAction();

public:
    QString m_htmlText;
    QTextDocument* m_document = nullptr;
    CStringParams m_params{QChar('"')};
    QString m_paramCommand{""};
    QString m_serverDir;
    QString m_serverFileName;
    Ui_CTavViewHtml* ui = nullptr;
    QWidget* m_findWidget = nullptr;
    QHBoxLayout* m_findLayout = nullptr;
    QLabel* m_findLabel = nullptr;
    QLineEdit* m_findEdit = nullptr;
    QToolButton* m_findNextButton = nullptr;
    QToolButton* m_findPrevButton = nullptr;
    QToolButton* m_printButton = nullptr;
    QAction* m_actLoadHtml = nullptr;
    QAction* m_actSaveHtml = nullptr;
    QAction* m_actClear = nullptr;
    QAction* m_actAutoUpdate = nullptr;
    QAction* m_actReload = nullptr;
    QAction* m_actShowPassport = nullptr;
    QAction* m_actShowRetro = nullptr;
    QAction* m_actManualInput = nullptr;
    CTavFileDialog* m_openFileDialog = nullptr;
    CTavFileDialog* m_saveFileDialog = nullptr;
    TimeIntervalDialog* m_timeIntervalDialog = nullptr;
    QMenu* m_linksMenu = nullptr;
    QMenu* m_contextMenu = nullptr;
    // Released once it has closed; the pointer follows it to null.
    QPointer<QMenu> m_standardMenu;
    CPopKeyLinkPassport* m_passportPopup = nullptr;
    CPopManualInput* m_manualInputPopup = nullptr;
    CPopRemoteControl* m_remoteControlPopup = nullptr;
    QString m_clickedLink{""};
    CToolLiteModel* m_liteModelTool = nullptr;
    CModelTable* m_fieldsTable = nullptr;
    CModelTable* m_tablesTable = nullptr;
    bool m_reloadRequested = false;

    // What the window is made of beyond its form: the owner of the shown
    // document (every load, the clear and the retrospective's "no period"
    // go through it) and the gate that collapses update events.
    CTavDocumentPreparer* m_preparer = nullptr;
    CTavUpdateGate* m_updateGate = nullptr;
    // Tells the host how each load ended (the window's signals).
    CTavLoadNotifier* m_loadNotifier = nullptr;
};
