#include "CTavFileCommand.h"

#include <QDir>
#include <QRegularExpression>

namespace {
const QString kObjectItem = QStringLiteral(";object=");
}

CTavFileCommand CTavFileCommand::parse(const QString& text)
{
    // The viewer builds "target;object=KEY" with the key as it stands in the
    // document: the key is everything after the first ";object=", so a key
    // that itself holds ";" or ";object=" cannot name another object.
    CTavFileCommand c;
    const int at = text.indexOf(kObjectItem, 0, Qt::CaseInsensitive);
    if (at < 0) {
        c.m_target = text.trimmed();
        return c;
    }
    c.m_target = text.left(at).trimmed();
    c.m_object = text.mid(at + kObjectItem.size()).trimmed();
    return c;
}

bool CTavFileCommand::isHtml() const
{
    return m_target.endsWith(QLatin1String(".html"), Qt::CaseInsensitive)
           || m_target.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}

bool CTavFileCommand::isServerName(QString* reason) const
{
    const bool drive = m_target.size() >= 2 && m_target.at(1) == QLatin1Char(':') && m_target.at(0).isLetter();
    if (QDir::isAbsolutePath(m_target) || m_target.startsWith(QLatin1Char('\\')) || drive) {
        *reason = QStringLiteral("абсолютное имя");
        return false;
    }
    if (m_target.split(QRegularExpression(QStringLiteral("[/\\\\]"))).contains(QStringLiteral(".."))) {
        *reason = QStringLiteral("имя с компонентом «..»");
        return false;
    }
    return true;
}
