/*
 * Splits the text of a module command into runner, library, module and launch parameters, and
 * recognises the one command that stands for a retrospective. parse reports failure through the
 * error text, which isValid tests; a rejected command may still carry some filled fields, so
 * validity has to be checked before they are used.
 */
#include "CTavModCommand.h"

#include <CStringParams.h>

#include <QDir>
#include <QStringList>

const char CTavModCommand::kRetrospectiveDocument[] = "F:/Rolvi/html test/meas2.html";

bool CTavModCommand::namesRetrospective() const
{
    if (!isValid())
        return false;
    CStringParams params;
    params.setParams(m_params, QChar(','));
    const QString file = QDir::fromNativeSeparators(params.getValue(QStringLiteral("FILE"), QString()));
    // Letter case is ignored, but the whole path must match, not just the file name.
    return file.compare(QString::fromUtf8(kRetrospectiveDocument), Qt::CaseInsensitive) == 0;
}

CTavModCommand CTavModCommand::parse(const QString& text)
{
    CTavModCommand c;
    // For "TavCpp.modCpp;cpp_mod=TavViewHtml.view,FILE=a.html" the head ends before FILE. Later
    // commas belong to the parameters and stay in them.
    const int comma = text.indexOf(QLatin1Char(','));
    const QString head = comma < 0 ? text : text.left(comma);
    c.m_params = comma < 0 ? QString() : text.mid(comma + 1);

    QString cppMod;
    bool haveCppMod = false;
    for (const QString& raw : head.split(QLatin1Char(';'))) {
        const QString item = raw.trimmed();
        if (item.isEmpty())
            continue;
        const int eq = item.indexOf(QLatin1Char('='));
        if (eq < 0) {
            // The first item without "=" is the runner; further ones are ignored.
            if (c.m_runner.isEmpty())
                c.m_runner = item;
            continue;
        }
        if (item.left(eq).trimmed().compare(QLatin1String("cpp_mod"), Qt::CaseInsensitive) == 0) {
            // If cpp_mod is repeated, the last one counts. Items with other keys are skipped.
            cppMod = item.mid(eq + 1).trimmed();
            haveCppMod = true;
        }
    }
    if (!haveCppMod) {
        c.m_error = QStringLiteral("нет элемента cpp_mod=Библиотека.модуль");
        return c;
    }
    // Splitting at the last dot lets a library name contain dots: A.B.view gives library A.B and
    // module view.
    const int dot = cppMod.lastIndexOf(QLatin1Char('.'));
    c.m_library = dot < 0 ? QString() : cppMod.left(dot);
    c.m_module = dot < 0 ? QString() : cppMod.mid(dot + 1);
    if (c.m_library.isEmpty() || c.m_module.isEmpty()) {
        c.m_error = QStringLiteral("cpp_mod=%1 не в форме Библиотека.модуль").arg(cppMod);
        return c;
    }
    // A document must not make the host load code from a path of its choice.
    if (c.m_library.contains(QLatin1Char('/')) || c.m_library.contains(QLatin1Char('\\'))
        || c.m_library.startsWith(QLatin1Char('.'))) {
        c.m_error = QStringLiteral("недопустимое имя библиотеки %1").arg(c.m_library);
        return c;
    }
    return c;
}
