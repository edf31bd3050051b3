// The toolbar and the find bar: entries and their order, icons, tool tips,
// shortcuts and what each entry is wired to; the icon collection.
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "LinkQTextEdit.h"
#include "MessageBoxAnswerer.h"

#include <CTavFileDialog.h>

#include <QAction>
#include <algorithm>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QResource>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

namespace {

// The caller passes the size of the stored picture, so no scaling enters the comparison. Both this
// and resourceImage convert to ARGB32, because images of different formats do not compare equal
// even when their pixels match.
QImage iconImage(const QIcon& icon, QSize size)
{
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const QString& path)
{
    return QImage(path).convertToFormat(QImage::Format_ARGB32);
}

// Searches all descendants by type and returns null unless there is exactly one bar, so a test
// that verifies the pointer also proves that the view has no second toolbar.
QToolBar* toolBarOf(CTavViewHtml* view)
{
    const auto bars = view->findChildren<QToolBar*>();
    return bars.size() == 1 ? bars.first() : nullptr;
}

} // namespace

// Each test builds its own DocFixture, so nothing a test toggles, loads or clears reaches another
// test or data row. Within one test the steps do share a view, and their order matters there.
class TestToolBar : public QObject {
    Q_OBJECT
private slots:
    void iconCollection_data();
    void iconCollection();
    void toolBarItself();
    void entriesInOrder();
    void actions_data();
    void actions();
    void findBar();
    void printButton();
    void entriesReachTheirSlots();
    void shortcutsFromTheKeyboard();
    void focusChain_data();
    void focusChain();
};

// The sizes are those of the stored pictures in pixels. The other tests ask icons for a pixmap at
// these same sizes, so a picture redrawn at another size needs its figure changed here and there.
void TestToolBar::iconCollection_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Find") << ":/Find" << QSize(16, 16);
    QTest::newRow("findNext") << ":/findNext" << QSize(16, 14);
    QTest::newRow("findPrev") << ":/findPrev" << QSize(16, 14);
    QTest::newRow("Clear") << ":/Clear" << QSize(16, 16);
    QTest::newRow("AutoUpdate") << ":/AutoUpdate" << QSize(16, 16);
    QTest::newRow("LoadHtml") << ":/LoadHtml" << QSize(24, 24);
    QTest::newRow("Reload") << ":/Reload" << QSize(16, 16);
    QTest::newRow("Preview") << ":/Preview" << QSize(24, 24);
    QTest::newRow("Printer") << ":/Printer" << QSize(16, 16);
    QTest::newRow("SaveHtml") << ":/SaveHtml" << QSize(16, 16);
}

void TestToolBar::iconCollection()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    DocFixture f;   // the window registers the collection in a static build too
    // The lookup has to come after the fixture is built, since a static build has no such
    // collection registered before that.
    QResource resource(path);
    QVERIFY(resource.isValid());
    // Reading a picture through its path unpacks a compressed entry without notice, so only this
    // direct check sees how the entry is stored.
    QCOMPARE(resource.compressionAlgorithm(), QResource::NoCompression);
    QImageReader reader(path);
    // The format is asked before read(), because a reader that has already read its image may
    // report none.
    QCOMPARE(reader.format(), QByteArray("png"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), size);
    QVERIFY(image.hasAlphaChannel());
}

void TestToolBar::toolBarItself()
{
    DocFixture f;
    QToolBar* bar = toolBarOf(f.view.get());
    QVERIFY(bar);
    QCOMPARE(bar->parent(), f.view.get());
    QCOMPARE(bar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QCOMPARE(bar->layout()->spacing(), 1);
    QCOMPARE(f.view->toolBarArea(bar), Qt::TopToolBarArea);
    // With both empty the bar cannot be looked up by name, which is why toolBarOf goes by type.
    QVERIFY(bar->windowTitle().isEmpty());
    QVERIFY(bar->objectName().isEmpty());
}

// Positions count the separators too: eleven entries, four of them separators. actions_data uses
// the same indexes (0, 1, 3, 5, 6), so inserting or moving an entry means changing both tests.
void TestToolBar::entriesInOrder()
{
    DocFixture f;
    QToolBar* bar = toolBarOf(f.view.get());
    QVERIFY(bar);
    const QList<QAction*> entries = bar->actions();
    QCOMPARE(entries.size(), 11);
    QCOMPARE(entries.at(0), f.view->m_actLoadHtml);
    QCOMPARE(entries.at(1), f.view->m_actSaveHtml);
    QVERIFY(entries.at(2)->isSeparator());
    QCOMPARE(entries.at(3), f.view->m_actClear);
    QVERIFY(entries.at(4)->isSeparator());
    QCOMPARE(entries.at(5), f.view->m_actAutoUpdate);
    QCOMPARE(entries.at(6), f.view->m_actReload);
    QVERIFY(entries.at(7)->isSeparator());
    // A widget placed on a toolbar is represented there by an action of its own; widgetForAction
    // leads from that action back to the widget the view holds.
    QCOMPARE(bar->widgetForAction(entries.at(8)), f.view->m_findWidget);
    QVERIFY(entries.at(9)->isSeparator());
    QCOMPARE(bar->widgetForAction(entries.at(10)), static_cast<QWidget*>(f.view->m_printButton));
}

// The column "entry" is the position in the bar with separators counted, so clear is 3 and not 2.
// The text column is checked against both the action's text and its tool tip, and where there is a
// shortcut the text spells it out, so the two columns must change together.
void TestToolBar::actions_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QSize>("iconSize");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QKeySequence>("shortcut");
    QTest::addColumn<bool>("checkable");

    QTest::newRow("load") << 0 << ":/LoadHtml" << QSize(24, 24) << "Загрузить локальный Html-документ" << QKeySequence()
                          << false;
    QTest::newRow("save") << 1 << ":/SaveHtml" << QSize(16, 16) << "Сохранить Html-документ на локальной машине"
                          << QKeySequence() << false;
    QTest::newRow("clear") << 3 << ":/Clear" << QSize(16, 16) << "Очистить экран" << QKeySequence() << false;
    QTest::newRow("auto-update") << 5 << ":/AutoUpdate" << QSize(16, 16) << "Автоматическое обновление (Ctrl+A)"
                                 << QKeySequence(QStringLiteral("Ctrl+A")) << true;
    QTest::newRow("reload") << 6 << ":/Reload" << QSize(16, 16) << "Перезагрузить серверный файл (F5)"
                            << QKeySequence(QStringLiteral("F5")) << false;
}

void TestToolBar::actions()
{
    QFETCH(int, entry);
    QFETCH(QString, icon);
    QFETCH(QSize, iconSize);
    QFETCH(QString, text);
    QFETCH(QKeySequence, shortcut);
    QFETCH(bool, checkable);

    DocFixture f;
    QAction* action = toolBarOf(f.view.get())->actions().at(entry);
    QCOMPARE(action->parent(), f.view.get());
    QCOMPARE(action->text(), text);
    QCOMPARE(action->toolTip(), text);
    QCOMPARE(action->shortcut(), shortcut);
    QCOMPARE(action->isCheckable(), checkable);
    // No row expects a checked action: auto-update is checkable but starts off in a fresh view,
    // and so reload, which auto-update disables, starts enabled.
    QVERIFY(!action->isChecked());
    QVERIFY(action->isEnabled());
    QCOMPARE(iconImage(action->icon(), iconSize), resourceImage(icon));
}

void TestToolBar::findBar()
{
    DocFixture f;
    QWidget* bar = f.view->m_findWidget;
    QCOMPARE(bar->objectName(), QStringLiteral("widget"));
    // Adding a widget to a toolbar makes the bar its parent, so the find widget belongs to the bar
    // and not directly to the window.
    QCOMPARE(bar->parentWidget(), static_cast<QWidget*>(toolBarOf(f.view.get())));
    // The cast gives null for any other layout class, so one comparison checks both the class and
    // that the member points to the layout really installed.
    QCOMPARE(f.view->m_findLayout, qobject_cast<QHBoxLayout*>(bar->layout()));
    QCOMPARE(f.view->m_findLayout->objectName(), QStringLiteral("horizontalLayout"));
    QCOMPARE(f.view->m_findLayout->contentsMargins(), QMargins(0, 0, 0, 0));

    // Exactly four items means that no stretch or spacer sits between the label, the edit and the
    // two buttons.
    QCOMPARE(f.view->m_findLayout->count(), 4);
    QCOMPARE(f.view->m_findLayout->itemAt(0)->widget(), static_cast<QWidget*>(f.view->m_findLabel));
    QCOMPARE(f.view->m_findLayout->itemAt(1)->widget(), static_cast<QWidget*>(f.view->m_findEdit));
    QCOMPARE(f.view->m_findLayout->itemAt(2)->widget(), static_cast<QWidget*>(f.view->m_findNextButton));
    QCOMPARE(f.view->m_findLayout->itemAt(3)->widget(), static_cast<QWidget*>(f.view->m_findPrevButton));
    for (QWidget* w : {static_cast<QWidget*>(f.view->m_findLabel), static_cast<QWidget*>(f.view->m_findEdit),
                       static_cast<QWidget*>(f.view->m_findNextButton), static_cast<QWidget*>(f.view->m_findPrevButton)})
        QCOMPARE(w->parentWidget(), bar);

    QCOMPARE(f.view->m_findLabel->objectName(), QStringLiteral("lb_Find"));
    QCOMPARE(f.view->m_findLabel->text(), QStringLiteral(" Найти"));
    // A line edit left to itself expands horizontally and is fixed vertically, so these two checks
    // hold only because the policy is set explicitly.
    QCOMPARE(f.view->m_findEdit->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(f.view->m_findEdit->sizePolicy().verticalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(f.view->m_findEdit->alignment(), Qt::AlignCenter);

    QCOMPARE(f.view->m_findNextButton->toolTip(), QStringLiteral("Найти следующее (F3)"));
    QCOMPARE(f.view->m_findPrevButton->toolTip(), QStringLiteral("Найти предыдущее (Shift+F3)"));
    QCOMPARE(f.view->m_findNextButton->shortcut(), QKeySequence(QStringLiteral("F3")));
    QCOMPARE(f.view->m_findPrevButton->shortcut(), QKeySequence(QStringLiteral("Shift+F3")));
    QCOMPARE(f.view->m_findEdit->toolTip(), QStringLiteral("Текст для поиска (Ctrl+F)"));
    QVERIFY(!f.view->m_findNextButton->isCheckable());
    QVERIFY(!f.view->m_findPrevButton->isCheckable());
    QCOMPARE(iconImage(f.view->m_findNextButton->icon(), QSize(16, 14)), resourceImage(QStringLiteral(":/findNext")));
    QCOMPARE(iconImage(f.view->m_findPrevButton->icon(), QSize(16, 14)), resourceImage(QStringLiteral(":/findPrev")));
}

void TestToolBar::printButton()
{
    DocFixture f;
    QToolButton* button = f.view->m_printButton;
    QCOMPARE(button->parentWidget(), static_cast<QWidget*>(toolBarOf(f.view.get())));
    QCOMPARE(button->toolTip(), QStringLiteral("Предпросмотр и печать (Ctrl+P)"));
    QCOMPARE(button->shortcut(), QKeySequence(QStringLiteral("Ctrl+P")));
    QVERIFY(!button->isCheckable());
    QCOMPARE(iconImage(button->icon(), QSize(16, 16)), resourceImage(QStringLiteral(":/Printer")));
}

// All steps run on one view, each from the state the previous one left. Clearing comes last
// because it empties the report that the search steps need.
void TestToolBar::entriesReachTheirSlots()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>a foo b foo</p>")));

    // The visibility check runs right after trigger() returns, so the dialog has to open without
    // blocking. It is hidden again before the next one is opened.
    f.view->m_actLoadHtml->trigger();
    QVERIFY(f.view->m_openFileDialog->isVisible());
    f.view->m_openFileDialog->hide();
    f.view->m_actSaveHtml->trigger();
    QVERIFY(f.view->m_saveFileDialog->isVisible());
    f.view->m_saveFileDialog->hide();

    // In "a foo b foo" the matches start at positions 2 and 8. The first search forward selects
    // the one at 2; searching back from there finds nothing earlier and wraps round to the last
    // match, at 8.
    f.view->m_findEdit->setText(QStringLiteral("foo"));
    f.view->m_findNextButton->click();
    QCOMPARE(f.edit()->textCursor().selectionStart(), 2);
    f.view->m_findPrevButton->click();
    QCOMPARE(f.edit()->textCursor().selectionStart(), 8);

    // Switching auto-update on disables reload and also empties the search text.
    f.view->m_actAutoUpdate->trigger();
    QVERIFY(!f.view->m_actReload->isEnabled());
    QVERIFY(f.view->m_findEdit->text().isEmpty());
    // Switched off again, since a disabled action ignores trigger() and the reload step below
    // would do nothing.
    f.view->m_actAutoUpdate->trigger();

    // Has to exist before the reload is triggered: the reload brings up a message box, and without
    // an answer the test would wait on it.
    MessageBoxAnswerer boxes({QMessageBox::Ok});
    f.view->m_actReload->trigger();
    QVERIFY(f.view->m_reloadRequested);
    QCOMPARE(boxes.seen.size(), 1);

    f.view->m_actClear->trigger();
    QVERIFY(f.viewText().isEmpty());
    QCOMPARE(f.view->m_title, QStringLiteral("Модуль просмотра документа Html"));
}

void TestToolBar::shortcutsFromTheKeyboard()
{
    DocFixture f;
    f.view->show();
    // Shortcuts are matched only in the active window, so being shown is not enough here; the test
    // waits for activation before it sends a key.
    QApplication::setActiveWindow(f.view.get());
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));

    f.edit()->setFocus();
    MessageBoxAnswerer boxes({QMessageBox::Ok});
    QTest::keyClick(f.edit(), Qt::Key_F5);
    QTRY_VERIFY(f.view->m_reloadRequested);
    QTRY_COMPARE(boxes.seen.size(), 1);
    // The modal box must be gone before the next key, because while it is up it blocks input to
    // the window. The box also took the activation, so the window is made active again below.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QApplication::setActiveWindow(f.view.get());
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));

    // The editors take Ctrl+A for select-all; elsewhere it toggles auto-update.
    f.view->m_findNextButton->setFocus();
    QTest::keyClick(f.view->m_findNextButton, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(f.view->m_actAutoUpdate->isChecked());
    QVERIFY(!f.view->m_actReload->isEnabled());
}

// From the report, Ctrl+Tab (the report keeps plain Tab as text) and then
// Tab visit every toolbar control left to right and come back to the
// report; Ctrl+Shift+Tab and Shift+Tab walk the same chain backwards.
void TestToolBar::focusChain_data()
{
    QTest::addColumn<bool>("forward");
    QTest::newRow("Ctrl+Tab, then Tab") << true;
    QTest::newRow("Ctrl+Shift+Tab, then Shift+Tab") << false;
}

void TestToolBar::focusChain()
{
    QFETCH(bool, forward);
    DocFixture f;
    // Entries that do not fit on a toolbar are hidden and cannot take focus, so the width matters
    // to the chain expected below.
    f.view->resize(990, 602);
    f.view->show();
    QApplication::setActiveWindow(f.view.get());
    QVERIFY(QTest::qWaitForWindowActive(f.view.get()));
    QVERIFY(f.show(QStringLiteral("<p>a foo b</p>")));

    QToolBar* bar = toolBarOf(f.view.get());
    QList<QWidget*> expected;
    // The actions themselves take no focus; the buttons the bar made for them do, so those go into
    // the list. The separators and the find label are no stops.
    for (QAction* a : {f.view->m_actLoadHtml, f.view->m_actSaveHtml, f.view->m_actClear, f.view->m_actAutoUpdate,
                       f.view->m_actReload})
        expected << bar->widgetForAction(a);
    expected << f.view->m_findEdit << f.view->m_findNextButton << f.view->m_findPrevButton << f.view->m_printButton;
    // Reversed before the report is appended: in both directions the walk ends in the report, so
    // it has to stay the tenth and last stop.
    if (!forward)
        std::reverse(expected.begin(), expected.end());
    expected << f.edit();

    f.edit()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.edit()));
    const QString text = f.viewText();
    // Plain Tab stays in the report, as text.
    QTest::keyClick(f.edit(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f.edit()));
    // The cursor stands at the start of the report, so the tab becomes its first character.
    QCOMPARE(f.viewText(), QString(QLatin1Char('\t') + text));

    QList<QWidget*> visited;
    // Only the step out of the report needs Ctrl; from the toolbar controls the loop below uses
    // the plain key. Qt delivers Tab with Shift as Key_Backtab, hence the other key code for the
    // way back.
    QTest::keyClick(f.edit(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                    forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
    visited << QApplication::focusWidget();
    // Stops on reaching the report or after as many stops as expected, so a chain that never
    // returns to the report ends in a failed comparison and not in an endless loop.
    while (visited.size() < expected.size() && visited.last() != f.edit()) {
        QTest::keyClick(visited.last(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
        visited << QApplication::focusWidget();
    }
    QCOMPARE(visited, expected);
    // Still just the one tab from the plain key: the Ctrl step left the report without typing into
    // it.
    QCOMPARE(f.viewText(), QString(QLatin1Char('\t') + text));
}

QTEST_MAIN(TestToolBar)
#include "tst_toolbar.moc"
