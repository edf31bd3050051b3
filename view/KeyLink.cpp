#include "CTavViewHtml.h"

namespace {
const QString kKeyLinkPrefix = QStringLiteral("keylink=");
}

void CTavViewHtml::OnLinkClicked(QString link)
{
    m_clickedLink = link;
}

QString CTavViewHtml::GetKeyLink()
{
    QString result("");
    if (m_clickedLink.startsWith(kKeyLinkPrefix, Qt::CaseInsensitive))
        result = m_clickedLink.mid(kKeyLinkPrefix.size()).trimmed();
    return result;
}
