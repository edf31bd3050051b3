/*
 * Checks the submenu of links that a right-click on an anchor builds, from the server's table to
 * the command the host application receives. Most tests open a viewer on a scripted server through
 * rightClicked, then trigger menu entries and compare what runRequested carried. Longer link sets
 * also go through openAllLinks, which opens the dialog with the complete list. The expected texts
 * come from formText, which must number the links just as manyLinks does.
 */
#include "MenuHost.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QWidgetAction>
#include <QtTest>

namespace {

// One row of runRequest: what the server is given, whether Ctrl is held, and what must come out as
// entry data and as command.
struct RunCase {
    QString key;
    QString target;
    bool ctrl = false;
    QString data;        // the entry's data text
    QByteArray command;  // as the host receives it (session codec)
};

// A shown viewer whose key has the links given, right-clicked on it.
std::unique_ptr<MenuHost> rightClicked(const QString& key, const QByteArray& table)
{
    auto host = std::make_unique<MenuHost>();
    // Both scripts must be in place first: open loads the model tables and the right-click asks
    // for the links. The key is encoded in Windows-1251 because that is how it arrives in the
    // CalcExec request, and a key that did not match would get status 1. Null is returned when the
    // window does not appear, so callers check the result.
    scriptModel(host->backend);
    scriptLinks(host->backend, {{MenuModel::cp1251(key), table}});
    const QString target = QStringLiteral("keylink=") + key;
    if (!host->open({target}))
        return nullptr;
    host->rightClick(target);
    return host;
}

// A links table of n entries "Форма 000000" ... (target forms/fK.frm), sent
// in a scattered order; made with the MDX library itself, which is fast
// at a size that the generic table builder is not.
QByteArray manyLinks(int n)
{
    CMDArray t;
    // The order of these three calls gives the field numbers 0, 1 and 2 used in the loop.
    MDAFldAdd(t.m_h, "KeyLink", MDX_T_TEXT);
    MDAFldAdd(t.m_h, "target", MDX_T_TEXT);
    MDAFldAdd(t.m_h, "text", MDX_T_TEXT);
    const QByteArray form = MenuModel::cp1251(QStringLiteral("Форма "));
    for (int i = 0; i < n; ++i) {
        // For n = 31 the numbers start 0, 14, 28, 11. The order stays a permutation as long as n
        // is no multiple of 7919. The product is taken in 64 bits because it would pass the int
        // range from i = 271182 on.
        const int k = int(qint64(i) * 7919 % n);   // a permutation: 7919 is a prime
        const QByteArray target = "forms/f" + QByteArray::number(k) + ".frm";
        // Padding to six digits makes the order by text equal the order by number: 4 gives 000004,
        // which sorts before 000040. This holds for n up to 1,000,000.
        const QByteArray text = form + QByteArray::number(k).rightJustified(6, '0');
        MDXRec* rec = MDARecAdd(t.m_h);
        MDRSetText(MDRFldByNum(t.m_h, 0), rec, "K", -1);
        MDRSetText(MDRFldByNum(t.m_h, 1), rec, target.constData(), target.size());
        MDRSetText(MDRFldByNum(t.m_h, 2), rec, text.constData(), text.size());
    }
    std::string packed;
    MDXArrayPack(t.m_h, packed);
    // Copied with its size, so the result outlives packed and a zero byte inside would not cut it
    // short.
    return QByteArray(packed.data(), int(packed.size()));
}

// Turns the spy's records into a plain list, so one comparison checks the number of runs and all
// their arguments together.
QList<QVariantList> runRequests(const QSignalSpy& spy)
{
    QList<QVariantList> out;
    for (const QList<QVariant>& args : spy)
        out.append(args);
    return out;
}

} // namespace

// Lets a RunCase travel through QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(RunCase)

class TestLinksMenu : public QObject {
    Q_OBJECT
private slots:
    void entriesOrderedByText();
    void runRequest_data();
    void runRequest();
    void calculationOutcomes_data();
    void calculationOutcomes();
    void calculationRequest();
    void ignoredSenders();
    void cappedEntries_data();
    void cappedEntries();
    void allLinksList_data();
    void allLinksList();
    void allLinksAskedWhenChosen();
};

// The links are sent in the order Б, А, В and must appear as А, Б, В, each with its own target
// still attached.
void TestLinksMenu::entriesOrderedByText()
{
    auto host = rightClicked("K7", linksTable({{"forms/b.frm", "Б-форма"}, {"forms/a.frm", "А-форма"},
                                               {"forms/c.frm", "В-форма"}}));
    QVERIFY(host);
    QMenu* links = host->view->m_linksMenu;
    QVERIFY(links && links->isEnabled());
    QStringList texts, data;
    for (QAction* a : links->actions()) {
        texts << a->text();
        data << a->data().toString();
        QVERIFY(a->shortcut().isEmpty());
        QVERIFY(a->icon().isNull());
        // Owned by the submenu, so the entries go when it is deleted.
        QCOMPARE(a->parent(), links);
    }
    QCOMPARE(texts, QStringList({"А-форма", "Б-форма", "В-форма"}));
    QCOMPARE(data, QStringList({"forms/a.frm,K7", "forms/b.frm,K7", "forms/c.frm,K7"}));

    // Every entry reaches the slot.
    QSignalSpy runs(&host->app, &CTavCliApp::runRequested);
    for (QAction* a : links->actions())
        a->trigger();
    QCOMPARE(runs.count(), 3);
    // The second run, third argument: the command. The data text joins target and key with a
    // comma, the command joins them with ";object=".
    QCOMPARE(runs.at(1).at(2).toByteArray(), QByteArray("forms/b.frm;object=K7"));
    host->closeMenus();
}

void TestLinksMenu::runRequest_data()
{
    QTest::addColumn<RunCase>("c");
    auto row = [](const char* name, RunCase c) { QTest::newRow(name) << c; };
    row("form", {"K7", "forms/f1.frm", false, "forms/f1.frm,K7", "forms/f1.frm;object=K7"});
    row("form, Ctrl held", {"K7", "forms/f1.frm", true, "forms/f1.frm,K7", "forms/f1.frm;object=K7"});
    // This row and the next rule out splitting the data text at a comma. Here the last comma
    // separates target and key, in "forms/f1.frm,K,7" it is the first, and both commands must
    // still come out right.
    row("comma in the target", {"K7", "forms/a,b.frm", false, "forms/a,b.frm,K7", "forms/a,b.frm;object=K7"});
    row("comma in the key", {"K,7", "forms/f1.frm", false, "forms/f1.frm,K,7", "forms/f1.frm;object=K,7"});
    // An empty target is still a link: the entry exists and its command starts with the separator.
    row("empty target", {"K7", "", false, ",K7", ";object=K7"});
    // A target holding %2 must come through unchanged; filling in the texts with chained arg calls
    // could replace it by the key.
    row("placeholder text in the target", {"K7", "forms/%2.frm", false, "forms/%2.frm,K7", "forms/%2.frm;object=K7"});
    row("Cyrillic target and key", {"Ключ", "формы/ф1.frm", false, "формы/ф1.frm,Ключ",
                                    MenuModel::cp1251("формы/ф1.frm;object=Ключ")});
}

void TestLinksMenu::runRequest()
{
    QFETCH(RunCase, c);
    auto host = rightClicked(c.key, linksTable({{c.target, "Форма"}}));
    QVERIFY(host);
    QMenu* links = host->view->m_linksMenu;
    QVERIFY(links);
    QCOMPARE(links->actions().size(), 1);
    QAction* entry = links->actions().first();
    // The type is compared too, since toString would also accept other types that convert to text.
    QCOMPARE(entry->data().userType(), int(QMetaType::QString));
    QCOMPARE(entry->data().toString(), c.data);

    QSignalSpy runs(&host->app, &CTavCliApp::runRequested);
    if (c.ctrl) {
        // trigger() carries no modifiers, so Ctrl has to be held in the application's keyboard
        // state, which the next line confirms before the entry runs.
        QTest::keyPress(host->view.get(), Qt::Key_Control, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::ControlModifier);
    }
    entry->trigger();
    // Released again, or the rows that follow would start with Ctrl held.
    if (c.ctrl)
        QTest::keyRelease(host->view.get(), Qt::Key_Control, Qt::NoModifier);

    // Exactly one run is expected. Its first argument is 1 with Ctrl and 0 without; the command
    // itself does not depend on Ctrl.
    QCOMPARE(runRequests(runs), QList<QVariantList>({{c.ctrl ? 1 : 0, QByteArray("RUN_FILE"), c.command}}));
    host->closeMenus();
}

void TestLinksMenu::calculationOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("table");
    // What CreateLinkMenu must return. It tells a failed request (false) from a valid answer that
    // yields no entries (true).
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("entries");

    QTest::newRow("failed calculation") << 1 << QByteArray() << false << 0;
    QTest::newRow("answer that does not unpack") << 0 << QByteArray("garbage") << false << 0;
    QTest::newRow("no links") << 0 << linksTable({}) << true << 0;
    // Without the text field the row cannot become an entry, yet the answer counts as valid.
    QTest::newRow("two fields only") << 0
                                     << TavTestTable({{"KeyLink", MDX_T_TEXT}, {"target", MDX_T_TEXT}})
                                            .row({"K", "forms/f1.frm"})
                                            .pack()
                                     << true << 0;
    // Null values still make one entry. With the target empty, its data is just ",K7".
    QTest::newRow("absent texts read as empty")
        << 0
        << TavTestTable({{"KeyLink", MDX_T_TEXT}, {"target", MDX_T_TEXT}, {"text", MDX_T_TEXT}})
               .row({QVariant(), QVariant(), QVariant()})
               .pack()
        << true << 1;
}

void TestLinksMenu::calculationOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, table);
    QFETCH(bool, result);
    QFETCH(int, entries);

    MenuHost host;
    host.backend.setReply("CalcExec", status, table);
    CTavViewHtml* view = host.view.get();
    QMenu menu;
    // An entry already there, to show that the submenu is appended after it.
    menu.addAction(QStringLiteral("первый"));

    QCOMPARE(view->CreateLinkMenu(QStringLiteral("K7"), &menu, view, SLOT(OnLinksAction())), result);
    QVERIFY(view->m_linksMenu);
    QCOMPARE(view->m_linksMenu->parent(), &menu);
    // One entry from before plus the submenu, which is added even when the request failed; it is
    // then empty and disabled.
    QCOMPARE(menu.actions().size(), 2);
    QCOMPARE(menu.actions().last()->menu(), view->m_linksMenu);
    QCOMPARE(view->m_linksMenu->actions().size(), entries);
    QCOMPARE(view->m_linksMenu->isEnabled(), entries > 0);
    if (entries)
        QCOMPARE(view->m_linksMenu->actions().first()->data().toString(), QStringLiteral(",K7"));
    // Whatever the outcome, no reply may remain held after the call.
    QCOMPARE(host.session.heldReplies(), 0);
    // The submenu is a child of the local menu, which is destroyed before the host. Deleting it
    // here and clearing the member keeps the view from holding a dangling pointer.
    delete view->m_linksMenu;
    view->m_linksMenu = nullptr;
}

// Looks at the request rather than the menu: one field named arg with two rows, the calculation
// name first and then the key in Windows-1251.
void TestLinksMenu::calculationRequest()
{
    MenuHost host;
    host.backend.setReply("CalcExec", 0, linksTable({}));
    CTavViewHtml* view = host.view.get();
    QVERIFY(view->CreateLinkMenu(QStringLiteral("Ключ 1"), view->m_contextMenu, view, SLOT(OnLinksAction())));

    QCOMPARE(host.backend.requestCount("CalcExec"), 1);
    QList<QByteArray> names;
    QList<QVariantList> rows;
    QVERIFY(TavTestTable::unpack(host.backend.requests("CalcExec").first().body, &names, &rows));
    QCOMPARE(names, QList<QByteArray>({"arg"}));
    QCOMPARE(rows, QList<QVariantList>({{QByteArray("SrvReq_ObjectForms")}, {MenuModel::cp1251("Ключ 1")}}));
}

void TestLinksMenu::ignoredSenders()
{
    auto host = rightClicked("K7", linksTable({{"forms/f1.frm", "Форма"}}));
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    QSignalSpy runs(&host->app, &CTavCliApp::runRequested);

    // Called directly: no sender.
    view->OnLinksAction();

    // Senders that are no plain QAction, or whose data is not text, or that
    // carry no separate target and key.
    QWidgetAction widgetAction(nullptr);
    widgetAction.setData(QStringLiteral("forms/x.frm,K7"));
    QAction numberData;
    numberData.setData(7);
    QAction textOnly;
    // The same text a real entry for forms/x.frm and K7 would carry. It must not run, because the
    // text alone does not say where the target ends.
    textOnly.setData(QStringLiteral("forms/x.frm,K7"));
    for (QAction* a : {static_cast<QAction*>(&widgetAction), &numberData, &textOnly}) {
        // Connected for real, so that inside the slot sender() is this action.
        connect(a, &QAction::triggered, view, &CTavViewHtml::OnLinksAction);
        a->trigger();
    }
    QCOMPARE(runs.count(), 0);

    // No submenu: even a real entry does nothing.
    QAction* entry = view->m_linksMenu->actions().first();
    host->closeMenus();
    // Taken out of the submenu and freed from its parent, so the entry survives the delete below
    // and can still be triggered.
    view->m_linksMenu->removeAction(entry);
    entry->setParent(nullptr);
    delete view->m_linksMenu;
    view->m_linksMenu = nullptr;
    // The entry is still connected to the view and was valid a moment ago; the cleared m_linksMenu
    // is what must stop it.
    entry->trigger();
    QCOMPARE(runs.count(), 0);
    // It has no parent any more, so the test deletes it.
    delete entry;
}

// The list that the last entry opens, and what it shows.
struct AllLinks {
    // Becomes null once the dialog is deleted, which the tests use to see it go. The plain
    // pointers below are its children and must not be used after that.
    QPointer<QDialog> dialog;
    QLineEdit* filter = nullptr;
    QListView* list = nullptr;
    QLabel* count = nullptr;
    QPushButton* open = nullptr;

    QStringList rows() const
    {
        // Reads the model behind the view, so after typing it gives only the rows that the filter
        // leaves.
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->index(r, 0).data().toString();
        return out;
    }
};

// Chooses the submenu's last entry; the list it opened.
AllLinks openAllLinks(MenuHost& host)
{
    AllLinks all;
    QAction* entry = host.view->m_linksMenu->findChild<QAction*>(QStringLiteral("allLinks"));
    // A submenu within the cap has no such entry. The result then has a null dialog, which callers
    // check before they touch the other members.
    if (!entry)
        return all;
    // trigger() does not close menus as a click would, and an open popup would keep taking the
    // input meant for the dialog.
    host.closeMenus();
    entry->trigger();
    all.dialog = host.view->findChild<QDialog*>(QStringLiteral("allLinksDialog"));
    if (!all.dialog)
        return all;
    all.filter = all.dialog->findChild<QLineEdit*>(QStringLiteral("linksFilter"));
    all.list = all.dialog->findChild<QListView*>(QStringLiteral("linksList"));
    all.count = all.dialog->findChild<QLabel*>(QStringLiteral("linksCount"));
    all.open = all.dialog->findChild<QPushButton*>(QStringLiteral("openLink"));
    return all;
}

// A double click as a mouse sends it: press, release, double click, release.
void doubleClick(QWidget* w, QPoint at)
{
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
        // For a release Qt reports the buttons still down after it, hence none; for the other
        // events the left button is included.
        const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(t, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
}

// Typed key by key, Cyrillic letters too.
void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QString formText(int k)
{
    // Must match the text manyLinks builds: 4 gives "Форма 000004".
    return QStringLiteral("Форма %1").arg(k, 6, 10, QLatin1Char('0'));
}

void TestLinksMenu::cappedEntries_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("last");   // the last entry's text; empty: none past the links

    // Thirty links fit exactly, so no further entry appears; with 31 the first thirty are shown
    // and the extra entry counts all 31.
    QTest::newRow("at the cap") << 30 << QString();
    QTest::newRow("one beyond") << 31 << QStringLiteral("Все ссылки (31)…");
    QTest::newRow("45 links") << 45 << QStringLiteral("Все ссылки (45)…");
    // The thousands are grouped with a no-break space, here and in the list's count line.
    QTest::newRow("1,000 links") << 1000 << QStringLiteral("Все ссылки (1\u00a0000)…");
    QTest::newRow("100,000 links") << 100000 << QStringLiteral("Все ссылки (100\u00a0000)…");
}

void TestLinksMenu::cappedEntries()
{
    QFETCH(int, links);
    QFETCH(QString, last);
    // The test's own copy of the submenu's limit; a change of that limit must be repeated here and
    // in the rows above.
    const int cap = 30;

    // The entries shown are the first by text, whatever the order sent.
    auto host = rightClicked("K7", manyLinks(links));
    QVERIFY(host);
    QMenu* menu = host->view->m_linksMenu;
    QVERIFY(menu && menu->isEnabled());
    QList<QAction*> entries = menu->actions();
    QCOMPARE(entries.size(), last.isEmpty() ? cap : cap + 1);

    QAction* all = menu->findChild<QAction*>(QStringLiteral("allLinks"));
    if (last.isEmpty()) {
        QCOMPARE(all, nullptr);
    } else {
        // Also removes it from entries, so that entries.last() below is the last link again.
        QCOMPARE(entries.takeLast(), all);
        QCOMPARE(all->text(), last);
        QVERIFY(all->isEnabled());
        // It carries no data, unlike the link entries, so it cannot be taken for a link.
        QVERIFY(!all->data().isValid());

        // Opened, the submenu shows that entry on the screen (a long menu
        // is laid out in columns, which can grow wider than the screen).
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QRect entry = menu->actionGeometry(all);
        // actionGeometry is relative to the menu; the corner is mapped to the screen before the
        // comparison. The whole entry must fit, not just a part of it.
        QVERIFY(menu->screen()->availableGeometry().contains(QRect(menu->mapToGlobal(entry.topLeft()), entry.size())));
        menu->hide();
    }
    QCOMPARE(entries.first()->text(), formText(0));
    // With 31 links sent as 0, 14, 28, 11 and so on, the entries must be 0 to 29. Taking the first
    // thirty as received would fail here.
    QCOMPARE(entries.last()->text(), formText(cap - 1));
    QCOMPARE(entries.last()->data().toString(), QStringLiteral("forms/f%1.frm,K7").arg(cap - 1));

    // The shown entries run their links; the last one opens the list of
    // all of them and runs nothing itself.
    QSignalSpy runs(&host->app, &CTavCliApp::runRequested);
    entries.last()->trigger();
    QCOMPARE(runs.count(), 1);
    if (all) {
        const AllLinks list = openAllLinks(*host);
        QVERIFY(list.dialog && list.list);
        QTRY_VERIFY(list.dialog->isVisible());
        QCOMPARE(list.list->model()->rowCount(), links);
        // Still the one run from the entry triggered above: opening the list adds none.
        QCOMPARE(runs.count(), 1);
        list.dialog->reject();
        // Waits in the event loop, since the dialog may be deleted only after reject returns.
        QTRY_VERIFY(!list.dialog);
    }
    QCOMPARE(host->session.heldReplies(), 0);
    host->closeMenus();
}

// The list holds every link in the submenu's order; typing narrows it, and
// choosing a row runs its link as the submenu entry would.
void TestLinksMenu::allLinksList_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");   // the rows the filter leaves, from the first
    QTest::addColumn<int>("shownCount");
    QTest::addColumn<QString>("countText");
    QTest::addColumn<int>("downs");           // Down presses in the filter line
    QTest::addColumn<QString>("way");         // how the row is chosen
    QTest::addColumn<int>("ran");             // the link run, -1: none
    QTest::addColumn<int>("flag");

    // Among 000000 to 000044, "0004" occurs in 4 and in 40 to 44, six rows. One Down moves from
    // row 0 to row 1, which is link 40.
    QTest::newRow("45 links, narrowed, Down, Return")
        << 45 << "0004" << QStringList({formText(4), formText(40), formText(41)}) << 6
        << QStringLiteral("Показано 6 из 45") << 1 << "return" << 40 << 0;
    // The extra zero leaves the same six rows. Without a Down the first one runs, link 4, with
    // flag 1 for Ctrl.
    QTest::newRow("45 links, Ctrl+Return passes Ctrl on")
        << 45 << "00004" << QStringList({formText(4), formText(40)}) << 6 << QStringLiteral("Показано 6 из 45") << 0
        << "ctrl+return" << 4 << 1;
    QTest::newRow("45 links, nothing typed, Open button")
        << 45 << "" << QStringList({formText(0), formText(1)}) << 45 << QStringLiteral("Ссылок: 45") << 2 << "open"
        << 2 << 0;
    // Ten numbers end in 99 and ten lie from 990 to 999; 999 is in both, so 19 remain. The double
    // click goes to the third row, link 299.
    QTest::newRow("1,000 links, narrowed, double click")
        << 1000 << "99" << QStringList({formText(99), formText(199), formText(299)}) << 19
        << QStringLiteral("Показано 19 из 1\u00a0000") << 0 << "double click" << 299 << 0;
    QTest::newRow("1,000 links, case does not matter")
        << 1000 << QStringLiteral("ФОРМА 000999") << QStringList({formText(999)}) << 1
        << QStringLiteral("Показано 1 из 1\u00a0000") << 0 << "return" << 999 << 0;
    // Return with no rows must run nothing and leave the dialog open.
    QTest::newRow("1,000 links, nothing matches: nothing to open")
        << 1000 << "xyz" << QStringList() << 0 << QStringLiteral("Показано 0 из 1\u00a0000") << 0 << "return" << -1
        << 0;
}

void TestLinksMenu::allLinksList()
{
    QFETCH(int, links);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(int, shownCount);
    QFETCH(QString, countText);
    QFETCH(int, downs);
    QFETCH(QString, way);
    QFETCH(int, ran);
    QFETCH(int, flag);

    auto host = rightClicked("K7", manyLinks(links));
    QVERIFY(host);
    QStringList menuTexts;
    for (QAction* a : host->view->m_linksMenu->actions())
        menuTexts << a->text();
    // Drops the entry that opens the list, leaving links only. The row counts here are all above
    // the cap, so that entry is present.
    menuTexts.removeLast();

    const AllLinks all = openAllLinks(*host);
    QVERIFY(all.dialog && all.filter && all.list && all.count && all.open);
    QTRY_VERIFY(all.dialog->isVisible());
    QCOMPARE(all.dialog->parentWidget(), host->view.get());
    QCOMPARE(all.dialog->windowTitle(), QStringLiteral("Все ссылки"));
    // The filter line has the focus from the start, so typing works without a click first.
    QTRY_COMPARE(QApplication::focusWidget(), all.filter);

    // Every link, in the submenu's order.
    QStringList every;
    for (int k = 0; k < links; ++k)
        every << formText(k);
    const QStringList rows = all.rows();
    QCOMPARE(rows, every);
    // The submenu's links must be the beginning of the list, so both follow one order.
    QCOMPARE(rows.mid(0, menuTexts.size()), menuTexts);
    QCOMPARE(all.count->text(), QStringLiteral("Ссылок: %1").arg(links == 1000 ? QStringLiteral("1\u00a0000") : QString::number(links)));

    typeText(all.filter, typed);
    QCOMPARE(all.rows().size(), shownCount);
    QCOMPARE(all.rows().mid(0, shown.size()), shown);
    QCOMPARE(all.count->text(), countText);
    QCOMPARE(all.open->isEnabled(), shownCount > 0);
    // The first row left by the filter is current, so Return works without choosing a row.
    if (shownCount > 0)
        QCOMPARE(all.list->currentIndex().row(), 0);
    for (int i = 0; i < downs; ++i)
        QTest::keyClick(all.filter, Qt::Key_Down);
    // The Down keys were sent to the filter line; they must move the list's current row and leave
    // the typed text alone.
    QCOMPARE(all.filter->text(), typed);
    if (shownCount > 0)
        QCOMPARE(all.list->currentIndex().row(), downs);

    QSignalSpy runs(&host->app, &CTavCliApp::runRequested);
    if (way == "return") {
        QTest::keyClick(all.filter, Qt::Key_Return);
    } else if (way == "ctrl+return") {
        // Ctrl is pressed as a key of its own as well as given with Return, as on a real keyboard,
        // so either way of reading the modifiers sees it.
        QTest::keyPress(all.filter, Qt::Key_Control, Qt::ControlModifier);
        QTest::keyClick(all.filter, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyRelease(all.filter, Qt::Key_Control, Qt::NoModifier);
    } else if (way == "open") {
        QTest::mouseClick(all.open, Qt::LeftButton);
    } else {
        // The third row, which is why the double-click case expects the third text in its list.
        const QModelIndex row = all.list->model()->index(2, 0);
        doubleClick(all.list->viewport(), all.list->visualRect(row).center());
    }

    if (ran < 0) {
        QCOMPARE(runs.count(), 0);
        QVERIFY(all.dialog && all.dialog->isVisible());
    } else {
        // The command has the form a submenu entry gives, and the comparison also proves that the
        // link ran only once.
        QCOMPARE(runRequests(runs), QList<QVariantList>({{flag, QByteArray("RUN_FILE"),
                                                          QByteArray("forms/f") + QByteArray::number(ran) + ".frm;object=K7"}}));
        // Chosen, the list goes as a menu does.
        QTRY_VERIFY(!all.dialog);
    }
    QCOMPARE(host->session.heldReplies(), 0);
}

// The right-click reads only the entries it shows; the list asks the
// server for all links once it is chosen, and opens on an answer only.
void TestLinksMenu::allLinksAskedWhenChosen()
{
    // 45 links exceed the cap, so the entry for the complete list exists.
    auto host = rightClicked("K7", manyLinks(45));
    QVERIFY(host);
    QCOMPARE(host->backend.requestCount("CalcExec"), 1);
    QAction* entry = host->view->m_linksMenu->findChild<QAction*>(QStringLiteral("allLinks"));
    QVERIFY(entry);

    AllLinks all = openAllLinks(*host);
    QVERIFY(all.dialog);
    QCOMPARE(host->backend.requestCount("CalcExec"), 2);
    // Choosing the entry repeats the request unchanged; only the number of links read from the
    // answer differs.
    QCOMPARE(host->backend.requests("CalcExec").last().body, host->backend.requests("CalcExec").first().body);
    QCOMPARE(all.rows().size(), 45);

    // Chosen again, the earlier list gives way to the new one.
    entry->trigger();
    // The QPointer from the first opening turns null, and just one dialog is left under the view.
    QTRY_VERIFY(!all.dialog);
    QCOMPARE(host->view->findChildren<QDialog*>(QStringLiteral("allLinksDialog")).size(), 1);
    // Removed by hand, so that a dialog found after the next step could only come from the failed
    // answer.
    delete host->view->findChild<QDialog*>(QStringLiteral("allLinksDialog"));

    host->backend.setReply("CalcExec", 1);
    entry->trigger();
    // One request for the right-click, two for the lists that opened and one for this failed
    // attempt.
    QCOMPARE(host->backend.requestCount("CalcExec"), 4);
    QCOMPARE(host->view->findChild<QDialog*>(QStringLiteral("allLinksDialog")), nullptr);
    QCOMPARE(host->session.heldReplies(), 0);
}

// Supplies main with a QApplication, which the widgets need, and runs the private slots in the
// order they are declared.
QTEST_MAIN(TestLinksMenu)
#include "tst_links_menu.moc"
