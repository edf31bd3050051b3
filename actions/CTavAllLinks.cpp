#include "CTavAllLinks.h"

#include "CTavAllLinksDialog.h"
#include "CTavViewHtml.h"
#include "ObjectLinks.h"
#include "TavGuard.h"

#include <QStringList>

CTavAllLinks::CTavAllLinks(QObject* parent, CTavViewHtml* mod, const QString& key, const QObject* receiver,
                           const char* member)
    : QObject(parent), m_mod(mod), m_key(key), m_receiver(receiver), m_member(member)
{
    setObjectName(QStringLiteral("allLinksSource"));
}

void CTavAllLinks::OnShowAllClick()
{
    tavGuard(m_mod.data(), "CTavAllLinks::OnShowAllClick", [&] {
        if (!m_mod || !m_receiver)
            return;
        QStringList texts, targets;
        const int count = readObjectLinks(m_mod, m_key, -1, [&](const QString& text, const QString& target) {
            texts.append(text);
            targets.append(target);
        });
        // A failed calculation opens nothing, as it leaves the submenu empty.
        if (count < 0)
            return;
        // One list at a time: a list left from an earlier showing goes.
        delete m_mod->findChild<CTavAllLinksDialog*>(QString(), Qt::FindDirectChildrenOnly);
        // The list keeps what it needs: the submenu goes with the next
        // right-click.
        auto* dialog = new CTavAllLinksDialog(m_mod, texts, targets, m_key, m_receiver, m_member);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
}
