#include "CTavViewHtml.h"

#include "CTavAllLinks.h"
#include "KeyLink.h"
#include "ObjectLinks.h"
#include "TavGuard.h"

#include <CTavCliSes.h>
#include <CTavToolObject.h>

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QTextCodec>
#include <QVariant>

#include <cstring>

namespace {

// A links submenu is read by eye; real objects have a few links. A long
// menu is laid out in columns side by side, and past a few dozen entries
// they grow wider than the screen: the entries beyond would fall off it
// (each entry also costs the right-click an action and a connection). This
// many, with the last entry, take at most two columns on an 800 x 600
// screen. The last entry then opens the list of all of them.
constexpr int kMaxLinkEntries = 30;

// "1 234": groups of thousands, kept on one line.
QString grouped(int n)
{
    QString digits = QString::number(n);
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x00A0));
    return digits;
}

QByteArray encodeWith(QTextCodec* codec, const QString& text)
{
    return codec ? codec->fromUnicode(text) : text.toUtf8();
}

} // namespace

bool CTavViewHtml::CreateLinkMenu(const QString& key, QMenu* menu, const QObject* receiver, const char* member)
{
    m_linksMenu = new QMenu(QStringLiteral("Ссылки"), menu);
    menu->addMenu(m_linksMenu);

    // A key beyond the bound is not sent: the submenu stays as for a failed
    // calculation.
    if (!keyWithinBounds(key)) {
        m_linksMenu->setEnabled(false);
        return false;
    }

    const int count = readObjectLinks(this, key, kMaxLinkEntries, [&](const QString& text, const QString& target) {
        m_linksMenu->addAction(makeLinkEntry(m_linksMenu, text, target, key, receiver, member));
    });
    if (count < 0) {
        m_linksMenu->setEnabled(false);
        return false;
    }
    // The list of all of them asks the server again once it is chosen: the
    // right-click costs what the entries shown cost.
    if (count > kMaxLinkEntries) {
        auto* all = new CTavAllLinks(m_linksMenu, this, key, receiver, member);
        QAction* rest = m_linksMenu->addAction(tr("Все ссылки (%1)…").arg(grouped(count)));
        rest->setObjectName(QStringLiteral("allLinks"));
        connect(rest, SIGNAL(triggered()), all, SLOT(OnShowAllClick()));
    }

    if (m_linksMenu->actions().isEmpty())
        m_linksMenu->setEnabled(false);
    return true;
}

void CTavViewHtml::OnLinksAction()
{
    tavGuard(this, "CTavViewHtml::OnLinksAction", [&] {
        if (!m_linksMenu)
            return;
        QObject* from = sender();
        if (!from || std::strcmp(from->metaObject()->className(), "QAction") != 0)
            return;
        const QAction* action = static_cast<QAction*>(from);
        if (action->data().type() != QVariant::String)
            return;
        QString target, key;
        if (!linkEntryParts(action, &target, &key))
            return;

        CTavCliSes* ses = session();
        QTextCodec* codec = ses ? ses->codec() : nullptr;
        const QByteArray command = encodeWith(codec, target) + ";object=" + encodeWith(codec, key);

        TavRunRequest request;
        request.flag = QGuiApplication::keyboardModifiers().testFlag(Qt::ControlModifier) ? 1 : 0;
        request.kind = "RUN_FILE";
        request.text = command.constData();
        doCall(TAV_CALL_RUN, &request);
    });
}
