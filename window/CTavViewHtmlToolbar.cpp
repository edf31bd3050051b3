#include "CTavViewHtml.h"

#include "CTavIconEngine.h"
#include "CTavKeyboardRoutes.h"
#include "CTavPaintWatch.h"
#include "CTavStepCursor.h"
#include "CTavViewZoom.h"
#include "LinkQTextEdit.h"
#include "TavGuard.h"
#include "ui_CTavViewHtml.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

// The icon collection is registered by the library's static initialiser;
// linked from a static archive, its object is pulled in by this reference
// (registering twice is harmless).
extern int qInitResources_TavViewHtml();

namespace {
// An icon of the collection, with its "@2x" on a screen at scale 2.
QIcon collectionIcon(const QString& path)
{
    return QIcon(new CTavIconEngine(path));
}

QAction* makeAction(const char* icon, const QString& text, QObject* parent)
{
    auto* action = new QAction(collectionIcon(QString::fromLatin1(icon)), text, parent);
    action->setToolTip(text);
    return action;
}
} // namespace

void CTavViewHtml::createToolBar()
{
    qInitResources_TavViewHtml();

    auto* toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->layout()->setSpacing(1);
    addToolBar(Qt::TopToolBarArea, toolBar);

    m_actLoadHtml = makeAction(":/LoadHtml", tr("Загрузить локальный Html-документ"), this);
    m_actSaveHtml = makeAction(":/SaveHtml", tr("Сохранить Html-документ на локальной машине"), this);
    m_actClear = makeAction(":/Clear", tr("Очистить экран"), this);
    m_actAutoUpdate = makeAction(":/AutoUpdate", tr("Автоматическое обновление (Ctrl+A)"), this);
    m_actAutoUpdate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    m_actAutoUpdate->setCheckable(true);
    m_actAutoUpdate->setChecked(false);
    m_actReload = makeAction(":/Reload", tr("Перезагрузить серверный файл (F5)"), this);
    m_actReload->setShortcut(QKeySequence(Qt::Key_F5));
    m_actReload->setCheckable(false);

    toolBar->addAction(m_actLoadHtml);
    toolBar->addAction(m_actSaveHtml);
    toolBar->addSeparator();
    toolBar->addAction(m_actClear);
    toolBar->addSeparator();
    toolBar->addAction(m_actAutoUpdate);
    toolBar->addAction(m_actReload);
    toolBar->addSeparator();
    setup_Find(this);
    toolBar->addWidget(m_findWidget);
    toolBar->addSeparator();
    m_printButton = new QToolButton(this);
    m_printButton->setIcon(collectionIcon(QStringLiteral(":/Printer")));
    m_printButton->setToolTip(tr("Предпросмотр и печать (Ctrl+P)"));
    m_printButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    toolBar->addWidget(m_printButton);

    connect(m_actLoadHtml, SIGNAL(triggered(bool)), this, SLOT(LoadHtmlOnClick(bool)));
    connect(m_actSaveHtml, SIGNAL(triggered(bool)), this, SLOT(SaveHtmlOnClick(bool)));
    connect(m_actClear, SIGNAL(triggered(bool)), this, SLOT(ClearHtmlOnClick(bool)));
    connect(m_actAutoUpdate, SIGNAL(triggered(bool)), this, SLOT(OnSubscriptionButtonClick(bool)));
    connect(m_actReload, SIGNAL(triggered(bool)), this, SLOT(OnReloadServerFileClick(bool)));
    connect(m_findNextButton, SIGNAL(clicked(bool)), this, SLOT(OnActNextClick(bool)));
    connect(m_findPrevButton, SIGNAL(clicked(bool)), this, SLOT(OnActPrevClick(bool)));
    connect(m_printButton, SIGNAL(clicked(bool)), this, SLOT(OnPrintPreviewClick(bool)));

    // Every entry reachable from the keyboard, left to right, then back to
    // the report.
    QList<QWidget*> chain;
    for (QAction* a : {m_actLoadHtml, m_actSaveHtml, m_actClear, m_actAutoUpdate, m_actReload})
        chain.append(toolBar->widgetForAction(a));
    chain << m_findEdit << m_findNextButton << m_findPrevButton << m_printButton;
    new CTavKeyboardRoutes(this, ui->textEdit, m_findEdit, chain);
    new CTavViewZoom(this, ui->textEdit);
}

void CTavViewHtml::setup_Find(QMainWindow* parent)
{
    m_findWidget = new QWidget(parent);
    m_findWidget->setObjectName(QStringLiteral("widget"));
    m_findLayout = new QHBoxLayout(m_findWidget);
    m_findLayout->setObjectName(QStringLiteral("horizontalLayout"));
    m_findLayout->setContentsMargins(0, 0, 0, 0);

    m_findLabel = new QLabel(m_findWidget);
    m_findLabel->setObjectName(QStringLiteral("lb_Find"));
    m_findLabel->setText(tr(" Найти"));

    m_findEdit = new QLineEdit(m_findWidget);
    m_findEdit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_findEdit->setAlignment(Qt::AlignCenter);
    m_findEdit->setToolTip(tr("Текст для поиска (Ctrl+F)"));

    m_findNextButton = new QToolButton(parent);
    m_findNextButton->setIcon(collectionIcon(QStringLiteral(":/findNext")));
    m_findNextButton->setToolTip(tr("Найти следующее (F3)"));
    m_findNextButton->setShortcut(QKeySequence(Qt::Key_F3));
    m_findPrevButton = new QToolButton(parent);
    m_findPrevButton->setIcon(collectionIcon(QStringLiteral(":/findPrev")));
    m_findPrevButton->setToolTip(tr("Найти предыдущее (Shift+F3)"));
    m_findPrevButton->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));

    m_findLayout->addWidget(m_findLabel);
    m_findLayout->addWidget(m_findEdit);
    m_findLayout->addWidget(m_findNextButton);
    m_findLayout->addWidget(m_findPrevButton);
}

void CTavViewHtml::FindTextInEditor(bool backward)
{
    if (!m_document)
        return;
    const QString text = m_findEdit->text();
    if (text.isEmpty())
        return;
    const QTextDocument::FindFlags flags = backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextDocument* doc = ui->textEdit->document();

    QTextCursor found = CTavStepCursor::find(doc, text, ui->textEdit->textCursor(), flags);
    if (found.isNull() || !found.hasSelection()) {
        // Once round: continue from the other end of the document.
        QTextCursor from = ui->textEdit->textCursor();
        from.movePosition(backward ? QTextCursor::End : QTextCursor::Start, QTextCursor::MoveAnchor);
        found = CTavStepCursor::find(doc, text, from, flags);
    }
    if (found.isNull() || !found.hasSelection())
        return;
    // A press is painted before the next one comes: the view's own road then
    // draws least (a scroll moves the pixels, and only the uncovered strip
    // and the old and new selection are drawn). Steps that come faster than
    // the paints (a script, queued presses) would each work out rectangles
    // and move pixels nobody sees: the view leaves those to the one paint
    // after them all.
    QWidget* viewport = ui->textEdit->viewport();
    auto* watch = ui->textEdit->findChild<CTavPaintWatch*>(QString(), Qt::FindDirectChildrenOnly);
    if (!watch)
        watch = new CTavPaintWatch(viewport, ui->textEdit);
    ui->textEdit->setStepCursor(found, watch->stepBeforePaint());
}

void CTavViewHtml::OnfindTextEdited(QString)
{
    // Typing searches nothing; only the two buttons do.
}

void CTavViewHtml::OnActNextClick(bool)
{
    tavGuard(this, "CTavViewHtml::OnActNextClick", [&] { FindTextInEditor(false); });
}

void CTavViewHtml::OnActPrevClick(bool)
{
    tavGuard(this, "CTavViewHtml::OnActPrevClick", [&] { FindTextInEditor(true); });
}
