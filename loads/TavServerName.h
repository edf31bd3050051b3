#pragma once

#include <QFileInfo>
#include <QString>

// A server file name as the module handles it: an optional directory part
// and a file name, split the way a local path is split.
struct TavServerName {
    QString dir;    // "." for a bare name, "/" for a name at the root
    QString file;
};

inline TavServerName tavSplitServerName(const QString& name)
{
    // QFileInfo::path()/fileName() are string operations; nothing is looked up.
    const QFileInfo info(name);
    return {info.path(), info.fileName()};
}

// A name without what follows its last "." (a name without "." stays whole).
inline QString tavCutExtension(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// The generic module title; the title falls back to it when no document is named.
inline QString tavGenericTitle()
{
    return QStringLiteral("Модуль просмотра документа Html");
}
