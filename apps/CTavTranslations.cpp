/*
 * Installs Qt translation catalogues for one locale and takes them back out when the object is
 * destroyed. installToolkit and installModule both go through install, which records each
 * translator in m_translators for the destructor. The previous default locale is restored only if
 * installToolkit had replaced it.
 */
#include "CTavTranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

CTavTranslations::CTavTranslations(const QLocale& locale) : m_locale(locale), m_previousDefault(QLocale())
{
}

CTavTranslations::~CTavTranslations()
{
    for (QTranslator* t : qAsConst(m_translators)) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    if (m_setDefault)
        QLocale::setDefault(m_previousDefault);
}

bool CTavTranslations::parseLanguage(const QString& name, QLocale* locale)
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return false;
    // An unknown name such as "qqq" becomes the C locale, which is therefore accepted only when
    // asked for by name.
    const QLocale l(n);
    // QLocale turns what it does not know into C.
    if (l.language() == QLocale::C && n.compare(QLatin1String("C"), Qt::CaseInsensitive) != 0
        && n.compare(QLatin1String("POSIX"), Qt::CaseInsensitive) != 0)
        return false;
    *locale = l;
    return true;
}

bool CTavTranslations::isSourceLanguage() const
{
    return m_locale.language() == QLocale::C || m_locale.language() == QLocale::English;
}

bool CTavTranslations::install(const QString& name, const QString& dir, QString* file)
{
    auto* t = new QTranslator;
    // Tries name_ru_RU, name_ru, ... as the locale's UI languages say.
    if (!t->load(m_locale, name, QStringLiteral("_"), dir, QStringLiteral(".qm"))) {
        // On failure file gets the most specific name, such as qtbase_ru_RU.qm, so that a message
        // can say what was missing.
        delete t;
        if (file)
            *file = QDir(dir).filePath(name + QLatin1Char('_') + m_locale.name() + QStringLiteral(".qm"));
        return false;
    }
    if (file)
        *file = t->filePath();
    QCoreApplication::installTranslator(t);
    m_translators.append(t);
    return true;
}

bool CTavTranslations::installToolkit(QString* file)
{
    // The default locale changes even if the catalogue is then not found.
    QLocale::setDefault(m_locale);
    m_setDefault = true;
    return install(QStringLiteral("qtbase"), QLibraryInfo::location(QLibraryInfo::TranslationsPath), file);
}

bool CTavTranslations::installModule(const QString& module, QString* file)
{
    if (m_modules.contains(module)) {
        if (file)
            file->clear();   // installed before
        return true;
    }
    // The catalogue is read from Qt resources, so the library that carries it must be loaded
    // first. A failure is not recorded, and a later call tries again.
    if (!install(module, QStringLiteral(":/i18n"), file))
        return false;
    m_modules.append(module);
    return true;
}
