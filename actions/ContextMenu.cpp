/*
 * Builds the viewer's right-click menu and adapts it to the clicked key before each showing. A
 * right-click with no clicked link gets the text edit's standard menu instead. Otherwise
 * CheckSomeActions() asks the server what the key names, enables the matching actions and rebuilds
 * the links submenu, and only then does the menu pop up. calcDialogPos() separately works out
 * where a popup fits beside a menu position.
 */
#include "CTavViewHtml.h"

#include "KeyLink.h"
#include "LinkQTextEdit.h"
#include "ModelLookup.h"
#include "TavGuard.h"
#include "ui_CTavViewHtml.h"

#include <TavMdx.h>

#include <QAction>
#include <QMenu>
#include <QScrollBar>

#include <cmath>

void CTavViewHtml::CreateContextMenu()
{
    m_contextMenu = new QMenu(this);
    // The actions must exist before the addAction() calls below, which would otherwise be handed
    // unset pointers.
    SetContextMenuActions();
    m_contextMenu->addAction(m_actShowPassport);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(m_actShowRetro);
    m_contextMenu->addAction(m_actManualInput);
    // The links submenu goes after this separator before every showing.
    m_contextMenu->addSeparator();
}

void CTavViewHtml::SetContextMenuActions()
{
    const QString passportText = QStringLiteral("Показать паспорт");
    m_actShowPassport = new QAction(passportText, this);
    m_actShowPassport->setEnabled(false);
    m_actShowPassport->setToolTip(passportText);
    m_actShowPassport->setIconText(passportText);
    connect(m_actShowPassport, SIGNAL(triggered()), this, SLOT(OnShowPassportAction()));

    const QString retroText = QStringLiteral("Показать ретроспективу");
    m_actShowRetro = new QAction(retroText, this);
    m_actShowRetro->setEnabled(false);
    m_actShowRetro->setToolTip(retroText);
    m_actShowRetro->setIconText(retroText);
    connect(m_actShowRetro, SIGNAL(triggered()), this, SLOT(OnShowRetroAction()));

    const QString manualText = QStringLiteral("Ручной ввод");
    m_actManualInput = new QAction(manualText, this);
    m_actManualInput->setEnabled(false);
    m_actManualInput->setToolTip(manualText);
    m_actManualInput->setIconText(manualText);
    connect(m_actManualInput, SIGNAL(triggered()), this, SLOT(OnSetManuslAction()));
}

void CTavViewHtml::slotCustomMenuRequested(QPoint pos)
{
    tavGuard(this, "CTavViewHtml::slotCustomMenuRequested", [&] {
        QTextEdit* view = ui->textEdit;
        const QPoint g = view->viewport()->mapToGlobal(pos);

        if (m_clickedLink.isEmpty()) {
            // The standard menu wants document coordinates (they decide
            // whether "Copy link location" applies).
            const QPoint docPos = pos + QPoint(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
            m_standardMenu = view->createStandardContextMenu(docPos);
            // Nothing reads a standard menu once it has closed: release it
            // then, after any chosen action has run. m_standardMenu follows
            // it to null.
            connect(m_standardMenu, SIGNAL(aboutToHide()), m_standardMenu, SLOT(deleteLater()));
            m_standardMenu->popup(g);
            return;
        }

        const QString key = GetKeyLink();
        CheckSomeActions(key);
        m_contextMenu->popup(g);
    });
}

void CTavViewHtml::CheckSomeActions(QString key)
{
    // The lookups below wait for the server, so the menu opens only when they have finished.
    // Starting from disabled means a failed lookup leaves nothing enabled from the previous key.
    m_actShowPassport->setEnabled(false);
    m_actShowRetro->setEnabled(false);
    m_actManualInput->setEnabled(false);

    CMDArray scratch;
    CTavCliSes* ses = session();

    // A key beyond the bound names nothing; it is not even converted.
    if (keyWithinBounds(key) && GetRecByKey(ses, key.toUtf8().toStdString(), scratch))
        m_actShowPassport->setEnabled(true);

    if (isMeas(ses, key, nullptr)) {
        m_actShowRetro->setEnabled(true);
        m_actManualInput->setEnabled(true);
    } else if (isEquipment(ses, m_tablesTable, key)) {
        m_actShowRetro->setEnabled(false);
        m_actManualInput->setEnabled(false);
    }

    // CreateLinkMenu() appends a new submenu on every call. Deleting the old one also takes its
    // entry out of m_contextMenu, so entries do not pile up.
    if (m_linksMenu) {
        delete m_linksMenu;
        m_linksMenu = nullptr;
    }
    CreateLinkMenu(key, m_contextMenu, this, SLOT(OnLinksAction()));
}

QPointF CTavViewHtml::calcDialogPos(QPointF menuPos, QSizeF popupSize, QSize windowSize)
{
    const QPoint p0 = mapFromGlobal(menuPos.toPoint());
    const qreal x0 = p0.x();
    const qreal y0 = p0.y();
    const qreal width = popupSize.width();
    const qreal height = popupSize.height();

    qreal x = x0;
    // With x0 = 500 and width = 300 the popup goes to x = 180, left of the menu with a gap of 20.
    // With x0 = 300 the result would be -20, so x stays at 300.
    if (x0 - width - 20 > 0)
        x = std::trunc(x0 - width - 20);

    qreal y = y0;
    if (y0 + height > windowSize.height() - 80)
        y = std::trunc(windowSize.height() - height - 80);
    // Applied last, so the top edge wins over the bottom: height 550 in a window 600 high gives
    // 600 - 550 - 80 = -30, which becomes 30.
    if (y < 30)
        y = 30;
    return QPointF(x, y);
}
