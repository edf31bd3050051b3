/*
 * Turns the host's argument list into the public fields of CTavHostOptions: the options are
 * declared, parsed, copied, and then checked for range and for combinations that depend on each
 * other. The fields start at their defaults, and an option changes its field only when it was
 * given. The first problem ends parse with false and a message, while fields copied before it stay
 * changed, so the object is fit for use only after true. Even then m_exit comes first, since help
 * leaves the other options unread.
 */
#include "CTavHostOptions.h"

#include "CTavTranslations.h"

#include <QCommandLineParser>
#include <QLocale>

#include <cstdio>

// The list must begin with the program name, as QCoreApplication::arguments gives it, because
// QCommandLineParser skips the first element. error is written without a null check.
bool CTavHostOptions::parse(const QStringList& arguments, QString* error)
{
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Демонстрационный хост: встроенный сервер SCADA на каталоге данных и окно модуля просмотра."));
    p.addHelpOption();
    // An option with no value name is a flag, and this one only ends up in m_version. Parsing goes
    // on after it, so a wrong argument beside --version still fails.
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Версии tavhost и библиотеки модуля (--module); затем выход."));
    p.addOption(version);
    // A value name as the third argument makes the option demand a value. The defaults live in the
    // class's member initialisers and not here, so the help texts repeat them by hand and have to
    // be changed together with them.
    const QCommandLineOption root({QStringLiteral("r"), QStringLiteral("root")},
                                  QStringLiteral("Каталог данных сервера (по умолчанию текущий)."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption codec(QStringLiteral("codec"),
                                   QStringLiteral("Кодировка сессии (по умолчанию Windows-1251)."),
                                   QStringLiteral("NAME"));
    const QCommandLineOption period(QStringLiteral("period"),
                                    QStringLiteral("Период пересчёта отчёта \"DMS results\", с (0: нет)."),
                                    QStringLiteral("SECONDS"));
    const QCommandLineOption module(QStringLiteral("module"),
                                    QStringLiteral("Библиотека модуля: путь или имя (по умолчанию TavViewHtml)."),
                                    QStringLiteral("PATH_OR_NAME"));
    const QCommandLineOption moduleName(QStringLiteral("module-name"),
                                        QStringLiteral("Имя модуля для фабрики (по умолчанию view)."),
                                        QStringLiteral("NAME"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Дописывать журнал также в файл."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption shot(QStringLiteral("screenshot"),
                                  QStringLiteral("Снимок окна (PNG), когда документ показан; затем выход."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption after(QStringLiteral("after-update"),
                                   QStringLiteral("Второй снимок после следующего обновления документа."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption reference(QStringLiteral("reference"),
                                       QStringLiteral("С --screenshot: образец первого снимка (PNG), где вместо вида "
                                                      "файл --reference-html, показанный через setHtml и setDocument."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption referenceHtml(QStringLiteral("reference-html"),
                                           QStringLiteral("Файл HTML (UTF-8) для --reference."), QStringLiteral("FILE"));
    p.addOptions({reference, referenceHtml});
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Сколько ждать документа и обновления для снимков, с (30)."),
                                     QStringLiteral("SECONDS"));
    const QCommandLineOption write(QStringLiteral("write-report"),
                                   QStringLiteral("Записать отчёт \"DMS results\" в каталог данных и выйти."));
    const QCommandLineOption lang(QStringLiteral("lang"),
                                  QStringLiteral("Язык стандартных текстов Qt и модулей (по умолчанию ru, язык модуля; "
                                                 "en: без перевода)."),
                                  QStringLiteral("LOCALE"));
    p.addOptions({root, codec, period, module, moduleName, log, shot, after, timeout, write});
    p.addOption(lang);
    // This serves the help text only: the parser accepts any number of positional arguments, and
    // their count is checked at the end.
    p.addPositionalArgument(QStringLiteral("params"),
                            QStringLiteral("Строка параметров запуска модуля, например "
                                           "file_server=reports/dms-results.html"));
    // parse, unlike process, neither prints nor ends the program on an unknown option or a missing
    // value, which leaves the reporting to the caller.
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return false;
    }
    // Help is answered before any value is checked, so it works even beside a bad --period or
    // --timeout. The result is true, and m_exit tells the caller to stop.
    if (p.isSet(QStringLiteral("help"))) {
        std::fputs(p.helpText().toUtf8().constData(), stdout);
        m_exit = true;
        return true;
    }
    if (p.isSet(root))
        m_root = p.value(root);
    if (p.isSet(codec))
        m_codec = p.value(codec);
    if (p.isSet(module))
        m_module = p.value(module);
    if (p.isSet(moduleName))
        m_moduleName = p.value(moduleName);
    // No isSet test is needed for these: value() of an option that was not given is an empty
    // string, the same as the fields' defaults, and empty means "not asked for" in the checks
    // below.
    m_logFile = p.value(log);
    m_screenshot = p.value(shot);
    m_afterUpdate = p.value(after);
    m_reference = p.value(reference);
    m_referenceHtml = p.value(referenceHtml);
    m_writeReport = p.isSet(write);
    m_version = p.isSet(version);
    // The name is checked here, so a misspelt language is a usage error and not a silent lack of
    // translations. Only the trimmed name is kept, the locale itself is dropped.
    if (p.isSet(lang)) {
        QLocale locale;
        if (!CTavTranslations::parseLanguage(p.value(lang), &locale)) {
            *error = QStringLiteral("--lang: неизвестный язык %1").arg(p.value(lang));
            return false;
        }
        m_lang = p.value(lang).trimmed();
    }
    bool ok = true;
    if (p.isSet(period)) {
        // Fractions such as 0.5 are accepted, and 0 is valid because it turns the regeneration
        // off. The conversion expects a decimal point whatever the locale, so "0,5" is refused.
        m_periodSec = p.value(period).toDouble(&ok);
        if (!ok || m_periodSec < 0) {
            *error = QStringLiteral("--period: неверное число секунд %1").arg(p.value(period));
            return false;
        }
    }
    if (p.isSet(timeout)) {
        // Whole seconds only: "1.5" fails the conversion. Zero is refused here, unlike for the
        // period, as it would leave the shots no time to wait.
        m_timeoutSec = p.value(timeout).toInt(&ok);
        if (!ok || m_timeoutSec <= 0) {
            *error = QStringLiteral("--timeout: неверное число секунд %1").arg(p.value(timeout));
            return false;
        }
    }
    if (!m_afterUpdate.isEmpty() && m_screenshot.isEmpty()) {
        *error = QStringLiteral("--after-update требует --screenshot");
        return false;
    }
    // The first comparison is true when just one of the pair was given: --reference alone makes it
    // false != true. The second part refuses the complete pair without --screenshot, since the
    // reference is built from the first shot.
    if (m_reference.isEmpty() != m_referenceHtml.isEmpty() || (!m_reference.isEmpty() && m_screenshot.isEmpty())) {
        *error = QStringLiteral("--reference и --reference-html задаются вместе и с --screenshot");
        return false;
    }
    const QStringList rest = p.positionalArguments();
    // An unquoted parameter string with a space arrives as two arguments and is refused, where
    // taking the first would silently cut it short.
    if (rest.size() > 1) {
        *error = QStringLiteral("ожидается одна строка параметров запуска, получено %1 (заключите её в кавычки)")
                     .arg(rest.size());
        return false;
    }
    // value(0) gives an empty string when there is no positional argument, so launching without
    // parameters is valid.
    m_params = rest.value(0);
    return true;
}
