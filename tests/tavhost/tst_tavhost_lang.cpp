// tavhost --lang: the toolkit's own catalogue and the module's, loaded
// with the module library, before its window is built.

#include "CTavCliMod.h"
#include "CTavFileDialog.h"
#include "CTavHost.h"
#include "CTavHostOptions.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

// Checks the language option at two levels: first how the command line is parsed, then what a
// started host does to the texts of widgets. The second part needs the real module library, whose
// path comes from the build as MODULE_LIB.
class TestTavhostLang : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;

private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("lang");
        // Without the option the language is "ru", not that of the system.
        QTest::newRow("default: the module's language") << QStringList() << true << "ru";
        QTest::newRow("ru_RU") << QStringList{"--lang", "ru_RU"} << true << "ru_RU";
        QTest::newRow("en") << QStringList{"--lang", "en"} << true << "en";
        QTest::newRow("no language") << QStringList{"--lang", "xyz"} << false << "";
        QTest::newRow("empty") << QStringList{"--lang", ""} << false << "";
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(QString, lang);
        CTavHostOptions o;
        QString error;
        // The program name goes first, as in a real argument list.
        QCOMPARE(o.parse(QStringList{"tavhost"} + args, &error), ok);
        // A refusal must name the option at fault; the language is compared for accepted arguments
        // only.
        if (ok)
            QCOMPARE(o.m_lang, lang);
        else
            QVERIFY(error.contains("--lang"));
    }

    // The standard boxes' buttons and the module's dialogs follow --lang;
    // the host's translators go with it.
    void texts_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("yes");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("saveCaption");
        QTest::newRow("ru") << "ru" << QStringLiteral("&Да") << QStringLiteral("Закрыть")
                            << QStringLiteral("Сохранить в Html-файл");
        // These are the untranslated source texts, so this row fails if a Russian catalogue is
        // loaded regardless of the option.
        QTest::newRow("en") << "en" << "&Yes" << "Close" << "Save to Html File";
    }
    void texts()
    {
        QFETCH(QString, lang);
        QFETCH(QString, yes);
        QFETCH(QString, close);
        QFETCH(QString, saveCaption);
        const QString root = m_tmp.path() + "/root";
        QVERIFY(QDir().mkpath(root + "/reports"));
        CTavHostOptions o;
        o.m_root = root;
        o.m_module = QStringLiteral(MODULE_LIB);
        o.m_lang = lang;
        {
            // The inner block ends the host's life before the last check below.
            CTavHost host(o);
            QString error;
            QVERIFY2(host.start(&error), qPrintable(error));
            // Made after start(), because a standard button takes its text from the translators
            // installed when it is created.
            QMessageBox box(QMessageBox::Question, "t", "t", QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box.button(QMessageBox::Yes)->text(), yes);
            QDialogButtonBox buttons(QDialogButtonBox::Close);
            // The mnemonic mark is dropped, so the comparison does not depend on whether or where
            // the button has one.
            QCOMPARE(buttons.button(QDialogButtonBox::Close)->text().remove('&'), close);
            QStringList captions;
            // The window may own several file dialogs, so the titles are gathered and one of them
            // has to match; a failure prints them all.
            for (CTavFileDialog* d : host.windows().value(0)->findChildren<CTavFileDialog*>())
                captions << d->windowTitle();
            QVERIFY2(captions.contains(saveCaption), qPrintable(captions.join(" | ")));
        }
        // With the host gone a new box is back to "&Yes", even in the "ru" row: a translator left
        // installed would still give "&Да".
        QMessageBox after(QMessageBox::Question, "t", "t", QMessageBox::Yes);
        QCOMPARE(after.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    }
};

// Message boxes and module windows are widgets, so this test needs a full QApplication.
QTEST_MAIN(TestTavhostLang)
#include "tst_tavhost_lang.moc"
