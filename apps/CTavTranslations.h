#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

class QTranslator;

// The host's translators for one language: the toolkit's own catalogue
// (qtbase_<lang> from the toolkit's translations path: file dialogs,
// message-box buttons, the text edit's standard menu, print preview) and
// the catalogues modules embed under :/i18n/<module>_<lang>.qm. Modules
// install no translator themselves; the host loads theirs after loading
// the library (its resources come with it) and before calling its factory
// (their texts are translated as the window is built). Removed again when
// this object goes (and the default locale is restored).
class CTavTranslations {
public:
    explicit CTavTranslations(const QLocale& locale);
    ~CTavTranslations();
    CTavTranslations(const CTavTranslations&) = delete;
    CTavTranslations& operator=(const CTavTranslations&) = delete;

    // "ru", "ru_RU", "en", "C"; false for a name that is no language.
    static bool parseLanguage(const QString& name, QLocale* locale);
    // The source language of the toolkit's and the modules' English texts.
    bool isSourceLanguage() const;

    // Makes the locale the default and installs the toolkit's catalogue.
    // False when there is none for the locale (its texts stay English);
    // the file loaded or looked for goes to *file.
    bool installToolkit(QString* file = nullptr);
    // Installs :/i18n/<module>_<lang>.qm once per module; false when the
    // module brings none for the locale.
    bool installModule(const QString& module, QString* file = nullptr);

    QLocale locale() const { return m_locale; }

private:
    bool install(const QString& name, const QString& dir, QString* file);

    QLocale m_locale;
    QLocale m_previousDefault;
    bool m_setDefault = false;
    QList<QTranslator*> m_translators;
    QStringList m_modules;
};
