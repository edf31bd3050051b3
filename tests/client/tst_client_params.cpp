// The parameter-string grammar (docs/parameters.md), as a table.

#include <CStringParams.h>

#include <QTest>

// One lookup: the text to parse, the key to ask for and what must come back. When present is
// false, value is not used and the caller's default is expected instead.
struct ParamCase {
    QString text;
    QString key;
    bool present;
    QString value;
};
// Lets QtTest carry the struct through addColumn and QFETCH as a single column.
Q_DECLARE_METATYPE(ParamCase)

class TestClientParams : public QObject {
    Q_OBJECT

private slots:
    void lookup_data()
    {
        QTest::addColumn<ParamCase>("c");
        auto row = [](const char* name, const QString& text, const QString& key, bool present, const QString& value) {
            QTest::newRow(name) << ParamCase{text, key, present, value};
        };
        row("upper-case lookup finds lower-case key", "file=report.html", "FILE", true, "report.html");
        row("lower-case lookup finds upper-case key", "FILE=report.html", "file", true, "report.html");
        row("blanks around key and value trimmed", "  file_local =  C:/r/day.html  ", "file_local", true,
            "C:/r/day.html");
        row("wholly quoted item", "\"file=F:/a b/c.html\"", "file", true, "F:/a b/c.html");
        // Quoting the whole item protects the blanks after the equals sign: the value is " x ",
        // where the unquoted form above is trimmed.
        row("wholly quoted item keeps value blanks", "\"file= x \"", "file", true, " x ");
        row("quoted value holds separators", "name=\"a, b , c\",x=1", "name", true, "a, b , c");
        row("item after quoted value", "name=\"a, b , c\",x=1", "x", true, "1");
        row("blanks inside quotes kept", "name=\" padded \"", "name", true, " padded ");
        // Unescaped, the text is say="he said ""hi""". Each inner pair yields one quote, and the
        // last single quote closes the value.
        row("doubled quote is one quote", "say=\"he said \"\"hi\"\"\"", "say", true, "he said \"hi\"");
        // Both spellings are the same key, so the second item overwrites the first.
        row("repeated key keeps last", "file=a.html,FILE=b.html", "file", true, "b.html");
        row("item without equals ignored", "novalue,x=1", "novalue", false, "");
        // Differs from the row above: the equals sign alone makes the key present, with an empty
        // value.
        row("empty value is present", "key=", "key", true, "");
        row("empty key ignored", "=value", "", false, "");
        row("split at first equals", "a=x=y", "a", true, "x=y");
        row("event text", "DIR=(reports),FNAME=day.html", "DIR", true, "(reports)");
        row("event file name", "DIR=(reports),FNAME=day.html", "fname", true, "day.html");
        row("empty items skipped", ",,a=1,,", "a", true, "1");
        // This row and the next share one text. The comma after x lies inside the open quote, so
        // b=2 becomes part of a's value and no key b exists.
        row("unclosed quote runs to the end", "a=\"x,b=2", "a", true, "x,b=2");
        row("unclosed quote swallows later items", "a=\"x,b=2", "b", false, "");
        row("cyrillic key ignores case", "Ключ=Значение", "КЛЮЧ", true, "Значение");
        row("value keeps its case", "mode=Auto", "MODE", true, "Auto");
        row("empty text", "", "file", false, "");
    }
    void lookup()
    {
        QFETCH(ParamCase, c);
        CStringParams params(QChar('"'));
        params.setParams(c.text, QChar(','));
        QCOMPARE(params.contains(c.key), c.present);
        // The marker default separates an absent key from a present one with an empty value:
        // "key=" must give "", while "novalue" must give the marker.
        QCOMPARE(params.getValue(c.key, QStringLiteral("<default>")), c.present ? c.value : QStringLiteral("<default>"));
    }

    void setParamsReplacesEarlierContent()
    {
        CStringParams params(QChar('"'));
        params.setParams("a=1,b=2", QChar(','));
        params.setParams("c=3", QChar(','));
        // Comparing the whole map shows that a and b are gone, not merely that c was added.
        QCOMPARE(params.map(), (QMap<QString, QString>{{"c", "3"}}));
    }

    void initialMapKeysIgnoreCase()
    {
        // These entries come in through the constructor and not through setParams, yet must follow
        // the same case rule.
        CStringParams params(QChar('"'), {{"File", "x.html"}});
        QCOMPARE(params.getValue("FILE", QString()), QStringLiteral("x.html"));
    }

    void otherSeparatorAndNoQuoting_data()
    {
        QTest::addColumn<QChar>("quote");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // With a semicolon as separator the comma is ordinary text, so a keeps "1,2".
        QTest::newRow("semicolon separator") << QChar('"') << QChar(';') << "a=1,2;b=3" << "a" << "1,2";
        QTest::newRow("null quote: quotes are text") << QChar() << QChar(',') << "a=\"x\"" << "a" << "\"x\"";
        // When both characters are the same, the separator role wins: the text splits into a=1 and
        // b=2 and nothing is quoted.
        QTest::newRow("quote equal to separator") << QChar(',') << QChar(',') << "a=1,b=2" << "b" << "2";
    }
    void otherSeparatorAndNoQuoting()
    {
        QFETCH(QChar, quote);
        QFETCH(QChar, separator);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        CStringParams params(quote);
        params.setParams(text, separator);
        // The expected values in the table are all non-empty, so a missing key, which yields the
        // empty default, cannot pass.
        QCOMPARE(params.getValue(key, QString()), value);
    }
};

QTEST_GUILESS_MAIN(TestClientParams)
#include "tst_client_params.moc"
