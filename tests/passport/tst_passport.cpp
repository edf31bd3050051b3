/*
 * Drives the property passport popup of a CTavViewHtml window against a scripted backend and
 * checks what it asks for, keeps, shows and how it sits in the window. Each test builds its own
 * PassportHost, which answers "ObjectHint" from a table of hints and "LiteModel" with one record
 * per requested key. showPassport then takes the operator's path through the context menu: the
 * hint is fetched and checked, its keys go out in a model request, and the popup takes over the
 * new object. Hints changed after start reach the backend only after another setHints call.
 */
#include "../actions_menu/MenuHost.h"

#include "CPopKeyLinkPassport.h"

#include <CLiteModel.h>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

// The expected keys are k1 and k4. Containers is the first child element of A, so it is cut
// together with k2 and k3. D has no key, so the walk does not go below it and k5 is not asked for.
const QByteArray kHintExample = R"(<?xml version="1.0" encoding="UTF-8"?>
<Hint name="пример">
  <A KeyLink="k1">
    <Containers KeyLink="k2"><C KeyLink="k3"/></Containers>
  </A>
  <!-- a comment among the root's children -->
  <B KeyLink="k4">
    <D><E KeyLink="k5"/></D>
  </B>
</Hint>)";

// The object has the given key and one part, P1. P1 is the same in every such hint, so only the
// object's own key tells two loaded models apart.
QByteArray measHint(const QByteArray& key)
{
    return "<Hint><Obj KeyLink=\"" + key + "\" name=\"Ток\"><Part KeyLink=\"P1\"/></Obj></Hint>";
}

// A chain of nested elements below the root, each with a key.
QByteArray chainHint(int levels)
{
    QByteArray open;
    for (int i = 0; i < levels; ++i)
        open += "<n KeyLink=\"c" + QByteArray::number(i) + "\">";
    QByteArray close;
    // Each closing tag takes 4 bytes, so this is the exact final size.
    close.reserve(levels * 4);
    for (int i = 0; i < levels; ++i)
        close += "</n>";
    // The root adds a level: chainHint(255) is 256 elements deep. It has no key, so the keys are
    // exactly c0 to c(levels - 1).
    return "<Hint>" + open + close + "</Hint>";
}

// A hostile nesting depth, made with few allocations.
QByteArray deepHint(int levels)
{
    return "<Hint>" + QByteArray("<n KeyLink=\"k\">").repeated(levels) + QByteArray("</n>").repeated(levels) + "</Hint>";
}

// One element with a key and n further attributes.
QByteArray attributesHint(int n)
{
    QByteArray e = "<Obj KeyLink=\"k1\"";
    // An upper estimate that spares regrowth: at n = 40000 an attribute takes at most 11 bytes, as
    // in a39999="v" with its leading space.
    e.reserve(n * 12 + 32);
    for (int i = 0; i < n; ++i)
        e += " a" + QByteArray::number(i) + "=\"v\"";
    return "<Hint>" + e + "/></Hint>";
}

// n elements below the root, each with a key of its own.
QByteArray flatHint(int n)
{
    QByteArray body;
    // With n up to 1,000,000 the longest element takes 22 bytes, so 24 for each is enough.
    body.reserve(n * 24);
    for (int i = 0; i < n; ++i)
        body += "<o KeyLink=\"f" + QByteArray::number(i) + "\"/>";
    return "<Hint>" + body + "</Hint>";
}

// The keys chainHint(levels) writes, in document order. They must be sorted before a comparison
// with requestedKeys, because as text c10 comes before c2.
QStringList chainKeys(int levels)
{
    QStringList keys;
    for (int i = 0; i < levels; ++i)
        keys << QStringLiteral("c%1").arg(i);
    return keys;
}

// The key rows of the last "LiteModel" request.
QStringList requestedKeys(const ScriptedBackend& backend)
{
    const QList<ScriptedBackend::Request> reqs = backend.requests("LiteModel");
    // The two marker strings match no expected key list, so a missing or unreadable request fails
    // the comparison with a text that says why, even where the expected list is empty.
    if (reqs.isEmpty())
        return {QStringLiteral("<no request>")};
    QList<QVariantList> rows;
    if (!TavTestTable::unpack(reqs.last().body, nullptr, &rows))
        return {QStringLiteral("<unreadable>")};
    QStringList keys;
    // Column 0 of a request row tells the kind, "key" or "table", and column 1 holds the value.
    // Only key rows are collected.
    for (const QVariantList& r : rows) {
        if (r.value(0).toByteArray() == "key")
            keys << QString::fromUtf8(r.value(1).toByteArray());
    }
    // Sorting makes the result independent of the order in the request. Duplicates stay in, so a
    // key asked for twice would show up as a mismatch.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// "LiteModel" for keys: one "Objects" record per requested key; table
// requests get the module's model tables.
void scriptPassportModel(ScriptedBackend& backend)
{
    // One handler serves both kinds of request. A single "table" row turns the whole reply into
    // the Fields and Tables tables, and any object rows gathered so far are then not sent.
    backend.setHandler("LiteModel", [](const TavRequest& req) {
        TavReply reply;
        QList<QVariantList> rows;
        TavTestTable::unpack(req.body, nullptr, &rows);
        TavTestTable objects({{"KeyLink", MDX_T_TEXT}, {"name", MDX_T_TEXT}});
        bool tables = false;
        for (const QVariantList& r : rows) {
            if (r.value(0).toByteArray() == "table")
                tables = true;
            else
                objects.row({r.value(1).toByteArray(), QStringLiteral("Объект ") + r.value(1).toString()});
        }
        reply.prm = TavMakeReply(
            0, tables ? TavTestData::liteModelReply({{"Fields", MenuModel::fieldsTable()}, {"Tables", MenuModel::tablesTable()}})
                      : TavTestData::liteModelReply({{"Objects", objects.pack()}}));
        return reply;
    });
}

// The window under test with its scripted answers. The hints map is only the source: setHints
// hands a copy of it to the backend.
struct PassportHost : MenuHost {
    QHash<QByteArray, QByteArray> hints;

    bool start()
    {
        scriptModel(backend);
        scriptPassportModel(backend);
        hints.insert("M7", measHint("M7"));
        hints.insert("E1", measHint("E1"));
        setHints();
        // The page also has an anchor for H, but no hint is stored for it here. Until a test
        // inserts one and calls setHints, a request for H is answered with status 2.
        return open({"keylink=M7", "keylink=E1", "keylink=H"});
    }
    void setHints()
    {
        // The handler captures this copy by value, so a later insert into hints does not change
        // its answers. Call setHints again after each change.
        const QHash<QByteArray, QByteArray> h = hints;
        backend.setHandler("ObjectHint", [h](const TavRequest& req) {
            TavReply reply;
            reply.prm = h.contains(req.body) ? TavMakeReply(0, h.value(req.body)) : TavMakeReply(2);
            return reply;
        });
    }
    // Right-click on the key's anchor and choose "Показать паспорт".
    CPopKeyLinkPassport* showPassport(const QString& key)
    {
        // The right-click selects the object and sets up the menu actions. The menu is closed
        // before the action is triggered directly, so no open menu is left during the checks.
        rightClick(QStringLiteral("keylink=") + key);
        closeMenus();
        // Triggering a disabled action does nothing, and a test would then go on with an old popup
        // or none. qFatal ends the run at the real cause instead.
        if (!view->m_actShowPassport->isEnabled())
            qFatal("the passport entry is disabled for %s", qPrintable(key));
        view->m_actShowPassport->trigger();
        return view->m_passportPopup;
    }
};

// Answers null if the page could not be opened, so callers check the result before use. A fresh
// host for each test and each data row keeps popup, backend counts and hints from carrying over.
std::unique_ptr<PassportHost> makeHost()
{
    auto host = std::make_unique<PassportHost>();
    if (!host->start())
        return nullptr;
    return host;
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class TestPassport : public QObject {
    Q_OBJECT
private slots:
    void firstShowing();
    void keySet_data();
    void keySet();
    void hintBytesOnlyForMeasurements();
    void twoRequestsReuseOnePopup();
    void refusedHintsKeepLastObject_data();
    void refusedHintsKeepLastObject();
    void failedModelRequest();
    void closing_data();
    void closing();
    void fitsInsideWindow_data();
    void fitsInsideWindow();
    void fullSizeComesBack();
    void windowResizedWhileShown();
    void movedByItsHeader_data();
    void movedByItsHeader();
};

void TestPassport::firstShowing()
{
    auto host = makeHost();
    QVERIFY(host);
    // Room for the whole popup wherever the menu opens.
    host->view->resize(1280, 1000);
    // The popup is made on the first request, not together with the view.
    QCOMPARE(host->view->m_passportPopup, nullptr);
    CPopKeyLinkPassport* popup = host->showPassport("M7");
    QVERIFY(popup);
    QCOMPARE(popup->parent(), host->view.get());
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->objectName(), QStringLiteral("CPopKeyLinkPassport"));
    QCOMPARE(popup->windowTitle(), QStringLiteral("Паспорт свойств"));
    QCOMPARE(popup->size(), QSize(538, 597));
    QCOMPARE(popup->m_tag, -1);
    // The cast to the Ui base comes first, as a base class part may start at another address than
    // the popup itself. Converting the popup pointer straight to void* could give a different
    // value.
    QCOMPARE(popup->qt_metacast("Ui_CPopKeyLinkPassport"), static_cast<void*>(static_cast<Ui_CPopKeyLinkPassport*>(popup)));

    QTabWidget* tabs = popup->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Свойства"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Паспортные данные"));
    QCOMPARE(tabs->font().family(), QStringLiteral("MS Shell Dlg 2"));
    QCOMPARE(tabs->font().pointSize(), 9);
    for (const char* name : {"tV_Prop", "tV_Asset"}) {
        QTreeView* tree = popup->findChild<QTreeView*>(QString::fromLatin1(name));
        QVERIFY(tree);
        QCOMPARE(tree->header()->defaultSectionSize(), 250);
    }
    QCOMPARE(popup->m_buttonBox->standardButtons(), QDialogButtonBox::Close);
    QCOMPARE(popup->verticalLayout_2->spacing(), 3);
    QCOMPARE(popup->verticalLayout_2->contentsMargins(), QMargins(6, 6, 6, 3));

    // Placed next to the object menu, filled by the passport component.
    QCOMPARE(popup->pos(), host->view
                               ->calcDialogPos(QPointF(host->view->m_contextMenu->pos()), QSizeF(popup->size()),
                                               host->view->size())
                               .toPoint());
    QCOMPARE(popup->m_passport.key(), QStringLiteral("M7"));
    QVERIFY(popup->m_passport.propertyRows() > 0);
    QVERIFY(popup->HasKey("M7"));
    QVERIFY(popup->HasKey("P1"));
    // E1 has a hint in the backend too, but was not asked for, so its key must not be in the
    // model.
    QVERIFY(!popup->HasKey("E1"));
    QCOMPARE(host->session.heldReplies(), 0);
}

// The rows fix the rules of the key walk. The root's own key is not taken, and an element without
// a KeyLink attribute ends the walk on that branch. A Containers element is cut with all below it,
// but only as the first child element of its parent. Each row gives the sorted keys and the number
// of Containers elements left in the document.
void TestPassport::keySet_data()
{
    QTest::addColumn<QByteArray>("hint");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<int>("containersLeft");

    QTest::newRow("hint example") << kHintExample << QStringList({"k1", "k4"}) << 0;
    // X comes first, so Containers is an ordinary element here: its key k2 and the k3 below it are
    // both asked for, and it stays in the document.
    QTest::newRow("Containers as second child element")
        << QByteArray(R"(<H><A KeyLink="k1"><X KeyLink="k6"/><Containers KeyLink="k2"><C KeyLink="k3"/></Containers></A></H>)")
        << QStringList({"k1", "k2", "k3", "k6"}) << 1;
    // Containers stays in the document, being second, but it has no key, so the walk stops there
    // and k3 is not reached.
    QTest::newRow("second Containers without a key")
        << QByteArray(R"(<H><A KeyLink="k1"><X/><Containers><C KeyLink="k3"/></Containers></A></H>)")
        << QStringList({"k1"}) << 1;
    // Text does not count as a child element, so Containers is still the first one and is cut,
    // while its sibling k3 stays.
    QTest::newRow("first child element after text")
        << QByteArray(R"(<H><A KeyLink="k1">text<Containers KeyLink="k2"/><B KeyLink="k3"/></A></H>)")
        << QStringList({"k1", "k3"}) << 0;
    QTest::newRow("Containers cut at every level")
        << QByteArray(R"(<H><A KeyLink="k1"><B KeyLink="k2"><Containers KeyLink="k9"/><C KeyLink="k3"/></B></A></H>)")
        << QStringList({"k1", "k2", "k3"}) << 0;
    QTest::newRow("tag name is case-sensitive")
        << QByteArray(R"(<H><A KeyLink="k1"><containers KeyLink="k2"/></A></H>)") << QStringList({"k1", "k2"}) << 0;
    QTest::newRow("key only on the root") << QByteArray(R"(<H KeyLink="k0"><A/><B><C KeyLink="k1"/></B></H>)")
                                          << QStringList() << 0;
    // An empty KeyLink value is still a key: it is asked for and the walk goes on below it. The
    // key k1 occurs twice in the hint but is requested once.
    QTest::newRow("empty key value, repeated key")
        << QByteArray(R"(<H><A KeyLink=""><B KeyLink="k1"/></A><C KeyLink="k1"/></H>)") << QStringList({"", "k1"})
        << 0;
    // 255 nested elements and the root make 256 levels, the deepest hint accepted. chainHint(256)
    // is among the refused hints.
    QStringList deep = chainKeys(255);
    std::sort(deep.begin(), deep.end());
    QTest::newRow("nesting at the depth bound") << chainHint(255) << deep << 0;
    // 63 further attributes and KeyLink itself make 64 on one element, the largest number
    // accepted.
    QTest::newRow("attributes at the bound") << attributesHint(63) << QStringList({"k1"}) << 0;
    // Only the overlong key is left out. Unlike an element without a key, its element does not end
    // the walk, so k2 below it is still requested.
    QTest::newRow("key beyond 1,024 bytes not asked for")
        << "<H><A KeyLink=\"k1\"><B KeyLink=\"" + QByteArray(1025, 'K') + "\"><C KeyLink=\"k2\"/></B></A></H>"
        << QStringList({"k1", "k2"}) << 0;
    // 9,999 elements and the root make 10,000, the largest number accepted.
    QStringList flat;
    for (int i = 0; i < 9999; ++i)
        flat << QStringLiteral("f%1").arg(i);
    std::sort(flat.begin(), flat.end());
    QTest::newRow("elements at the bound") << flatHint(9999) << flat << 0;
}

void TestPassport::keySet()
{
    QFETCH(QByteArray, hint);
    QFETCH(QStringList, keys);
    QFETCH(int, containersLeft);

    auto host = makeHost();
    QVERIFY(host);
    host->hints.insert("H", hint);
    // The handler set in start still works on the older copy of the hints, so without this call H
    // would be refused with status 2.
    host->setHints();
    CPopKeyLinkPassport* popup = host->showPassport("H");

    QCOMPARE(requestedKeys(host->backend), keys);
    QCOMPARE(popup->m_passport.key(), QStringLiteral("H"));
    // The document loses the cut Containers; the bytes stay as received.
    QCOMPARE(popup->m_hintData, hint);
    QCOMPARE(popup->m_hintDoc.elementsByTagName(QStringLiteral("Containers")).count(), containersLeft);
    // All child nodes of the root are counted, not elements alone, so the comment between A and B
    // in the hint example has a place in the list too.
    QCOMPARE(popup->m_hintNodes.count(), popup->m_hintDoc.firstChildElement().childNodes().count());
    QCOMPARE(host->session.heldReplies(), 0);
}

// The popup keeps the received bytes of both objects in m_hintData, but passes them on to the
// passport component for M7 only. For E1 the component must hold a null array, which is stricter
// than an empty one.
void TestPassport::hintBytesOnlyForMeasurements()
{
    auto host = makeHost();
    QVERIFY(host);
    CPopKeyLinkPassport* popup = host->showPassport("M7");
    QCOMPARE(popup->m_passport.hint(), measHint("M7"));

    popup = host->showPassport("E1");
    QCOMPARE(popup->m_passport.key(), QStringLiteral("E1"));
    QVERIFY(popup->m_passport.hint().isNull());
    QCOMPARE(popup->m_hintData, measHint("E1"));
}

void TestPassport::twoRequestsReuseOnePopup()
{
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    view->resize(1280, 1000);
    // The QPointer turns null if the popup is deleted, so the comparison after the second request
    // also shows that the first popup was not replaced by a new one.
    QPointer<CPopKeyLinkPassport> popup = host->showPassport("M7");
    QVERIFY(popup->HasKey("M7"));
    const QPoint firstPlace = popup->pos();

    host->rightClick(QStringLiteral("keylink=E1"));
    host->closeMenus();
    // The popup's place is worked out from the menu's position, which can still be read and set
    // while the menu is closed. Moving it makes the second place differ from the first.
    view->m_contextMenu->move(view->mapToGlobal(QPoint(700, 450)));
    view->m_actShowPassport->trigger();

    QCOMPARE(view->m_passportPopup, popup.data());
    QCOMPARE(view->findChildren<CPopKeyLinkPassport*>().size(), 1);
    QVERIFY(popup->isVisible());
    QVERIFY(popup->HasKey("E1"));
    QVERIFY(!popup->HasKey("M7"));
    const QPoint place = view->calcDialogPos(QPointF(view->m_contextMenu->pos()), QSizeF(popup->size()), view->size())
                             .toPoint();
    QCOMPARE(popup->pos(), place);
    // If both places were equal, the check before this one would pass even for a popup that never
    // moved.
    QVERIFY(place != firstPlace);

    // Hidden, it holds no model.
    popup->hide();
    QCOMPARE(popup->m_model, nullptr);
    QVERIFY(!popup->HasKey("E1"));
}

// Every hint here must be refused before a model request is made. The rows at a limit go one step
// beyond the largest hint that keySet accepts.
void TestPassport::refusedHintsKeepLastObject_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("hint");

    QTest::newRow("hint request fails") << 2 << QByteArray();
    QTest::newRow("not well-formed") << 0 << QByteArray("<Hint><A KeyLink=\"k1\"></Hint>");
    QTest::newRow("not XML at all") << 0 << QByteArray("KeyLink=k1");
    // Each entity from b to f repeats the one before it 16 times, so a few hundred bytes would
    // expand to 16^5 = 1,048,576 copies of a.
    QTest::newRow("entity expansion in a DTD") << 0 << QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE Hint [
 <!ENTITY a "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa">
 <!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">
 <!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
 <!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;">
 <!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">
]>
<Hint><A KeyLink="k1" name="&f;"/></Hint>)");
    // No entity is declared here: a document type declaration alone is enough for a refusal.
    QTest::newRow("plain DTD") << 0 << QByteArray("<!DOCTYPE Hint><Hint><A KeyLink=\"k1\"/></Hint>");
    QTest::newRow("one level beyond the depth bound") << 0 << chainHint(256);
    QTest::newRow("hostile depth") << 0 << deepHint(200000);
    QTest::newRow("one attribute beyond the bound") << 0 << attributesHint(64);
    // The text is about 430 KB, below the 1 MiB limit, so the size limit alone does not account
    // for this refusal.
    QTest::newRow("40,000 attributes on one element") << 0 << attributesHint(40000);
    QTest::newRow("one element beyond the bound") << 0 << flatHint(10000);
    QTest::newRow("1,000,000 elements") << 0 << flatHint(1000000);
    // The two root tags take 13 bytes: 13 + 1,048,576 - 12 = 1,048,577.
    QTest::newRow("one byte beyond 1 MiB") << 0 << "<Hint>" + QByteArray(1024 * 1024 - 12, 'x') + "</Hint>";
}

void TestPassport::refusedHintsKeepLastObject()
{
    QFETCH(int, status);
    QFETCH(QByteArray, hint);

    auto host = makeHost();
    QVERIFY(host);
    // For a status other than 0 nothing is inserted, and the host's own answer for the unknown key
    // H, status 2, makes the request fail.
    if (status == 0) {
        host->hints.insert("H", hint);
        host->setHints();
    }
    CPopKeyLinkPassport* popup = host->showPassport("M7");
    QCOMPARE(popup->m_passport.key(), QStringLiteral("M7"));
    // Taken after M7 has loaded, so that an unchanged count later proves that the refused hint led
    // to no model request.
    const int modelRequests = host->backend.requestCount("LiteModel");

    popup = host->showPassport("H");
    // Shown all the same, without a model and without a new object.
    QVERIFY(popup->isVisible());
    QCOMPARE(popup->m_model, nullptr);
    QCOMPARE(popup->m_passport.key(), QStringLiteral("M7"));
    QCOMPARE(popup->m_hintData, measHint("M7"));
    QVERIFY(popup->m_hintDoc.toByteArray().contains("M7"));
    QCOMPARE(host->backend.requestCount("LiteModel"), modelRequests);
    QCOMPARE(host->backend.requests("ObjectHint").last().body, QByteArray("H"));
    QCOMPARE(host->session.heldReplies(), 0);
}

// The failure comes one step later than with a refused hint: E1's hint is accepted and replaces
// the old bytes, then the model request fails. The passport component therefore still has M7 while
// m_hintData already belongs to E1.
void TestPassport::failedModelRequest()
{
    auto host = makeHost();
    QVERIFY(host);
    CPopKeyLinkPassport* popup = host->showPassport("M7");
    host->backend.setReply("LiteModel", 3);
    popup = host->showPassport("E1");

    QVERIFY(popup->isVisible());
    QCOMPARE(popup->m_model, nullptr);
    QCOMPARE(popup->m_passport.key(), QStringLiteral("M7"));
    // The hint itself was good and is kept.
    QCOMPARE(popup->m_hintData, measHint("E1"));
    QCOMPARE(host->session.heldReplies(), 0);
}

void TestPassport::closing_data()
{
    QTest::addColumn<bool>("button");
    QTest::newRow("Close button") << true;
    QTest::newRow("window close") << false;
}

void TestPassport::closing()
{
    QFETCH(bool, button);
    auto host = makeHost();
    QVERIFY(host);
    // Closing must only hide the popup. The QPointer would be null afterwards if closing deleted
    // it.
    QPointer<CPopKeyLinkPassport> popup = host->showPassport("M7");
    QVERIFY(popup->m_model);
    QSignalSpy closed(popup.data(), &CPopTemplate::signalTavCliWidgetClosed);

    if (button)
        QTest::mouseClick(popup->m_buttonBox->button(QDialogButtonBox::Close), Qt::LeftButton);
    else
        QVERIFY(popup->close());

    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.first().at(0).value<QWidget*>(), static_cast<QWidget*>(popup.data()));
    // The second argument is the popup's m_tag, which is -1 as firstShowing checks.
    QCOMPARE(closed.first().at(1).toInt(), -1);
    QVERIFY(popup);
    QVERIFY(!popup->isVisible());
    QCOMPARE(popup->m_model, nullptr);
    QVERIFY(!popup->HasKey("M7"));

    // Shown again on the next request.
    host->showPassport("E1");
    QVERIFY(popup->isVisible());
    // Showing the popup again must not send the closed signal a second time.
    QCOMPARE(closed.count(), 1);
}

// The module runs at the window's own size, smaller (a maximised window on
// a screen at scale 2) and larger; the registrations run it at scale 1 and 2.
void TestPassport::fitsInsideWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("menu");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("menuRule");

    // A height of 0: all the height below the toolbar.
    QTest::newRow("990x602 own size, menu in the middle") << QSize(990, 602) << QPoint(500, 300) << QSize(538, 0) << false;
    QTest::newRow("990x602 own size, menu low on the left") << QSize(990, 602) << QPoint(40, 560) << QSize(538, 0) << false;
    QTest::newRow("960x508 maximised on full HD at scale 2") << QSize(960, 508) << QPoint(700, 250) << QSize(538, 0) << false;
    QTest::newRow("640x400, menu at the bottom right") << QSize(640, 400) << QPoint(620, 380) << QSize(538, 0) << false;
    // The width is cut to the window's 480, while the full height of 597 still fits below the
    // toolbar. Width and height are limited independently.
    QTest::newRow("480x700, narrower than the popup") << QSize(480, 700) << QPoint(100, 100) << QSize(480, 597) << false;
    // Only here is there room for the popup at the place calcDialogPos gives, so only this row
    // compares the position with it.
    QTest::newRow("1280x1000, room to spare") << QSize(1280, 1000) << QPoint(700, 450) << QSize(538, 597) << true;
}

void TestPassport::fitsInsideWindow()
{
    QFETCH(QSize, window);
    QFETCH(QPoint, menu);
    QFETCH(QSize, size);
    QFETCH(bool, menuRule);

    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    // Makes sure the run really has the scale it was registered for. Without QT_SCALE_FACTOR the
    // expected ratio is 1.
    QCOMPARE(view->devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
    view->resize(window);
    host->rightClick(QStringLiteral("keylink=M7"));
    host->closeMenus();
    view->m_contextMenu->move(view->mapToGlobal(menu));
    view->m_actShowPassport->trigger();
    CPopKeyLinkPassport* popup = view->m_passportPopup;
    QVERIFY(popup && popup->isVisible());

    // The central widget begins where the toolbar ends, so its y is the upper limit for the popup.
    const int toolbarBottom = view->centralWidget()->y();
    QVERIFY(toolbarBottom > 0);
    if (size.height() == 0)
        size.setHeight(window.height() - toolbarBottom);
    QCOMPARE(popup->size(), size);
    QVERIFY2(view->rect().contains(popup->geometry()), qPrintable(QStringLiteral("popup at %1,%2")
                                                                       .arg(popup->x())
                                                                       .arg(popup->y())));
    // The toolbar and the find field stay in sight.
    QVERIFY(popup->y() >= toolbarBottom);
    // visibleRegion leaves out whatever other widgets cover, so equality with the full rectangle
    // means that nothing lies over the field.
    QCOMPARE(view->m_findEdit->visibleRegion(), QRegion(view->m_findEdit->rect()));
    QCOMPARE(view->m_printButton->visibleRegion(), QRegion(view->m_printButton->rect()));
    if (menuRule) {
        QCOMPARE(popup->pos(), view->calcDialogPos(QPointF(view->m_contextMenu->pos()), QSizeF(size), window).toPoint());
    }
    // The Close button can be seen whole: inside the popup, nothing over it.
    QAbstractButton* closeButton = popup->m_buttonBox->button(QDialogButtonBox::Close);
    QVERIFY(popup->rect().contains(popup->m_buttonBox->geometry()));
    QCOMPARE(closeButton->visibleRegion(), QRegion(closeButton->rect()));

    // Escape, where the operator's keys go, closes it and frees the model.
    QVERIFY(popup->m_model);
    QSignalSpy closed(popup, &CPopTemplate::signalTavCliWidgetClosed);
    // focusWidget gives a widget only while a window of the application is active, so the view is
    // activated and waited for before the key is sent.
    QApplication::setActiveWindow(view);
    QVERIFY(QTest::qWaitForWindowActive(view));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused == popup || popup->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    QVERIFY(popup->isHidden());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(popup->m_model, nullptr);
}

void TestPassport::fullSizeComesBack()
{
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    view->resize(640, 400);
    CPopKeyLinkPassport* popup = host->showPassport("M7");
    // The window is too low for 597, so the popup takes the height left below the toolbar.
    QCOMPARE(popup->size(), QSize(538, 400 - view->centralWidget()->y()));

    view->resize(1280, 1000);
    host->showPassport("E1");
    // The reduced height was only a fit to the small window and must not be remembered as the
    // popup's size.
    QCOMPARE(popup->size(), QSize(538, 597));

    // A size the host gave it is the one it keeps.
    popup->resize(500, 500);
    host->showPassport("M7");
    QCOMPARE(popup->size(), QSize(500, 500));
}

// The operator makes the window smaller and larger again with the popup open.
void TestPassport::windowResizedWhileShown()
{
    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    view->resize(1280, 1000);
    CPopKeyLinkPassport* popup = host->showPassport("M7");
    QCOMPARE(popup->size(), QSize(538, 597));
    QAbstractButton* closeButton = popup->m_buttonBox->button(QDialogButtonBox::Close);

    // The popup is not requested again here: it has to follow the resize of the window by itself,
    // in both directions.
    view->resize(640, 400);
    QTRY_COMPARE(view->size(), QSize(640, 400));
    QVERIFY(view->rect().contains(popup->geometry()));
    QCOMPARE(popup->geometry().top(), view->centralWidget()->y());
    // QRect::bottom is top + height - 1, so 399 is the last row of a window 400 high. With the top
    // at the toolbar's edge, the popup fills all the height between.
    QCOMPARE(popup->geometry().bottom(), 399);
    QCOMPARE(closeButton->visibleRegion(), QRegion(closeButton->rect()));
    QCOMPARE(view->m_findEdit->visibleRegion(), QRegion(view->m_findEdit->rect()));

    view->resize(1280, 1000);
    QTRY_COMPARE(view->size(), QSize(1280, 1000));
    QCOMPARE(popup->size(), QSize(538, 597));
    QVERIFY(view->rect().contains(popup->geometry()));
}

// A left-button drag sent to w: pressed at from, moved by delta in two
// steps, released.
void drag(QWidget* w, QPoint from, QPoint delta)
{
    // The pointer's screen position, as the widget moves under it.
    const QPoint origin = w->mapToGlobal(from);
    // The screen position is counted from the point of the press, and the local one is worked out
    // anew for each event. With a delta of (-200, 70) the first step moves the popup by (-100,
    // 35), so the second arrives at from + (-100, 35) in w, not at from + delta.
    auto send = [w, from, origin](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPoint global = origin + (at - from);
        QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    // As in real move events, no button caused the event, but the left one is reported as held
    // down. The release is the reverse: the left button caused it and none is held.
    send(QEvent::MouseMove, from + delta / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, from + delta, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + delta, Qt::LeftButton, Qt::NoButton);
}

// It has no title bar: the operator moves it aside by its header.
void TestPassport::movedByItsHeader_data()
{
    QTest::addColumn<QString>("grip");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QPoint>("moved");   // (-1, -1): kept at the area's top left

    QTest::newRow("strip beside the tabs") << "strip" << QPoint(-200, 70) << QPoint(-200, 70);
    QTest::newRow("popup's top margin") << "margin" << QPoint(150, -60) << QPoint(150, -60);
    QTest::newRow("far up and left: stops below the toolbar") << "strip" << QPoint(-5000, -5000) << QPoint(-1, -1);
    // An absolute place, not an offset: the window's size less the popup's gives (742, 403).
    QTest::newRow("far down and right: stops at the window's edge")
        << "strip" << QPoint(5000, 5000) << QPoint(1280 - 538, 1000 - 597);
    QTest::newRow("on a tab: selects it, moves nothing") << "tab" << QPoint(-300, 120) << QPoint();
    QTest::newRow("in the tree: moves nothing") << "tree" << QPoint(-300, 120) << QPoint();
}

void TestPassport::movedByItsHeader()
{
    QFETCH(QString, grip);
    QFETCH(QPoint, delta);
    QFETCH(QPoint, moved);

    auto host = makeHost();
    QVERIFY(host);
    CTavViewHtml* view = host->view.get();
    view->resize(1280, 1000);
    host->rightClick(QStringLiteral("keylink=M7"));
    host->closeMenus();
    view->m_contextMenu->move(view->mapToGlobal(QPoint(800, 300)));
    view->m_actShowPassport->trigger();
    CPopKeyLinkPassport* popup = view->m_passportPopup;
    QVERIFY(popup && popup->isVisible());
    const QPoint start = popup->pos();
    QCOMPARE(popup->size(), QSize(538, 597));

    QTabWidget* tabs = popup->tabWidget;
    QTabBar* bar = tabs->findChild<QTabBar*>();
    QVERIFY(bar);
    QWidget* target = nullptr;
    QPoint at;
    if (grip == "strip") {
        // Ten pixels from the right edge and at half the height of the tab bar: the empty strip
        // beside the tabs, which belongs to the tab widget itself.
        target = tabs;
        at = QPoint(tabs->width() - 10, bar->height() / 2);
    } else if (grip == "margin") {
        target = popup;
        // Two pixels down lies within the layout's top margin of 6, so the point belongs to the
        // popup and not to a child.
        at = QPoint(popup->width() / 2, 2);
    } else if (grip == "tab") {
        target = bar;
        at = bar->tabRect(0).center();
    } else {
        target = popup->tV_Asset->viewport();
        at = QPoint(40, 40);
    }
    // drag sends its events straight to the target, whereas a real press goes to the topmost child
    // at that point. No child may lie there, or the test would take a path the operator cannot.
    QCOMPARE(target->childAt(at), nullptr);
    drag(target, at, delta);

    // The expected value is read in three ways: (-1, -1) is the top left of the area below the
    // toolbar, an x above 400 is an absolute place, and all else is an offset from the start. A
    // new row with an offset of more than 400 to the right would be taken for a place.
    if (moved == QPoint(-1, -1))
        QCOMPARE(popup->pos(), QPoint(0, view->centralWidget()->y()));
    else if (moved.x() > 400)
        QCOMPARE(popup->pos(), moved);
    else
        QCOMPARE(popup->pos(), start + moved);
    QCOMPARE(popup->size(), QSize(538, 597));
    QVERIFY(view->rect().contains(popup->geometry()));
    // The popup opens on tab 1, and the press on tab 0 in the "tab" row must still select it. A
    // drag from any other point leaves the current tab alone.
    QCOMPARE(tabs->currentIndex(), grip == "tab" ? 0 : 1);

    // The grip shows over the header only.
    QCOMPARE(tabs->cursor().shape(), Qt::SizeAllCursor);
    QCOMPARE(popup->cursor().shape(), Qt::SizeAllCursor);
    // A widget without a cursor of its own shows its parent's, so the tab bar, the tree and the
    // button box need an arrow set on them or they would show the move cursor.
    QCOMPARE(bar->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(popup->tV_Asset->viewport()->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(popup->m_buttonBox->cursor().shape(), Qt::ArrowCursor);
}

// The test class with Q_OBJECT is declared in this .cpp, so its moc file has to be included at the
// end or the class would not link.
QTEST_MAIN(TestPassport)
#include "tst_passport.moc"
