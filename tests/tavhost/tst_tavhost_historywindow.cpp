// The demo host's retrospective: a viewer's "retrospective" request opens a
// window of the host's that draws the history of the measurement pressed
// on, over a period chosen in the viewer's own period dialog.

#include "CTavCliMod.h"
#include "CTavHistoryPlot.h"
#include "CTavHost.h"
#include "CTavMeasHistory.h"
#include "CTavRetroWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimeEdit>

namespace {

const QByteArray kModel = R"({
  "objects": [
    {"key": "MEAS.T1.U", "class": "Tbl_Meas", "name": "Т1 Напряжение ВН", "locId": 10001,
     "report": {"section": "Т1", "unit": "кВ", "value": 115.0, "spread": 0.02, "decimals": 1,
                "low": 104.0, "high": 126.0}},
    {"key": "MEAS.T1.BARE", "class": "Tbl_Meas", "name": "Т1 Без отчёта", "locId": 10002},
    {"key": "EQ.T1", "class": "Tbl_Transformer", "name": "Трансформатор Т1"}
  ]
})";

// Every target anchored in the report (links first, then the plain text).
const QByteArray kReport = "<p><a href=\"keylink=MEAS.T1.U\">Напряжение ВН</a></p>"
                           "<p><a href=\"keylink=MEAS.T1.BARE\">Без отчёта</a></p>"
                           "<p><a href=\"keylink=MEAS.NONE\">Нет в модели</a></p>"
                           "<p>Простой текст</p>";

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QTextEdit* viewOf(CTavCliMod* w)
{
    return w ? w->findChild<QTextEdit*>(QStringLiteral("textEdit")) : nullptr;
}

// The middle of the first text run that reads text, in viewport coordinates.
QPoint pointOf(QTextEdit* edit, const QString& text)
{
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        const int at = b.text().indexOf(text);
        if (at < 0)
            continue;
        QTextCursor c(b);
        c.setPosition(b.position() + at + 2);
        const QRect r = edit->cursorRect(c);
        return r.center();
    }
    return QPoint(-1, -1);
}

} // namespace

class TestTavhostHistoryWindow : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    std::unique_ptr<CTavHost> m_host;

    CTavCliMod* viewer() const { return m_host->windows().first(); }

    // A press on the text, then the viewer's own retrospective action.
    CTavRetroWindow* retrospectiveAfterPressOn(const QString& text)
    {
        QTextEdit* edit = viewOf(viewer());
        const QPoint at = pointOf(edit, text);
        if (at.x() < 0)
            return nullptr;
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QSignalSpy opened(m_host.get(), &CTavHost::retrospectiveOpened);
        QMetaObject::invokeMethod(viewer(), "OnShowRetroAction");
        if (!opened.wait(5000) && opened.isEmpty())
            return nullptr;
        return opened.first().first().value<CTavRetroWindow*>();
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<CTavCliMod*>();
        qRegisterMetaType<CTavRetroWindow*>();
    }

    void init()
    {
        const QString root = m_tmp.path() + "/root";
        QDir(root).removeRecursively();
        QVERIFY(writeFile(root + "/model.json", kModel));
        QVERIFY(writeFile(root + "/reports/day.html", kReport));
        CTavHostOptions o;
        o.m_root = root;
        o.m_module = QStringLiteral(MODULE_LIB);
        o.m_params = QStringLiteral("file_server=reports/day.html");
        m_host = std::make_unique<CTavHost>(o);
        QString error;
        QVERIFY2(m_host->start(&error), qPrintable(error));
        QVERIFY(QTest::qWaitForWindowExposed(viewer()));
        QTRY_VERIFY(viewOf(viewer())->toPlainText().contains("Простой текст"));
    }
    void cleanup() { m_host.reset(); }

    // The measurement pressed on, over the last two hours (the viewer's
    // dialog's own preset), with its unit and limits; no viewer is opened
    // on the fixed document, which this machine does not have.
    void measurementHistoryOverLastTwoHours()
    {
        CTavRetroWindow* w = retrospectiveAfterPressOn(QStringLiteral("Напряжение ВН"));
        QVERIFY(w);
        QCOMPARE(m_host->windows().size(), 1);
        QCOMPARE(w->key(), QStringLiteral("MEAS.T1.U"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Ретроспектива: Т1 Напряжение ВН"));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("retroTitle"))->text(),
                 QStringLiteral("Т1 Напряжение ВН (MEAS.T1.U), кВ"));
        QCOMPARE(w->start().secsTo(w->end()), 2 * 3600);
        QVERIFY(qAbs(w->end().secsTo(QDateTime::currentDateTime())) < 60);
        CTavHistoryPlot* plot = w->findChild<CTavHistoryPlot*>(QStringLiteral("historyPlot"));
        QVERIFY(plot);
        QVERIFY(plot->message().isEmpty());
        // A minute apart on whole minutes, and both bounds.
        QCOMPARE(plot->sampleCount(), w->end().time().second() == 0 ? 2 * 60 + 1 : 2 * 60 + 2);
        // The value axis shows the limits too.
        QVERIFY(plot->axisMin() < 104.0 && plot->axisMax() > 126.0);
    }

    // What the window says when there is no history to draw.
    void noHistoryToDraw_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("message");
        QTest::newRow("measurement without report values") << "Без отчёта" << "MEAS.T1.BARE"
                                                            << "нет значений для ретроспективы";
        QTest::newRow("key not in the model") << "Нет в модели" << "MEAS.NONE" << "Объекта MEAS.NONE нет в модели";
        QTest::newRow("press outside any link") << "Простой текст" << "" << "Не известно, для какого измерения";
    }
    void noHistoryToDraw()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, key);
        QFETCH(QString, message);
        CTavRetroWindow* w = retrospectiveAfterPressOn(pressed);
        QVERIFY(w);
        QCOMPARE(w->key(), key);
        CTavHistoryPlot* plot = w->findChild<CTavHistoryPlot*>(QStringLiteral("historyPlot"));
        QVERIFY2(plot->message().contains(message), qPrintable(plot->message()));
        QCOMPARE(plot->sampleCount(), 0);
    }

    // "Период…" opens the viewer's period dialog; the period applied there
    // is drawn, and the next retrospective starts with it.
    void periodChosenInViewersDialog()
    {
        CTavRetroWindow* w = retrospectiveAfterPressOn(QStringLiteral("Напряжение ВН"));
        QVERIFY(w);
        auto* button = w->findChild<QPushButton*>(QStringLiteral("periodButton"));
        QVERIFY(button && button->isEnabled());
        button->click();
        QWidget* dialog = viewer()->findChild<QWidget*>(QStringLiteral("TimeIntervalDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        const QDateTime start(QDate(2026, 12, 31), QTime(8, 0, 0));
        const QDateTime end(QDate(2027, 1, 1), QTime(20, 0, 0));
        dialog->findChild<QDateEdit*>(QStringLiteral("dateStartEdit"))->setDate(start.date());
        dialog->findChild<QTimeEdit*>(QStringLiteral("timeStartEdit"))->setTime(start.time());
        dialog->findChild<QDateEdit*>(QStringLiteral("dateEndEdit"))->setDate(end.date());
        dialog->findChild<QTimeEdit*>(QStringLiteral("timeEndEdit"))->setTime(end.time());
        dialog->findChild<QPushButton*>(QStringLiteral("applyButton"))->click();
        QCOMPARE(w->start(), start);
        QCOMPARE(w->end(), end);
        auto* plot = w->findChild<CTavHistoryPlot*>(QStringLiteral("historyPlot"));
        // 36 hours: a sample every 10 minutes, both bounds included.
        QCOMPARE(plot->sampleCount(), 36 * 6 + 1);
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("retroPeriod"))->text().contains("31.12.2026 08:00:00"));

        CTavRetroWindow* next = retrospectiveAfterPressOn(QStringLiteral("Напряжение ВН"));
        QVERIFY(next && next != w);
        QCOMPARE(next->start(), start);
        QCOMPARE(next->end(), end);
    }

    // Applied as the editors stand, the dialog may give an empty or a
    // reversed period: the window says so instead of drawing.
    void emptyOrReversedPeriod_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("message");
        QTest::newRow("equal bounds") << 0 << "Период пуст";
        QTest::newRow("end before start") << -60 << "Конец периода раньше его начала";
    }
    void emptyOrReversedPeriod()
    {
        QFETCH(int, seconds);
        QFETCH(QString, message);
        CTavRetroWindow* w = retrospectiveAfterPressOn(QStringLiteral("Напряжение ВН"));
        QVERIFY(w);
        const QDateTime start(QDate(2027, 1, 1), QTime(10, 0));
        w->setPeriod(start, start.addSecs(seconds));
        auto* plot = w->findChild<CTavHistoryPlot*>(QStringLiteral("historyPlot"));
        QVERIFY2(plot->message().contains(message), qPrintable(plot->message()));
        QCOMPARE(plot->sampleCount(), 0);
    }

    // The history is a function of the minute: the same period gives the
    // same values, an overlapping one the same values where they meet;
    // values stay within the nominal value's spread.
    void historyIsTheSameForTheSameMinute()
    {
        TavReportRow row;
        row.key = QStringLiteral("MEAS.T1.U");
        row.value = 115.0;
        row.spread = 0.02;
        row.decimals = 1;
        const CTavMeasHistory history(row);
        const QDateTime start(QDate(2027, 1, 1), QTime(0, 0));
        const QVector<CTavMeasHistory::Sample> day = history.samples(start, start.addDays(1), 1500);
        QCOMPARE(day.size(), 24 * 60 + 1);
        const QVector<CTavMeasHistory::Sample> hour = history.samples(start.addSecs(3600), start.addSecs(7200));
        QCOMPARE(hour.size(), 61);
        for (int i = 0; i < hour.size(); ++i) {
            QCOMPARE(hour.at(i).at, day.at(60 + i).at);
            QCOMPARE(hour.at(i).value, day.at(60 + i).value);
        }
        double lo = 1e9, hi = -1e9;
        for (const auto& s : day) {
            lo = qMin(lo, s.value);
            hi = qMax(hi, s.value);
        }
        QVERIFY2(lo >= 115.0 * 0.98 - 0.05 && hi <= 115.0 * 1.02 + 0.05, qPrintable(QString("%1 %2").arg(lo).arg(hi)));
        QVERIFY2(hi - lo > 115.0 * 0.01, "the curve is flat");
        // Another key, another curve.
        row.key = QStringLiteral("MEAS.T2.U");
        QVERIFY(CTavMeasHistory(row).samples(start, start.addSecs(3600)).at(30).value != day.at(30).value
                || CTavMeasHistory(row).samples(start, start.addSecs(3600)).at(40).value != day.at(40).value);
    }

    // Axis ticks: steps of 1, 2 or 5 times a power of ten, inside the range.
    void valueTicks_data()
    {
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<int>("count");
        QTest::addColumn<QVector<double>>("ticks");
        QTest::newRow("voltage with limits") << 102.6 << 127.4 << 5 << QVector<double>{105, 110, 115, 120, 125};
        QTest::newRow("around zero") << -2.3 << 3.1 << 6 << QVector<double>{-2, -1, 0, 1, 2, 3};
        QTest::newRow("fewer wanted") << -2.3 << 3.1 << 3 << QVector<double>{-2, 0, 2};
        QTest::newRow("power factor") << 0.84 << 1.01 << 4 << QVector<double>{0.85, 0.9, 0.95, 1.0};
        QTest::newRow("empty range") << 1.0 << 1.0 << 5 << QVector<double>{};
    }
    void valueTicks()
    {
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(int, count);
        QFETCH(QVector<double>, ticks);
        const QVector<double> got = CTavHistoryPlot::valueTicks(lo, hi, count);
        QCOMPARE(got.size(), ticks.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got.at(i) - ticks.at(i)) < 1e-9, qPrintable(QString::number(got.at(i))));
    }
};

QTEST_MAIN(TestTavhostHistoryWindow)
#include "tst_tavhost_historywindow.moc"
