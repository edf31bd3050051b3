// A document replaced under the operator's hands. Whatever the view is doing
// with the shown document (a double or triple click held, a drag, a keyboard
// selection, a find match, the object menu, the passport, the print
// preview), a new document arriving by any road takes the view's cursor and
// gesture with it, and the replaced one goes while the mouse keeps moving:
// no event reaches a document that is gone, and nothing of the view is left
// on it.
//
// TAV_SWAP_ROWS=<n> skips the rows of reports longer than n rows; the
// ThreadSanitizer build defaults to 1,000 (its 20,000-row rows take many minutes).
#include "../actions_menu/MenuHost.h"

#include "CTavDocumentPreparer.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"
#include "MessageBoxAnswerer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <climits>

namespace {

enum Gesture { DoubleClick, TripleClick, Drag, ShiftArrows, FindMatch, ObjectMenu, Passport, PrintPreview };
enum Road { UpdateEvent, Reload, LocalOpen, Clear, NoPeriod };

const QString kServerName = QStringLiteral("reports/day.html");
// The new version: what must hold is the replaced document's end, which a
// long report draws out; a short new one keeps each row's second
// preparation cheap.
const int kNewRows = 1000;

// A table report; every row names its version, so that no row of one
// version passes for the other's. The first rows link to an object.
QString report(int rows, const QString& version)
{
    QString html = QStringLiteral("<p>Сводка %1</p><table border=\"1\">").arg(version);
    for (int i = 0; i < rows; ++i) {
        const QString valve = i < 10 ? QStringLiteral("<a href=\"keylink=M7\">Задвижка</a>") : QStringLiteral("Задвижка");
        html += QStringLiteral("<tr><td>Насос %1 %2</td><td>%3 открыта</td></tr>").arg(i).arg(version, valve);
    }
    return html + QStringLiteral("</table>");
}

// The plain text a report shows, made once per report.
QString plainText(int rows, const QString& version)
{
    static QMap<QPair<int, QString>, QString> made;
    const QPair<int, QString> key(rows, version);
    if (!made.contains(key)) {
        QTextDocument doc;
        doc.setHtml(report(rows, version));
        made.insert(key, doc.toPlainText());
    }
    return made.value(key);
}

#ifndef TAV_SWAP_DEFAULT_ROWS
#define TAV_SWAP_DEFAULT_ROWS INT_MAX
#endif

int rowLimit()
{
    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("TAV_SWAP_ROWS", &ok);
    return ok && limit > 0 ? limit : TAV_SWAP_DEFAULT_ROWS;
}

// A mouse event as the window delivers it to w.
void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

// One row: the window showing the first report, the gesture made on it
// and the road that replaces it.
class SwapRun {
public:
    SwapRun(Gesture gesture, Road road, int rows)
        : m_gesture(gesture)
        , m_road(road)
        , m_rows(rows)
    {
    }

    LinkQTextEdit* edit() const { return f.edit(); }
    QWidget* viewport() const { return f.edit()->viewport(); }
    QWidget* passport() const { return f.view->findChild<QWidget*>(QStringLiteral("CPopKeyLinkPassport")); }

    // The window shown with the first report, settled.
    void open()
    {
        QVERIFY(m_dir.isValid());
        m_localPath = m_dir.filePath(QStringLiteral("day.html"));
        scriptModel(f.backend);
        f.backend.setHandler("ObjectHint", [](const TavRequest& req) {
            TavReply reply;
            reply.prm = TavMakeReply(0, "<Hint><Obj KeyLink=\"" + req.body + "\" name=\"Ток\"/></Hint>");
            return reply;
        });
        f.view->loadTables();
        f.view->resize(640, 480);
        f.view->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get()));
        QVERIFY(f.show(report(m_rows, QStringLiteral("v1")), kServerName));
        if (m_road == UpdateEvent)
            f.view->SetSubscriptionButton(true);
        if (m_road == Reload)
            f.view->m_params.setParams(QStringLiteral("file_server=") + m_localPath, QChar(','));
        // A word and a key link of the first rows, in turn.
        for (int row = 1; row <= 4; ++row)
            m_points << rowPoint(row, false) << rowPoint(row, true);
        QCOMPARE(f.view->m_document, edit()->document());
    }

    // Starts the gesture on the shown document.
    void begin()
    {
        const QPoint word = gesturePoint();
        switch (m_gesture) {
        case DoubleClick:
        case TripleClick:
        case PrintPreview:
            mouse(viewport(), QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
            mouse(viewport(), QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
            mouse(viewport(), QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
            mouse(viewport(), QEvent::MouseButtonDblClick, word, Qt::LeftButton, Qt::LeftButton);
            if (m_gesture == TripleClick) {
                mouse(viewport(), QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
                mouse(viewport(), QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
            } else if (m_gesture == PrintPreview) {
                // A word selected, then the preview opened.
                mouse(viewport(), QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
            }
            if (m_gesture == TripleClick)
                QVERIFY(edit()->textCursor().selectedText().startsWith(QStringLiteral("Насос 2 v1")));
            else
                QCOMPARE(edit()->textCursor().selectedText(), QStringLiteral("Насос"));
            break;
        case Drag:
            mouse(viewport(), QEvent::MouseButtonPress, m_points.at(0), Qt::LeftButton, Qt::LeftButton);
            mouse(viewport(), QEvent::MouseMove, word, Qt::NoButton, Qt::LeftButton);
            QVERIFY(edit()->textCursor().hasSelection());
            break;
        case ShiftArrows:
            mouse(viewport(), QEvent::MouseButtonPress, word, Qt::LeftButton, Qt::LeftButton);
            mouse(viewport(), QEvent::MouseButtonRelease, word, Qt::LeftButton, Qt::NoButton);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(edit(), Qt::Key_Right, Qt::ShiftModifier);
            QVERIFY(edit()->textCursor().hasSelection());
            break;
        case FindMatch:
            f.view->m_findEdit->setText(QStringLiteral("Задвижка"));
            f.view->OnActNextClick(false);
            f.view->OnActNextClick(false);
            QCOMPARE(edit()->textCursor().selectedText(), QStringLiteral("Задвижка"));
            break;
        case ObjectMenu:
        case Passport: {
            // The operator's right-click on a key link: the press, then the
            // view's context-menu request.
            const QPoint link = m_points.at(3);
            mouse(viewport(), QEvent::MouseButtonPress, link, Qt::RightButton, Qt::RightButton);
            mouse(viewport(), QEvent::MouseButtonRelease, link, Qt::RightButton, Qt::NoButton);
            f.view->slotCustomMenuRequested(link);
            QVERIFY(f.view->m_contextMenu->isVisible());
            QVERIFY(f.view->m_actShowPassport->isEnabled());
            if (m_gesture == Passport) {
                f.view->m_contextMenu->hide();
                f.view->OnShowPassportAction();
                QVERIFY(passport() && passport()->isVisible());
                // Open on the object's model: its properties are listed.
                const auto* properties = passport()->findChild<QTreeView*>(QStringLiteral("tV_Prop"));
                QVERIFY(properties && properties->model() && properties->model()->rowCount() > 0);
            }
            break;
        }
        }
    }

    // The road that replaces the shown document.
    void trigger()
    {
        switch (m_road) {
        case UpdateEvent:
        case Reload: {
            if (m_road == Reload) {
                // The operator's copy goes up; the server then announces
                // the file, recalculated.
                QVERIFY(writeFile(m_localPath, report(kNewRows, QStringLiteral("v2")).toUtf8()));
                f.view->OnReloadServerFileClick(false);
                QVERIFY(f.view->m_reloadRequested);
            }
            f.serve("reports", "day.html", report(kNewRows, QStringLiteral("v2")));
            MDXCliParam* msg = docEvent(621, "DIR=(reports),FNAME=day.html");
            QCOMPARE(f.view->MessageData(msg), 1);
            MDXPrmFree(msg);
            QVERIFY(f.view->m_preparer->isPending());
            break;
        }
        case LocalOpen:
            QVERIFY(writeFile(m_localPath, report(kNewRows, QStringLiteral("v2")).toUtf8()));
            f.view->slot_fileDialogSelected(m_localPath);
            QVERIFY(f.view->m_preparer->isPending());
            break;
        case Clear:
            f.view->ClearHtmlOnClick(false);
            break;
        case NoPeriod:
            f.view->OnNoSelectTimeButtonClick(false);
            QVERIFY(f.view->m_preparer->isPending());
            break;
        }
    }

    // One more event of the gesture under way.
    void step()
    {
        ++m_steps;
        step(m_points.at(m_steps % m_points.size()) + QPoint(m_steps % 5 * 3, 0));
    }

    void step(const QPoint& at)
    {
        switch (m_gesture) {
        case DoubleClick:
        case TripleClick:
        case Drag:
            mouse(viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
            break;
        case ShiftArrows:
        case FindMatch:
            QTest::keyClick(edit(), Qt::Key_Right, Qt::ShiftModifier);
            break;
        case ObjectMenu:
        case Passport:
            mouse(viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
            break;
        case PrintPreview:
            // The modal preview keeps the operator's input from the view.
            break;
        }
        if (edit()->textCursor().document() != edit()->document())
            ++m_strayCursors;
    }

    // Steps that left the view's cursor on a document it does not show.
    int strayCursors() const { return m_strayCursors; }

    // Triggers the road, then goes on with the gesture until the request
    // has settled and the replaced document is gone (in the print
    // preview's modal loop for that row). What went wrong, or empty.
    QString replace(const QPointer<QTextDocument>& old)
    {
        if (m_gesture != PrintPreview)
            return replaceAndWait(old);
        QString failure = QStringLiteral("the print preview did not open");
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
            auto* pages = dialog ? dialog->findChild<QPrintPreviewWidget*>() : nullptr;
            if (ran || !pages || pages->pageCount() == 0)
                return;
            ran = true;
            failure = replaceAndWait(old);
            dialog->reject();
        });
        poll.start(10);
        f.view->OnPrintPreviewClick(false);
        return failure;
    }

    // More of the gesture on the new document, its release, then a
    // Shift+click: what the text control kept of a gesture would make its
    // cursor now.
    void finish()
    {
        f.view->m_contextMenu->hide();
        const bool held = m_gesture == DoubleClick || m_gesture == TripleClick || m_gesture == Drag;
        if (held) {
            step();
            step();
            mouse(viewport(), QEvent::MouseButtonRelease, m_points.at(1), Qt::LeftButton, Qt::NoButton);
        }
        mouse(viewport(), QEvent::MouseButtonPress, m_points.at(4), Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
        mouse(viewport(), QEvent::MouseMove, m_points.at(5), Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
        mouse(viewport(), QEvent::MouseButtonRelease, m_points.at(5), Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
        QTest::qWait(2);
    }

    DocFixture f;
    MessageBoxAnswerer boxes;

private:
    QPoint gesturePoint() const { return m_points.at(2); }

    // Inside the first word of a row, or inside its key link (the next cell).
    QPoint rowPoint(int row, bool link) const
    {
        QTextCursor at = edit()->document()->find(QStringLiteral("Насос %1 ").arg(row));
        if (at.isNull())
            return QPoint(-1, -1);
        at.setPosition(at.selectionStart());
        if (link)
            at.movePosition(QTextCursor::NextBlock);
        at.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 2);
        return edit()->cursorRect(at).center();
    }

    QString replaceAndWait(const QPointer<QTextDocument>& old)
    {
        // The operator's next event comes right after the swap, before the
        // event loop comes round to the replaced document, with the mouse
        // still where the gesture began: a word or line the text control
        // kept of the replaced document would become its cursor there.
        QObject hook;
        QObject::connect(f.view->m_preparer, &CTavDocumentPreparer::settled, &hook, [this] { step(gesturePoint()); });
        trigger();
        QElapsedTimer clock;
        clock.start();
        do {
            step();
            QTest::qWait(2);
            // Before the next event could reach what the cursor points to.
            if (m_strayCursors > 0)
                return QStringLiteral("the view's cursor was left on a document it does not show");
            if (clock.elapsed() > 60000)
                return QStringLiteral("the replaced document still there after 60 s");
        } while (f.view->m_preparer->isPending() || (m_road != Clear && old));
        return QString();
    }

    Gesture m_gesture;
    Road m_road;
    int m_rows;
    QTemporaryDir m_dir;
    QString m_localPath;
    QList<QPoint> m_points;
    int m_steps = 0;
    int m_strayCursors = 0;
};

} // namespace

class TestSwapGesture : public QObject {
    Q_OBJECT
private slots:
    void replacedUnderGesture_data();
    void replacedUnderGesture();
};

void TestSwapGesture::replacedUnderGesture_data()
{
    QTest::addColumn<int>("gesture");
    QTest::addColumn<int>("road");
    QTest::addColumn<int>("rows");

    const struct {
        Gesture gesture;
        const char* name;
    } gestures[] = {{DoubleClick, "double-click held on a word"},
                    {TripleClick, "triple-click held on a line"},
                    {Drag, "drag held"},
                    {ShiftArrows, "Shift+arrows selection"},
                    {FindMatch, "find match selected"},
                    {ObjectMenu, "object menu open"},
                    {Passport, "passport open"},
                    {PrintPreview, "print preview open"}};
    const struct {
        Road road;
        const char* name;
    } roads[] = {{UpdateEvent, "update event"},
                 {Reload, "reload"},
                 {LocalOpen, "local open"},
                 {Clear, "clear"},
                 {NoPeriod, "no period"}};
    for (int rows : {1000, 20000}) {
        for (const auto& g : gestures) {
            for (const auto& r : roads) {
                const QByteArray name = QByteArray(g.name) + ", " + r.name + ", " + QByteArray::number(rows) + " rows";
                QTest::newRow(name.constData()) << int(g.gesture) << int(r.road) << rows;
            }
        }
    }
}

void TestSwapGesture::replacedUnderGesture()
{
    QFETCH(int, gesture);
    QFETCH(int, road);
    QFETCH(int, rows);
    if (rows > rowLimit())
        QSKIP("a report longer than TAV_SWAP_ROWS (1000 by default under ThreadSanitizer)");

    SwapRun run(Gesture(gesture), Road(road), rows);
    run.open();
    if (QTest::currentTestFailed())
        return;
    run.begin();
    if (QTest::currentTestFailed())
        return;
    QPointer<QTextDocument> old = run.edit()->document();
    const QString failure = run.replace(old);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    run.finish();

    LinkQTextEdit* edit = run.edit();
    const QString expected = road == Clear      ? QString()
                             : road == NoPeriod ? plainText(rows, QStringLiteral("v1"))
                                                : plainText(kNewRows, QStringLiteral("v2"));
    QCOMPARE(run.strayCursors(), 0);
    QCOMPARE(edit->toPlainText(), expected);
    QCOMPARE(edit->textCursor().document(), edit->document());
    QCOMPARE(run.f.view->m_document, edit->document());
    if (road == Clear) {
        // Emptied in place.
        QCOMPARE(edit->document(), old.data());
    } else {
        QVERIFY(old.isNull());
        QCOMPARE(run.f.view->m_preparer->lastOutcome(), CTavDocumentPreparer::Shown);
    }
    QVERIFY(run.boxes.seen.isEmpty());
}

QTEST_MAIN(TestSwapGesture)
#include "tst_swapgesture.moc"
