#include "CTavViewHtml.h"
#include "KeyLink.h"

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

bool keyWithinBounds(const QString& key)
{
    // Each UTF-16 unit is at least one byte in UTF-8: a longer text is
    // refused without being converted.
    return key.size() <= kMaxKeyBytes && key.toUtf8().size() <= kMaxKeyBytes;
}

bool keyWithinBounds(const std::string& key)
{
    return key.size() <= size_t(kMaxKeyBytes);
}
