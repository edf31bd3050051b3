// The module's own catalogue: built, embedded, and read by the window's
// English texts once a host installs it; the module installs none itself.

#include "CTavTranslations.h"
#include "CTavViewHtml.h"

#include "TavTestHost.h"

#include <CTavFileDialog.h>

#include <QApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtTest>

#include <memory>

extern "C" CTavCliMod* CppCliModule(CTavCliApp* app, const char* name);

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    // The library registers its resources as it loads; a static link of
    // the module does it here.
    void initTestCase() { Q_INIT_RESOURCE(TavViewHtml_i18n); }

    void catalogue_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::newRow("open dialog caption") << "Open Html File" << QStringLiteral("Открыть Html-файл");
        QTest::newRow("save dialog and box caption") << "Save to Html File" << QStringLiteral("Сохранить в Html-файл");
        QTest::newRow("filter") << "Html Files (*.html)" << QStringLiteral("Html-файлы (*.html)");
    }
    void catalogue()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QTranslator t;
        QVERIFY(t.load(QStringLiteral(":/i18n/TavViewHtml_ru.qm")));
        QCOMPARE(t.translate("CTavViewHtml", source.toUtf8().constData()), translation);
        // The filter keeps its pattern: the file dialog reads it from there.
        QVERIFY(translation.contains("(*.html)") == source.contains("(*.html)"));
    }

    // The catalogue's own texts are Russian and stay as they are; every
    // text in another language has its translation, and the built
    // catalogue gives it.
    void foreignTextsTranslated()
    {
        QFile ts(QStringLiteral(TAV_RU_CATALOGUE));
        QVERIFY(ts.open(QIODevice::ReadOnly));
        QTranslator t;
        QVERIFY(t.load(QStringLiteral(":/i18n/TavViewHtml_ru.qm")));
        const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
        QXmlStreamReader xml(&ts);
        QString context, source, translation, type;
        int foreign = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == QLatin1String("name")) {
                context = xml.readElementText();
            } else if (xml.name() == QLatin1String("source")) {
                source = xml.readElementText();
            } else if (xml.name() == QLatin1String("translation")) {
                type = xml.attributes().value(QStringLiteral("type")).toString();
                translation = xml.readElementText();
                if (source.contains(cyrillic))
                    continue;
                ++foreign;
                QVERIFY2(type.isEmpty() && !translation.isEmpty(), qPrintable(context + ": " + source));
                QCOMPARE(t.translate(context.toUtf8().constData(), source.toUtf8().constData()), translation);
            }
        }
        QVERIFY(!xml.hasError());
        QVERIFY(foreign >= 3);
    }

    // Texts are translated while the window is built: a catalogue the host
    // installs first shows in its dialogs; without one they stay English.
    void windowTexts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("openCaption");
        QTest::addColumn<QString>("saveCaption");
        QTest::addColumn<QString>("filter");
        QTest::newRow("no catalogue installed") << QString() << "Open Html File" << "Save to Html File"
                                                << "Html Files (*.html)";
        QTest::newRow("ru installed by the host")
            << "ru" << QStringLiteral("Открыть Html-файл") << QStringLiteral("Сохранить в Html-файл")
            << QStringLiteral("Html-файлы (*.html)");
        QTest::newRow("ru_RU finds ru") << "ru_RU" << QStringLiteral("Открыть Html-файл")
                                        << QStringLiteral("Сохранить в Html-файл") << QStringLiteral("Html-файлы (*.html)");
        QTest::newRow("en has no catalogue") << "en" << "Open Html File" << "Save to Html File"
                                             << "Html Files (*.html)";
    }
    void windowTexts()
    {
        QFETCH(QString, lang);
        QFETCH(QString, openCaption);
        QFETCH(QString, saveCaption);
        QFETCH(QString, filter);
        std::unique_ptr<CTavTranslations> translations;
        if (!lang.isEmpty()) {
            QLocale locale;
            QVERIFY(CTavTranslations::parseLanguage(lang, &locale));
            translations = std::make_unique<CTavTranslations>(locale);
            QCOMPARE(translations->installModule(QStringLiteral("TavViewHtml")), !translations->isSourceLanguage());
        }
        TavTestHost host;
        std::unique_ptr<CTavViewHtml> view(static_cast<CTavViewHtml*>(CppCliModule(host.app.get(), "view")));
        QVERIFY(view);
        QCOMPARE(view->m_openFileDialog->windowTitle(), openCaption);
        QCOMPARE(view->m_saveFileDialog->windowTitle(), saveCaption);
        QCOMPARE(view->m_saveFileDialog->nameFilters(), QStringList{filter});
        view.reset();
        translations.reset();
        // Nothing stays installed once the host's translators are gone.
        QCOMPARE(QCoreApplication::translate("CTavViewHtml", "Save to Html File"), QStringLiteral("Save to Html File"));
    }
};

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
