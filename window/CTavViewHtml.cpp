/*
 * Builds the viewer window, wires its parts together and takes them down again. build() creates
 * the form, then the toolbar, then the preparer with the notifier and the update gate that lean on
 * it. Loads by server name go through loadServerDocument, whether a command or the gate asks, so a
 * failure reaches the host by one road.
 */
#include "CTavViewHtml.h"

#include "CTavDocumentPreparer.h"
#include "CTavLoadNotifier.h"
#include "CTavUpdateGate.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "ui_CTavViewHtml.h"

#include <CLiteModel.h>
#include <CTavCliAbo.h>
#include <CTavFileDialog.h>
#include <CTavToolObject.h>

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QTextDocument>

CTavViewHtml::CTavViewHtml(CTavCliApp* app)
    : CTavViewHtmlSignals(app)
{
    try {
        build();
    } catch (...) {
        // The form struct is no Qt child: without this it would be lost when
        // an allocation fails half-way; the widgets go with the base.
        delete ui;
        ui = nullptr;
        // A constructor that throws never gets its own destructor run, only those of its bases and
        // members, so the cleanup above can't be left to ~CTavViewHtml.
        throw;
    }
}

void CTavViewHtml::build()
{
    ui = new Ui_CTavViewHtml;
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("CTavViewHtml"));
    // Must precede createToolBar(), which hands ui->textEdit to the keyboard routes and the zoom;
    // the toolbar in turn creates m_findEdit and m_actAutoUpdate, used further down.
    ui->setupUi(this);

    m_clickedLink = "";
    m_document = nullptr;

    createToolBar();
    CreateContextMenu();

    const CTavDocumentPreparer::LogFn log = [this](int level, const QString& source, const QString& text) {
        LogFile(level, source, text);
    };
    // The callback keeps m_document in step with the preparer; while it is null, FindTextInEditor
    // returns at once.
    m_preparer = new CTavDocumentPreparer(ui->textEdit, log, [this](QTextDocument* doc) { m_document = doc; }, this);
    m_loadNotifier = new CTavLoadNotifier(m_preparer, this);
    // The first function decides whether an event still concerns the shown file, ignoring case:
    // "Report.html" matches "report.HTML". The second reads the directory and name when it runs,
    // not when the event came.
    m_updateGate = new CTavUpdateGate(
        [this](const QString& dir, const QString& name) {
            // Between the event and a deferred load the operator may have
            // opened another document or switched the update off.
            return (m_actAutoUpdate->isChecked() || m_reloadRequested) && !m_serverFileName.isEmpty()
                   && dir.compare(m_serverDir, Qt::CaseInsensitive) == 0
                   && name.compare(m_serverFileName, Qt::CaseInsensitive) == 0;
        },
        [this] { loadServerDocument(m_serverDir + QLatin1Char('/') + m_serverFileName, true); }, log, this);

    ui->textEdit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->textEdit, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(slotCustomMenuRequested(QPoint)));

    m_openFileDialog = new CTavFileDialog(this, tr("Open Html File"), QDir::currentPath(), tr("Html Files (*.html)"));
    // Queued, so the load starts from the event loop after the dialog's emit has returned.
    connect(m_openFileDialog, SIGNAL(signalTavFileDialogSelected(QString)), this, SLOT(slot_fileDialogSelected(QString)),
            Qt::QueuedConnection);

    m_saveFileDialog = new CTavFileDialog(this, tr("Save to Html File"), QDir::currentPath(), tr("Html Files (*.html)"));
    m_saveFileDialog->setAcceptMode(QFileDialog::AcceptSave);
    connect(m_saveFileDialog, SIGNAL(signalTavFileDialogSelected(QString)), this, SLOT(slot_fileDialog2_Selected(QString)),
            Qt::QueuedConnection);

    connect(ui->textEdit, SIGNAL(linkClicked(const QString&)), this, SLOT(OnLinkClicked(const QString&)));
    connect(m_findEdit, SIGNAL(textEdited(const QString&)), this, SLOT(OnfindTextEdited(const QString&)));
}

CTavViewHtml::~CTavViewHtml()
{
    delete m_openFileDialog;
    m_openFileDialog = nullptr;
    delete m_saveFileDialog;
    m_saveFileDialog = nullptr;
    // The tool's destructor clears and frees the model; the table handles
    // pointed into it.
    delete m_liteModelTool;
    m_liteModelTool = nullptr;
    m_fieldsTable = nullptr;
    m_tablesTable = nullptr;
    delete ui;
    ui = nullptr;
}

int CTavViewHtml::ModuleStart()
{
    return tavGuard(this, "CTavViewHtml::ModuleStart", 1, [&] {
        loadTables();
        m_title = QStringLiteral("Модуль просмотра документа Html");
        m_subTitle = QStringLiteral("Просмотр документа Html");
        SetModTitle(m_title, m_subTitle);
        static const int events[2] = {621, 622};
        if (m_abo)
            m_abo->SubEvent(events, 2);
        return 1;
    });
}

// The module neither works in idle time nor reacts to a reconnected session.
int CTavViewHtml::AppIdleEvent()
{
    return -1;
}

int CTavViewHtml::ModSesReconnect()
{
    return -1;
}

bool CTavViewHtml::loadServerDocument(const QString& name, bool fromEvent)
{
    // Tells a failure only if nothing was told during the call. With told() at 3, a refusal inside
    // LoadServerFile makes it 4 and false adds nothing; still 3 with false means tellFailed().
    const int told = m_loadNotifier->told();
    const bool loaded = LoadServerFile(name, fromEvent);
    if (!loaded && m_loadNotifier->told() == told)
        m_loadNotifier->tellFailed();
    return loaded;
}

CTavCliSes* CTavViewHtml::session() const
{
    // Null without m_abo, so callers must check.
    return m_abo ? m_abo->Ses() : nullptr;
}
