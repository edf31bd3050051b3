/*
 * Exercises the module factory and the HTML view it creates, from construction through its slots
 * to start-up and destruction. Tests that need a view build a Host, whose recording backend
 * answers in place of a server, so a request can be checked by name and no network is used. The
 * view is driven both by direct calls and by index through its meta-object, and its private state
 * is read back from its members. Results that arrive by event loop or from another thread are
 * awaited with the QTRY macros, while direct effects are compared at once.
 */
#include "CTavViewHtml.h"
#include "LinkQTextEdit.h"
#include "TimeIntervalDialog.h"

#include <CTavCliAbo.h>
#include <CTavCliApp.h>
#include <CTavCliSes.h>
#include <CTavFileDialog.h>
#include <CTavServerBackend.h>
#include <CTavToolObject.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMutex>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

#include <memory>

// Declared by hand with C linkage, so the name must match the exported symbol exactly. The caller
// owns the returned module: the tests delete it or hold it in a unique_ptr.
extern "C" CTavCliMod* CppCliModule(CTavCliApp* app, const char* name);

namespace {

// Answers every request with status 2 (not found) and records the names.
class RecordingBackend : public CTavServerBackend {
public:
    TavReply handle(const TavRequest& req) override
    {
        QMutexLocker lock(&m_mutex);
        m_names << req.name;
        TavReply reply;
        reply.prm = TavMakeReply(2);
        return reply;
    }
    // Hands out a copy taken under the lock, so a request recorded later does not change the list
    // a test is looking at.
    QList<QByteArray> names()
    {
        QMutexLocker lock(&m_mutex);
        return m_names;
    }

private:
    QMutex m_mutex;
    QList<QByteArray> m_names;
};

// Member order matters: the session takes the backend's address and the app takes the session's,
// so each is built after what it points to and destroyed before it.
struct Host {
    RecordingBackend backend;
    CTavCliSes session{&backend};
    CTavCliApp app{&session};

    std::unique_ptr<CTavViewHtml> view()
    {
        // The unchecked cast relies on "view" producing a CTavViewHtml, which factoryNames
        // verifies with inherits(). Callers declare the Host first, so the view is destroyed
        // before the app it was given.
        return std::unique_ptr<CTavViewHtml>(static_cast<CTavViewHtml*>(CppCliModule(&app, "view")));
    }
};

} // namespace

class TestFrame : public QObject {
    Q_OBJECT
private slots:
    void factoryNames_data();
    void factoryNames();
    void factoryNullName();
    void freshWindow();
    void noWindowContextMenu();
    void slotTable();
    void slotsReachedThroughMetaObject();
    void destroyRightAfterFactory();
    void fileDialogSlotsAreQueued();
    void moduleStart();
};

void TestFrame::factoryNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("creates");
    // Letter case is ignored, but the whole name has to match: "ViEw" creates a module, while
    // "views", "vie" and " view" do not.
    QTest::newRow("view") << QByteArray("view") << true;
    QTest::newRow("upper case") << QByteArray("VIEW") << true;
    QTest::newRow("mixed case") << QByteArray("ViEw") << true;
    QTest::newRow("longer name") << QByteArray("views") << false;
    QTest::newRow("prefix") << QByteArray("vie") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("blank around") << QByteArray(" view") << false;
    QTest::newRow("cyrillic") << QByteArray("\xe2\xe8\xe4") << false;  // Windows-1251 text
}

void TestFrame::factoryNames()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, creates);
    Host host;
    std::unique_ptr<CTavCliMod> mod(CppCliModule(&host.app, name.constData()));
    QCOMPARE(mod != nullptr, creates);
    if (mod)
        QVERIFY(mod->inherits("CTavViewHtml"));
}

void TestFrame::factoryNullName()
{
    Host host;
    QCOMPARE(CppCliModule(&host.app, nullptr), nullptr);
}

void TestFrame::freshWindow()
{
    Host host;
    auto view = host.view();
    QCOMPARE(view->size(), QSize(990, 602));
    QCOMPARE(view->windowTitle(), QStringLiteral("Отображение результатов DMS"));
    QCOMPARE(view->objectName(), QStringLiteral("CTavViewHtml"));
    QCOMPARE(view->font().pointSize(), 8);
    // findChild matches on both type and object name, so renaming the widget or changing its class
    // fails here.
    auto* edit = view->findChild<LinkQTextEdit*>("textEdit");
    QVERIFY(edit);
    QVERIFY(edit->toPlainText().isEmpty());
    QCOMPARE(edit->contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(edit->sizePolicy().verticalStretch(), 1);
    // No document exists until something is loaded; fileDialogSlotsAreQueued depends on this null
    // start to see when loading happens.
    QCOMPARE(view->m_document, nullptr);
    QCOMPARE(view->m_clickedLink, QString(""));
    QCOMPARE(view->m_reloadRequested, false);
    QVERIFY(view->m_openFileDialog && view->m_saveFileDialog);
    QCOMPARE(view->m_saveFileDialog->acceptMode(), QFileDialog::AcceptSave);
    // The tool is created by ModuleStart, not by the constructor; moduleStart checks the other
    // half.
    QCOMPARE(view->m_liteModelTool, nullptr);
}

void TestFrame::noWindowContextMenu()
{
    Host host;
    auto view = host.view();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QCOMPARE(view->contextMenuPolicy(), Qt::NoContextMenu);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view.get(), &event);
    // Lets posted events run, so a menu opened with a delay would also be found below.
    QApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!(qobject_cast<QMenu*>(w) && w->isVisible()), "a menu opened outside the view");
}

void TestFrame::slotTable()
{
    // The order is part of the check: slots are reached by index, and
    // slotsReachedThroughMetaObject uses 5, 11 and 18 from this list.
    static const char* const expected[20] = {
        "LoadHtmlOnClick(bool)", "SaveHtmlOnClick(bool)", "ClearHtmlOnClick(bool)",
        "slot_fileDialogSelected(QString)", "slot_fileDialog2_Selected(QString)", "showHistoryDialog()",
        "OnSubscriptionButtonClick(bool)", "OnReloadServerFileClick(bool)", "OnfindTextEdited(QString)",
        "OnActNextClick(bool)", "OnActPrevClick(bool)", "OnNoSelectTimeButtonClick(bool)",
        "OnPrintPreviewClick(bool)", "OnLinkClicked(QString)", "slotCustomMenuRequested(QPoint)",
        "OnShowPassportAction()", "OnShowRetroAction()", "OnSetManuslAction()", "OnRemoteControlAction()",
        "OnLinksAction()",
    };
    const QMetaObject& mo = CTavViewHtml::staticMetaObject;
    // methodOffset() counts the inherited methods, so the difference is what the class itself
    // declares. An added signal or slot would change the 20.
    QCOMPARE(mo.methodCount() - mo.methodOffset(), 20);
    for (int i = 0; i < 20; ++i) {
        const QMetaMethod m = mo.method(mo.methodOffset() + i);
        QCOMPARE(m.methodSignature(), QByteArray(expected[i]));
        QCOMPARE(m.methodType(), QMetaMethod::Slot);
        QCOMPARE(m.access(), QMetaMethod::Public);
    }
    QCOMPARE(QByteArray(mo.className()), QByteArray("CTavViewHtml"));
}

void TestFrame::slotsReachedThroughMetaObject()
{
    Host host;
    auto view = host.view();
    view->show();
    const QMetaObject* mo = view->metaObject();
    // Index is relative to the class's own methods. A slot with one parameter receives false, so
    // this suits the bool slots but not those taking a QString or QPoint. DirectConnection runs
    // the slot before invoke returns, and the result tells only that the call was made.
    auto invoke = [&](int index) {
        const QMetaMethod m = mo->method(mo->methodOffset() + index);
        if (m.parameterCount() == 1)
            return m.invoke(view.get(), Qt::DirectConnection, Q_ARG(bool, false));
        return m.invoke(view.get(), Qt::DirectConnection);
    };

    // 5: showHistoryDialog shows the period dialog.
    QVERIFY(invoke(5));
    QVERIFY(view->m_timeIntervalDialog);
    QVERIFY(view->m_timeIntervalDialog->isVisible());

    // 11: OnNoSelectTimeButtonClick shows the stored HTML again.
    view->m_document = new QTextDocument(view.get());
    view->m_document->setPlainText("changed");
    view->m_htmlText = "<p>stored</p>";
    QVERIFY(invoke(11));
    QTRY_COMPARE(view->m_document->toPlainText(), QStringLiteral("stored"));   // prepared off the GUI thread

    // 18: OnRemoteControlAction asks the server what the key names.
    view->m_clickedLink = "keylink=M1";
    QVERIFY(invoke(18));
    QVERIFY(host.backend.names().contains("RecByKeyLink"));
}

void TestFrame::destroyRightAfterFactory()
{
    Host host;
    QPointer<CTavCliMod> mod = CppCliModule(&host.app, "view");
    // QPointer turns null when its object is destroyed, so the dialog's pointer shows that it goes
    // away together with the view. No event loop runs between creation and deletion.
    QPointer<CTavFileDialog> dialog = static_cast<CTavViewHtml*>(mod.data())->m_openFileDialog;
    delete mod.data();
    QVERIFY(mod.isNull());
    QVERIFY(dialog.isNull());
    QVERIFY(host.backend.names().isEmpty());
}

void TestFrame::fileDialogSlotsAreQueued()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("local.html");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<p>Локальный документ</p>");
    file.close();

    Host host;
    auto view = host.view();
    // The slot is connected through the queue: right after the signal the document is still null,
    // and it appears once QTRY_VERIFY lets events run. The save dialog is checked the same way
    // through the target file.
    emit view->m_openFileDialog->signalTavFileDialogSelected(path);
    QCOMPARE(view->m_document, nullptr);  // not inside the signal
    QTRY_VERIFY(view->m_document);
    QCOMPARE(view->m_document->toPlainText(), QStringLiteral("Локальный документ"));

    const QString target = dir.filePath("saved.html");
    emit view->m_saveFileDialog->signalTavFileDialogSelected(target);
    QVERIFY(!QFile::exists(target));
    QTRY_VERIFY(QFile::exists(target));
}

void TestFrame::moduleStart()
{
    Host host;
    auto view = host.view();
    QCOMPARE(view->ModuleStart(), 1);
    QCOMPARE(view->m_title, QStringLiteral("Модуль просмотра документа Html"));
    QCOMPARE(view->m_subTitle, QStringLiteral("Просмотр документа Html"));
    QVERIFY(view->windowTitle().contains(view->m_title));
    QVERIFY(view->m_abo->isSubscribed(621));
    QVERIFY(view->m_abo->isSubscribed(622));
    // The exact size rules out subscriptions other than 621 and 622.
    QCOMPARE(view->m_abo->events().size(), 2);
    QVERIFY(view->m_liteModelTool);
    QCOMPARE(view->m_liteModelTool->objectName(), QStringLiteral("LiteModel"));
}

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
