/*
 * Checks the links submenu from the server's table to the run request that an entry causes.
 * rightClicked scripts a table for one key, opens a document with that key's anchor and
 * right-clicks it, which fills the submenu. Triggering an entry then leads through OnLinksAction
 * to the application's runRequested signal, which a spy records. Other tests call CreateLinkMenu
 * or the slot directly to reach failed calculations and unusual senders.
 */
#include "MenuHost.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QWidgetAction>
#include <QtTest>

namespace {

// One row of runRequest: what the server offers, whether Ctrl is held, and the two texts that must
// result. The target and key are kept apart because the joined data text cannot always be split
// again.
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
    // Returns null when the document does not open. Otherwise the object menu is already showing
    // on return, so callers close it when they are done.
    auto host = std::make_unique<MenuHost>();
    scriptModel(host->backend);
    // The key is scripted in code page 1251, the encoding in which the calculation request carries
    // it.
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
    MDAFldAdd(t.m_h, "KeyLink", MDX_T_TEXT);
    MDAFldAdd(t.m_h, "target", MDX_T_TEXT);
    MDAFldAdd(t.m_h, "text", MDX_T_TEXT);
    const QByteArray form = MenuModel::cp1251(QStringLiteral("Форма "));
    for (int i = 0; i < n; ++i) {
        // The order is a permutation for any n that 7919 does not divide; a multiple of it would
        // repeat entries. With n = 31 the sequence starts 0, 14, 28, 11. The product is 64-bit
        // because an int would overflow beyond about 271,000 entries.
        const int k = int(qint64(i) * 7919 % n);   // a permutation: 7919 is a prime
        const QByteArray target = "forms/f" + QByteArray::number(k) + ".frm";
        // Padding to six digits makes text order equal number order: "000009" sorts before
        // "000010", whereas "9" would sort after "10".
        const QByteArray text = form + QByteArray::number(k).rightJustified(6, '0');
        MDXRec* rec = MDARecAdd(t.m_h);
        // Every row carries "K" although the tests click K7, so the K7 in an entry's data must
        // come from the clicked key and not from this field.
        MDRSetText(MDRFldByNum(t.m_h, 0), rec, "K", -1);
        MDRSetText(MDRFldByNum(t.m_h, 1), rec, target.constData(), target.size());
        MDRSetText(MDRFldByNum(t.m_h, 2), rec, text.constData(), text.size());
    }
    std::string packed;
    MDXArrayPack(t.m_h, packed);
    return QByteArray(packed.data(), int(packed.size()));
}

// Turns the spy's records into a plain list, so that one comparison covers both the number of
// signals and all their arguments.
QList<QVariantList> runRequests(const QSignalSpy& spy)
{
    QList<QVariantList> out;
    for (const QList<QVariant>& args : spy)
        out.append(args);
    return out;
}

} // namespace

// Needed to use RunCase as a test data column. The macro specialises a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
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
};

void TestLinksMenu::entriesOrderedByText()
{
    // The table is sent as Б, А, В, so a submenu that merely kept the server's order would fail.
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
        // The submenu owns its entries, so deleting it for the next right-click takes them along.
        QCOMPARE(a->parent(), links);
    }
    QCOMPARE(texts, QStringList({"А-форма", "Б-форма", "В-форма"}));
    QCOMPARE(data, QStringList({"forms/a.frm,K7", "forms/b.frm,K7", "forms/c.frm,K7"}));

    // Every entry reaches the slot.
    QSignalSpy runs(&host->app, &CTavCliApp::runRequested);
    for (QAction* a : links->actions())
        a->trigger();
    QCOMPARE(runs.count(), 3);
    // Index 1 is the second entry in menu order and argument 2 is the command, so "forms/b.frm,K7"
    // has become "forms/b.frm;object=K7".
    QCOMPARE(runs.at(1).at(2).toByteArray(), QByteArray("forms/b.frm;object=K7"));
    host->closeMenus();
}

void TestLinksMenu::runRequest_data()
{
    QTest::addColumn<RunCase>("c");
    auto row = [](const char* name, RunCase c) { QTest::newRow(name) << c; };
    row("form", {"K7", "forms/f1.frm", false, "forms/f1.frm,K7", "forms/f1.frm;object=K7"});
    row("form, Ctrl held", {"K7", "forms/f1.frm", true, "forms/f1.frm,K7", "forms/f1.frm;object=K7"});
    // In this row the data must be split at its last comma, in the next at its first. No rule for
    // splitting the text serves both, so an entry has to carry its target and key separately.
    row("comma in the target", {"K7", "forms/a,b.frm", false, "forms/a,b.frm,K7", "forms/a,b.frm;object=K7"});
    row("comma in the key", {"K,7", "forms/f1.frm", false, "forms/f1.frm,K,7", "forms/f1.frm;object=K,7"});
    // An empty target is not filtered out: the entry exists and still sends a command.
    row("empty target", {"K7", "", false, ",K7", ";object=K7"});
    // Inserting the target and then the key by chained arg() calls would also replace this "%2",
    // giving "forms/K7.frm;object=K7". The target must pass through unchanged.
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
    QCOMPARE(entry->data().userType(), int(QMetaType::QString));
    QCOMPARE(entry->data().toString(), c.data);

    QSignalSpy runs(&host->app, &CTavCliApp::runRequested);
    if (c.ctrl) {
        QTest::keyPress(host->view.get(), Qt::Key_Control, Qt::ControlModifier);
        // Makes sure the simulated key press has reached the application's modifier state before
        // the entry is triggered.
        QCOMPARE(QGuiApplication::keyboardModifiers(), Qt::ControlModifier);
    }
    entry->trigger();
    // The modifier state belongs to the whole application, so a key left down would carry over
    // into later rows.
    if (c.ctrl)
        QTest::keyRelease(host->view.get(), Qt::Key_Control, Qt::NoModifier);

    // The first argument is 1 with Ctrl held and 0 without it. Comparing the whole list also
    // proves that exactly one request was made.
    QCOMPARE(runRequests(runs), QList<QVariantList>({{c.ctrl ? 1 : 0, QByteArray("RUN_FILE"), c.command}}));
    host->closeMenus();
}

// The result tells whether the calculation gave a readable table, not whether there are links: an
// empty table is a success with 0 entries.
void TestLinksMenu::calculationOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("entries");

    QTest::newRow("failed calculation") << 1 << QByteArray() << false << 0;
    QTest::newRow("answer that does not unpack") << 0 << QByteArray("garbage") << false << 0;
    QTest::newRow("no links") << 0 << linksTable({}) << true << 0;
    // The table has a row, but without the third field no entry can be made from it; this still
    // counts as success.
    QTest::newRow("two fields only") << 0
                                     << TavTestTable({{"KeyLink", MDX_T_TEXT}, {"target", MDX_T_TEXT}})
                                            .row({"K", "forms/f1.frm"})
                                            .pack()
                                     << true << 0;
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
    menu.addAction(QStringLiteral("первый"));

    QCOMPARE(view->CreateLinkMenu(QStringLiteral("K7"), &menu, view, SLOT(OnLinksAction())), result);
    // The submenu exists even when the call returns false, so the menu has the same shape after a
    // failure, with the submenu disabled.
    QVERIFY(view->m_linksMenu);
    QCOMPARE(view->m_linksMenu->parent(), &menu);
    QCOMPARE(menu.actions().size(), 2);
    QCOMPARE(menu.actions().last()->menu(), view->m_linksMenu);
    QCOMPARE(view->m_linksMenu->actions().size(), entries);
    QCOMPARE(view->m_linksMenu->isEnabled(), entries > 0);
    if (entries)
        QCOMPARE(view->m_linksMenu->actions().first()->data().toString(), QStringLiteral(",K7"));
    QCOMPARE(host.session.heldReplies(), 0);
    // The submenu belongs to the local menu, which is destroyed before the host. Deleting it here
    // and clearing the member keeps the viewer from holding a pointer to a dead menu.
    delete view->m_linksMenu;
    view->m_linksMenu = nullptr;
}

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
    // The request body is itself a packed table with the single field "arg": the first row names
    // the server function, the second holds the key in code page 1251.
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
    // The text has the form of a real entry's data, so only the action's class can be the reason
    // for ignoring it.
    widgetAction.setData(QStringLiteral("forms/x.frm,K7"));
    QAction numberData;
    numberData.setData(7);
    QAction textOnly;
    // This is a plain QAction with well-formed text, yet it must be ignored: the text alone does
    // not make an entry.
    textOnly.setData(QStringLiteral("forms/x.frm,K7"));
    for (QAction* a : {static_cast<QAction*>(&widgetAction), &numberData, &textOnly}) {
        // sender() is set only while a slot runs from a signal, so each action has to be connected
        // and triggered rather than the slot called.
        connect(a, &QAction::triggered, view, &CTavViewHtml::OnLinksAction);
        a->trigger();
    }
    QCOMPARE(runs.count(), 0);

    // No submenu: even a real entry does nothing.
    QAction* entry = view->m_linksMenu->actions().first();
    host->closeMenus();
    // Taken out of the submenu and given no parent, the entry outlives the deletion of its owner
    // and keeps its connection to the viewer.
    view->m_linksMenu->removeAction(entry);
    entry->setParent(nullptr);
    delete view->m_linksMenu;
    // Cleared by hand, because the slot is to find no submenu here and not a pointer to a deleted
    // one.
    view->m_linksMenu = nullptr;
    entry->trigger();
    QCOMPARE(runs.count(), 0);
    // Since its parent was removed, nothing else would delete the entry.
    delete entry;
}

// The number in the last entry is the links sent less the cap of 30, and it selects the Russian
// word form: 31 gives 1 and the singular, 42 gives 12 and the genitive plural, 51 gives 21 and the
// singular again. For 100,000 links, 99 970 is grouped with a no-break space.
void TestLinksMenu::cappedEntries_data()
{
    QTest::addColumn<int>("links");
    QTest::addColumn<QString>("rest");   // the last entry's text; empty: none

    QTest::newRow("at the cap") << 30 << QString();
    QTest::newRow("one beyond") << 31 << QStringLiteral("… ещё 1 ссылка не показана");
    QTest::newRow("three beyond") << 33 << QStringLiteral("… ещё 3 ссылки не показаны");
    QTest::newRow("twelve beyond") << 42 << QStringLiteral("… ещё 12 ссылок не показаны");
    QTest::newRow("twenty-one beyond") << 51 << QStringLiteral("… ещё 21 ссылка не показана");
    QTest::newRow("100,000 links") << 100000 << QStringLiteral("… ещё 99\u00a0970 ссылок не показаны");
}

void TestLinksMenu::cappedEntries()
{
    QFETCH(int, links);
    QFETCH(QString, rest);
    const int cap = 30;

    // The entries shown are the first by text, whatever the order sent.
    auto host = rightClicked("K7", manyLinks(links));
    QVERIFY(host);
    QMenu* menu = host->view->m_linksMenu;
    QVERIFY(menu && menu->isEnabled());
    QList<QAction*> entries = menu->actions();
    // The note comes on top of the cap: 31 links give 30 entries plus the note, again 31 actions.
    QCOMPARE(entries.size(), rest.isEmpty() ? cap : cap + 1);

    QAction* last = menu->findChild<QAction*>(QStringLiteral("omittedLinks"));
    if (rest.isEmpty()) {
        QCOMPARE(last, nullptr);
    } else {
        // takeLast also removes the note from the list, so that entries.last() further down is the
        // last real link.
        QCOMPARE(entries.takeLast(), last);
        QCOMPARE(last->text(), rest);
        QVERIFY(!last->isEnabled());
        QVERIFY(!last->data().isValid());

        // Opened, the submenu shows that entry on the screen (a long menu
        // is laid out in columns, which can grow wider than the screen).
        menu->popup(QPoint(0, 0));
        // The position on the screen is meaningful only once the menu is showing, so wait for that
        // before measuring.
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        const QRect entry = menu->actionGeometry(last);
        QVERIFY(menu->screen()->availableGeometry().contains(QRect(menu->mapToGlobal(entry.topLeft()), entry.size())));
        menu->hide();
    }
    QCOMPARE(entries.first()->text(), QStringLiteral("Форма 000000"));
    QCOMPARE(entries.last()->text(), QStringLiteral("Форма %1").arg(cap - 1, 6, 10, QLatin1Char('0')));
    // Counting starts at 0, so the thirtieth entry is number 29: padded in its text, but plain in
    // the target "forms/f29.frm".
    QCOMPARE(entries.last()->data().toString(), QStringLiteral("forms/f%1.frm,K7").arg(cap - 1));

    // The shown entries run their links; the last one runs nothing.
    QSignalSpy runs(&host->app, &CTavCliApp::runRequested);
    entries.last()->trigger();
    if (last)
        last->trigger();
    // One signal for two triggers: the real entry ran its link and the disabled note added
    // nothing.
    QCOMPARE(runs.count(), 1);
    QCOMPARE(host->session.heldReplies(), 0);
    host->closeMenus();
}

QTEST_MAIN(TestLinksMenu)
#include "tst_links_menu.moc"
