/*
 * Right-clicks anchors and plain text in a viewer with scripted server replies, then checks which
 * menu opens, which actions are enabled and how many requests went out. makeHost scripts the
 * replies, opens a document holding the given anchors and empties the request log, so the counts
 * start at the click. The pressed link is stored in m_clickedLink, and the tests read the outcome
 * from the viewer's own members. An object menu gets a links submenu for each showing, while plain
 * text gets the edit's standard menu. Tests share no state, because each builds its own host.
 */
#include "MenuHost.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

namespace {

// Returns null when the document does not open, so callers check the pointer before using it. M7
// has two links, E1 one and S1 none, which are the submenu sizes the tests expect.
std::unique_ptr<MenuHost> makeHost(const QStringList& targets)
{
    auto host = std::make_unique<MenuHost>();
    scriptModel(host->backend);
    scriptLinks(host->backend, {{"M7", linksTable({{"forms/m7.frm", "Форма измерения"}, {"files/m7.pdf", "Паспорт"}})},
                                {"E1", linksTable({{"forms/e1.frm", "Схема"}})},
                                {"S1", linksTable({})},
                                {"", linksTable({})}});
    if (!host->open(targets))
        return nullptr;
    // Drops whatever was requested while the document opened; otherwise the exact counts in the
    // tests would include it.
    host->backend.clearRequests();
    return host;
}

// Separators become "|" so that their positions can be compared together with the texts. A submenu
// counts as one entry, under its title.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

// A QMenu is a window even when it has a parent, so the list of top-level widgets includes menus
// owned by the viewer or the edit.
bool anyVisibleMenu()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMenu*>(w) && w->isVisible())
            return true;
    }
    return false;
}

} // namespace

class TestContextMenu : public QObject {
    Q_OBJECT
private slots:
    void objectMenuAsBuilt();
    void availability_data();
    void availability();
    void twoRightClicksLeaveOneLinksMenu();
    void failedCalculationLeavesEmptyDisabledLinks();
    void plainTextOpensStandardMenu();
    void standardMenuReleasedAfterChosenAction();
    void pressUpdatesLinkBeforeMenu();
    void overlongKeys_data();
    void overlongKeys();
    void calcDialogPos_data();
    void calcDialogPos();
};

// No document is opened here, so this is the state straight after construction: all actions
// disabled and no links submenu yet.
void TestContextMenu::objectMenuAsBuilt()
{
    MenuHost host;
    CTavViewHtml* view = host.view.get();
    QVERIFY(view->m_contextMenu);
    QCOMPARE(view->m_contextMenu->parent(), view);
    // The menu is built with a trailing separator because the links submenu is added after it on a
    // right-click.
    QCOMPARE(actionTexts(view->m_contextMenu),
             QStringList({"Показать паспорт", "|", "Показать ретроспективу", "Ручной ввод", "|"}));
    for (QAction* a : {view->m_actShowPassport, view->m_actShowRetro, view->m_actManualInput}) {
        QCOMPARE(a->parent(), view);
        QVERIFY(!a->isEnabled());
        QVERIFY(!a->isCheckable());
        QVERIFY(a->icon().isNull());
        // QAction derives both tooltip and icon text from its text unless they are set, so
        // equality shows that neither has a differing value of its own.
        QCOMPARE(a->toolTip(), a->text());
        QCOMPARE(a->iconText(), a->text());
    }
    QCOMPARE(view->m_linksMenu, nullptr);
    QCOMPARE(view->m_standardMenu.data(), nullptr);
}

// A measurement is settled after 2 lookups, while other keys take 3, including those the server
// does not find. A target without the key prefix costs only 1 lookup.
void TestContextMenu::availability_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("passport");
    QTest::addColumn<bool>("measurement");  // retrospective and manual input
    QTest::addColumn<int>("lookups");       // "RecByKeyLink" requests
    QTest::addColumn<int>("links");

    QTest::newRow("measurement") << "keylink=M7" << true << true << 2 << 2;
    // The prefix matches in any letter case and blanks around the key are dropped, so this row
    // must give the same results as "keylink=M7".
    QTest::newRow("measurement, prefix case and blanks") << "KEYLINK=  M7 " << true << true << 2 << 2;
    QTest::newRow("equipment") << "keylink=E1" << true << false << 3 << 1;
    QTest::newRow("signal") << "keylink=S1" << true << false << 3 << 0;
    QTest::newRow("key naming nothing") << "keylink=NOPE" << false << false << 3 << 0;
    QTest::newRow("lookup refused by status") << "keylink=BAD" << false << false << 3 << 0;
    QTest::newRow("anchor that is no key link") << "page2.html" << false << false << 1 << 0;
}

void TestContextMenu::availability()
{
    QFETCH(QString, target);
    QFETCH(bool, passport);
    QFETCH(bool, measurement);
    QFETCH(int, lookups);
    QFETCH(int, links);

    auto host = makeHost({target});
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    host->rightClick(target);

    // The link is stored exactly as the anchor has it, with its case and blanks; any trimming of
    // the key happens later.
    QCOMPARE(view->m_clickedLink, target);
    QVERIFY(view->m_contextMenu->isVisible());
    QCOMPARE(view->m_standardMenu.data(), nullptr);
    QCOMPARE(view->m_actShowPassport->isEnabled(), passport);
    QCOMPARE(view->m_actShowRetro->isEnabled(), measurement);
    QCOMPARE(view->m_actManualInput->isEnabled(), measurement);

    const QList<QMenu*> submenus = host->linksMenus();
    QCOMPARE(submenus.size(), 1);
    QCOMPARE(submenus.first(), view->m_linksMenu);
    // The submenu must hang on the last entry, after the trailing separator.
    QCOMPARE(view->m_contextMenu->actions().last()->menu(), view->m_linksMenu);
    QCOMPARE(view->m_linksMenu->actions().size(), links);
    QCOMPARE(view->m_linksMenu->isEnabled(), links > 0);

    // At most four round trips, every reply block given back.
    QCOMPARE(host->backend.requestCount("RecByKeyLink"), lookups);
    // With 3 lookups, this one calculation brings the total to 4, so the limit below leaves no
    // room for another kind of request.
    QCOMPARE(host->backend.requestCount("CalcExec"), 1);
    QVERIFY(host->backend.requestCount() <= 4);
    QCOMPARE(host->session.heldReplies(), 0);
    host->closeMenus();
}

void TestContextMenu::twoRightClicksLeaveOneLinksMenu()
{
    auto host = makeHost({"keylink=M7", "keylink=E1"});
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();

    host->rightClick("keylink=M7");
    // A QPointer turns null when the menu is destroyed. A raw pointer could not show that, since
    // the next menu might be allocated at the same address.
    QPointer<QMenu> first = view->m_linksMenu;
    QCOMPARE(first->actions().size(), 2);
    QVERIFY(view->m_actShowRetro->isEnabled());
    host->closeMenus();

    host->rightClick("keylink=E1");
    QVERIFY(first.isNull());
    const QList<QMenu*> submenus = host->linksMenus();
    QCOMPARE(submenus.size(), 1);
    QCOMPARE(submenus.first(), view->m_linksMenu);
    QCOMPARE(actionTexts(view->m_linksMenu), QStringList({"Схема"}));
    // The entry data is the target, a comma and the key, so the second menu must carry E1 and
    // nothing of M7.
    QCOMPARE(view->m_linksMenu->actions().first()->data().toString(), QStringLiteral("forms/e1.frm,E1"));
    // The enabled state of the first showing does not survive.
    QVERIFY(view->m_actShowPassport->isEnabled());
    QVERIFY(!view->m_actShowRetro->isEnabled());
    QVERIFY(!view->m_actManualInput->isEnabled());
    // Five entries are built in and one is the submenu. If the first submenu's entry had stayed
    // behind, there would be 7.
    QCOMPARE(actionTexts(view->m_contextMenu).size(), 6);
    host->closeMenus();
}

void TestContextMenu::failedCalculationLeavesEmptyDisabledLinks()
{
    auto host = makeHost({"keylink=M7"});
    QVERIFY(host);
    // M7 has two links when the calculation succeeds, so an empty submenu below can come only from
    // this failing status.
    host->backend.setReply("CalcExec", 1);
    host->rightClick("keylink=M7");

    CTavViewHtml* view = host->view.get();
    QVERIFY(view->m_contextMenu->isVisible());
    QVERIFY(view->m_linksMenu);
    QCOMPARE(view->m_linksMenu->title(), QStringLiteral("Ссылки"));
    QVERIFY(view->m_linksMenu->actions().isEmpty());
    QVERIFY(!view->m_linksMenu->isEnabled());
    QCOMPARE(host->linksMenus().size(), 1);
    // The rest of the menu is computed as usual.
    QVERIFY(view->m_actShowPassport->isEnabled());
    QVERIFY(view->m_actManualInput->isEnabled());
    QCOMPARE(host->session.heldReplies(), 0);
    host->closeMenus();
}

void TestContextMenu::plainTextOpensStandardMenu()
{
    auto host = makeHost({"keylink=M7"});
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();

    host->rightClickAt(host->plainPoint());
    // A press away from any anchor stores an empty link, which selects the standard menu and
    // leaves the server unasked.
    QCOMPARE(view->m_clickedLink, QString(""));
    QPointer<QMenu> standard = view->m_standardMenu.data();
    QVERIFY(standard);
    QVERIFY(standard->isVisible());
    // The edit owns the menu and would keep every one until its own end, so each has to be
    // released when it closes.
    QCOMPARE(standard->parent(), host->edit());
    QVERIFY(!view->m_contextMenu->isVisible());
    QCOMPARE(host->backend.requestCount(), 0);
    QCOMPARE(view->m_linksMenu, nullptr);

    // Released once closed; the member does not dangle.
    standard->hide();
    // The release may need the event loop, so the check polls instead of expecting the menu to be
    // gone as soon as hide() returns.
    QTRY_VERIFY(standard.isNull());
    QCOMPARE(view->m_standardMenu.data(), nullptr);

    // Each right-click gets a menu of its own, released in turn.
    host->rightClickAt(host->plainPoint());
    QPointer<QMenu> second = view->m_standardMenu.data();
    QVERIFY(second && second->isVisible());
    second->hide();
    QTRY_VERIFY(second.isNull());
    QVERIFY(!anyVisibleMenu());
}

// The menu has to live long enough for the chosen action to run, although choosing it also closes
// the menu.
void TestContextMenu::standardMenuReleasedAfterChosenAction()
{
    auto host = makeHost({"keylink=M7"});
    QVERIFY(host);
    host->rightClickAt(host->plainPoint());
    QPointer<QMenu> standard = host->view->m_standardMenu.data();
    QVERIFY(standard);
    // Qt gives the standard action this object name, which, unlike its text, does not depend on
    // the interface language.
    QAction* selectAll = standard->findChild<QAction*>(QStringLiteral("select-all"));
    QVERIFY(selectAll);
    QVERIFY(!host->edit()->textCursor().hasSelection());

    const QPoint at = standard->actionGeometry(selectAll).center();
    QTest::mousePress(standard, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(standard, Qt::LeftButton, Qt::NoModifier, at);

    // Checked without waiting, because the action runs within the mouse release; only the menu's
    // removal may come later.
    QVERIFY(host->edit()->textCursor().hasSelection());
    QTRY_VERIFY(standard.isNull());
    QCOMPARE(host->view->m_standardMenu.data(), nullptr);
}

void TestContextMenu::pressUpdatesLinkBeforeMenu()
{
    auto host = makeHost({"keylink=M7"});
    QVERIFY(host);
    // A left click on the anchor, then a right-click on plain text: the
    // right-button press itself decides.
    QTest::mouseClick(host->edit()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      host->anchorRect("keylink=M7").center());
    QCOMPARE(host->view->m_clickedLink, QStringLiteral("keylink=M7"));
    host->rightClickAt(host->plainPoint());
    // If the link of the earlier left click had survived, the object menu would have opened here
    // instead.
    QVERIFY(host->view->m_standardMenu);
    QVERIFY(!host->view->m_contextMenu->isVisible());
    host->closeMenus();
    QTRY_VERIFY(host->view->m_standardMenu.isNull());
}

// The limit is 1,024 bytes of the trimmed key in UTF-8, not characters. U+0416 takes two bytes, so
// 512 of them make exactly 1,024 and pass, while 513 make 1,026 and are held back.
void TestContextMenu::overlongKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("sent");

    QTest::newRow("1,024 bytes") << QString(1024, QLatin1Char('K')) << true;
    QTest::newRow("1,025 bytes") << QString(1025, QLatin1Char('K')) << false;
    QTest::newRow("1,024 bytes of Cyrillic") << QString(512, QChar(0x0416)) << true;
    QTest::newRow("beyond only as UTF-8") << QString(513, QChar(0x0416)) << false;
    // The raw text has 1,027 characters, but 1,024 remain once the two spaces and the tab are
    // trimmed, so the key is sent.
    QTest::newRow("blanks around are not the key's") << QStringLiteral("  ") + QString(1024, QLatin1Char('K')) + "\t"
                                                     << true;
    QTest::newRow("50 MB") << QString(50 * 1000 * 1000, QLatin1Char('K')) << false;
}

void TestContextMenu::overlongKeys()
{
    QFETCH(QString, key);
    QFETCH(bool, sent);

    auto host = makeHost({"keylink=M7"});
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    const QString target = QStringLiteral("keylink=") + key;
    // The slots are called directly because the document has no anchor for this key. The M7 anchor
    // only supplies a position: the passport action stays disabled, so the stored link decides and
    // not the anchor under the point.
    view->OnLinkClicked(target);
    view->slotCustomMenuRequested(host->anchorRect("keylink=M7").center());

    // The menu opens all the same, as for a key the server does not know.
    QVERIFY(view->m_contextMenu->isVisible());
    QVERIFY(!view->m_actShowPassport->isEnabled());
    QVERIFY(!view->m_actShowRetro->isEnabled());
    QVERIFY(!view->m_actManualInput->isEnabled());
    QCOMPARE(host->linksMenus().size(), 1);
    QVERIFY(!view->m_linksMenu->isEnabled());
    // A key within the limit costs the same 3 lookups and 1 calculation as any unknown key; one
    // beyond it must cause no request at all.
    QCOMPARE(host->backend.requestCount("RecByKeyLink"), sent ? 3 : 0);
    QCOMPARE(host->backend.requestCount("CalcExec"), sent ? 1 : 0);
    host->closeMenus();

    // Nor do the actions' own roads send it (the slot table reaches them
    // without the menu).
    host->backend.clearRequests();
    view->OnShowPassportAction();
    view->OnSetManuslAction();
    view->OnRemoteControlAction();
    // The three slots together make exactly one ObjectHint request, whose body is the trimmed key
    // in UTF-8. For a key that is too long, none of them may ask the server anything.
    if (sent) {
        QCOMPARE(host->backend.requestCount("ObjectHint"), 1);
        QCOMPARE(host->backend.requests("ObjectHint").first().body, key.trimmed().toUtf8());
    } else {
        QCOMPARE(host->backend.requestCount(), 0);
    }
    QCOMPARE(host->session.heldReplies(), 0);
}

// The popup goes left of the point with a gap of 20 if its left edge then lies right of the
// window's edge; otherwise x stays. Its y is held to the window height less the popup height less
// 80, then to at least 30. For the passport row, x is 600 - 538 - 20 = 42, and 602 - 597 - 80 =
// -75 becomes 30.
void TestContextMenu::calcDialogPos_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPointF>("menuInWindow");
    QTest::addColumn<QSizeF>("popup");
    QTest::addColumn<QPointF>("expected");

    QTest::newRow("passport in the default window") << QSize(990, 602) << QPointF(600, 400) << QSizeF(538, 597)
                                                    << QPointF(42, 30);
    QTest::newRow("fits to the right of the point") << QSize(990, 800) << QPointF(100, 200) << QSizeF(300, 200)
                                                    << QPointF(100, 200);
    QTest::newRow("top margin") << QSize(990, 800) << QPointF(350, 10) << QSizeF(300, 200) << QPointF(30, 30);
    // Here 320 - 300 - 20 = 0, which does not count as fitting, so x stays 320. In the next row
    // 321 gives 1 and the popup moves left.
    QTest::newRow("left edge exactly on the window's") << QSize(990, 800) << QPointF(320, 300) << QSizeF(300, 200)
                                                       << QPointF(320, 300);
    QTest::newRow("one pixel left of it") << QSize(990, 800) << QPointF(321, 300) << QSizeF(300, 200)
                                          << QPointF(1, 300);
    // The lowest y allowed is 800 - 200 - 80 = 520, so 600 is pulled up, while 520 in the next row
    // stays.
    QTest::newRow("bottom margin") << QSize(990, 800) << QPointF(100, 600) << QSizeF(300, 200) << QPointF(100, 520);
    QTest::newRow("bottom edge exactly at the margin") << QSize(990, 800) << QPointF(100, 520) << QSizeF(300, 200)
                                                       << QPointF(100, 520);
    QTest::newRow("halves upward, sizes truncated") << QSize(990, 800) << QPointF(599.5, 599.5)
                                                    << QSizeF(279.5, 199.5) << QPointF(300, 520);
}

void TestContextMenu::calcDialogPos()
{
    QFETCH(QSize, window);
    QFETCH(QPointF, menuInWindow);
    QFETCH(QSizeF, popup);
    QFETCH(QPointF, expected);

    MenuHost host;
    // Moves the view off the screen origin, so that mixing up global and window coordinates would
    // shift the result.
    host.view->move(40, 25);
    const QPointF global = menuInWindow + QPointF(host.view->mapToGlobal(QPoint(0, 0)));
    QCOMPARE(host.view->calcDialogPos(global, popup, window), expected);
}

QTEST_MAIN(TestContextMenu)
#include "tst_context_menu.moc"
