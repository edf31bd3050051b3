// Host widgets: the file dialog, the popup base, manual input and remote
// control, and the passport component.

#include <CLiteModel.h>
#include <CPopManualInput.h>
#include <CPopRemoteControl.h>
#include <CPopTemplate.h>
#include <CTavCliSes.h>
#include <CTavFileDialog.h>
#include <TavPassport.h>
#include <ScriptedBackend.h>
#include <TavTestTable.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstring>
#include <memory>

namespace {

// A tab widget shaped like the passport popup's: a tree on each page.
struct PassportTabs {
    // Page 0 holds tV_Prop and page 1 tV_Asset; the tests address the trees by these indexes, so
    // the order of the names matters.
    PassportTabs()
    {
        for (const char* name : {"tV_Prop", "tV_Asset"}) {
            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            auto* tree = new QTreeView(page);
            tree->setObjectName(QLatin1String(name));
            layout->addWidget(tree);
            tabs.addTab(page, QLatin1String(name));
        }
        tabs.resize(500, 400);
    }
    // Works because each page holds exactly one tree; the index must be that of an existing page.
    QTreeView* tree(int page) const { return tabs.widget(page)->findChild<QTreeView*>(); }

    // Owns the pages and trees. The tests declare it before the passport, so the passport is
    // destroyed while the trees still exist.
    QTabWidget tabs;
};

// Reads every cell of an item model, children included.
QStringList allTexts(const QAbstractItemModel* m, const QModelIndex& parent = QModelIndex())
{
    // Depth first: the cells of a row, then everything below that row, then the next row. The
    // fixed order lets two snapshots be compared with ==.
    QStringList out;
    for (int r = 0; r < m->rowCount(parent); ++r) {
        for (int c = 0; c < m->columnCount(parent); ++c)
            out << m->index(r, c, parent).data().toString();
        // Children are looked for under column 0 only, where tree models keep them by convention.
        // The recursion ends at a row without children.
        out << allTexts(m, m->index(r, 0, parent));
    }
    return out;
}

std::unique_ptr<CLiteModel> objectModel()
{
    auto model = std::make_unique<CLiteModel>();
    // ClassName is stored in Windows-1251 while name is stored in UTF-8, so a single record makes
    // the passport tell the encodings apart for each value.
    QTextCodec* cp1251 = QTextCodec::codecForName("Windows-1251");
    CModelTable* meas = model->AddTable("Meas");
    // The record k1 stands second on purpose: a test can then see that the passport puts the
    // object's own record first and does not just keep table order. The key lets records be
    // walked.
    TavTestTable({{"KeyLink", MDX_T_TEXT}, {"ClassName", MDX_T_TEXT}, {"name", MDX_T_TEXT}, {"locId", MDX_T_INT32}})
        .row({"other", cp1251->fromUnicode(QStringLiteral("Измерение")), QStringLiteral("Ток фазы A"), 7})
        .row({"k1", cp1251->fromUnicode(QStringLiteral("Измерение")), QStringLiteral("Напряжение"), 42})
        .key("KeyLink")
        .fill(meas->m_arr.m_h);
    return model;
}

} // namespace

// There is no init() or shared member: each test builds its own widgets as locals, so the order of
// declaration within a test decides what is destroyed first.
class TestClientWidgets : public QObject {
    Q_OBJECT

private slots:
    // ---- file dialog ----------------------------------------------------

    void fileDialogReportsTheConfirmedFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("report.html");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();

        CTavFileDialog dialog(nullptr, "Open Html File", dir.path(), "Html Files (*.html)");
        // The dialog drawn by Qt is the one that selectFile() and accept() can drive from a test;
        // a native one would belong to the platform.
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        // Not modal, so the choice is reported by the signal and not by a blocking call.
        QVERIFY(!dialog.isModal());
        // The spy must be in place before accept(), which emits while it runs.
        QSignalSpy spy(&dialog, &CTavFileDialog::signalTavFileDialogSelected);
        dialog.show();
        dialog.selectFile(path);
        dialog.accept();
        QCOMPARE(spy.count(), 1);
        // The signal carries the full path, not just the file name.
        QCOMPARE(spy.first().first().toString(), path);
        QVERIFY(!dialog.isVisible());
    }

    void fileDialogEnteringADirectoryReportsNothing()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        CTavFileDialog dialog(nullptr, "Open Html File", dir.path(), "Html Files (*.html)");
        QSignalSpy spy(&dialog, &CTavFileDialog::signalTavFileDialogSelected);
        dialog.show();
        dialog.selectFile(dir.filePath("sub"));
        // Confirming a directory in a file dialog means going into it, so nothing is reported and
        // the dialog stays open for the real choice.
        dialog.accept();
        QCOMPARE(spy.count(), 0);
        QVERIFY(dialog.isVisible());
    }

    void saveDialogLeavesTheOverwriteQuestionToItsOwner()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.html");
        QFile f(path);
        // The file has to exist, since that is the case in which QFileDialog asks about
        // overwriting by default.
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        CTavFileDialog dialog(nullptr, "Save to Html File", dir.path(), "Html Files (*.html)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QSignalSpy spy(&dialog, &CTavFileDialog::signalTavFileDialogSelected);
        dialog.show();
        dialog.selectFile(path);
        dialog.accept();   // would block in a question box otherwise
        QCOMPARE(spy.count(), 1);
    }

    // ---- popup base -----------------------------------------------------

    void popupIsAChildThatHidesOnClose()
    {
        QWidget window;
        window.resize(400, 300);
        QWidget sibling(&window);
        // The QPointer turns null if the popup is deleted, which is how the check after close()
        // can tell hiding from deleting. The window owns the popup.
        QPointer<CPopTemplate> pop = new CPopTemplate(&window, 5);
        QCOMPARE(pop->m_tag, 5);
        QVERIFY(!pop->isWindow());
        QVERIFY(pop->autoFillBackground());
        window.show();
        pop->show();
        QCOMPARE(window.children().last(), pop.data());   // raised over its siblings
        QVERIFY(pop->close());
        QVERIFY(!pop->isVisible());
        // A popup that deletes itself on close would only have posted the deletion. Delivering it
        // now makes the null check below meaningful.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!pop.isNull());
        // The same object can be shown again after close().
        pop->show();
        QVERIFY(pop->isVisible());
    }

    void moveToCenter_data()
    {
        QTest::addColumn<QSize>("popup");
        QTest::addColumn<QPoint>("expected");
        // Half of the space left over: (400 - 100) / 2 = 150 across and (300 - 50) / 2 = 125 down.
        QTest::newRow("smaller than the window") << QSize(100, 50) << QPoint(150, 125);
        // Across, (400 - 600) / 2 would be -100; it is held at 0 so that the left edge of the
        // popup stays visible.
        QTest::newRow("wider than the window") << QSize(600, 50) << QPoint(0, 125);
    }
    void moveToCenter()
    {
        QFETCH(QSize, popup);
        QFETCH(QPoint, expected);
        QWidget window;
        window.resize(400, 300);
        CPopTemplate pop(&window, -1);
        pop.resize(popup);
        // Neither widget has been shown, so the position has to follow from the sizes alone.
        pop.moveToCenter();
        QCOMPARE(pop.pos(), expected);
    }

    // ---- manual input and remote control --------------------------------

    void manualInputShowsTheParameters()
    {
        QWidget window;
        CPopManualInput pop(&window);
        QVERIFY(!pop.isWindow());
        // Set before SetParams(), and the header then contains the number.
        pop.m_locId = 42;
        pop.SetParams(QStringLiteral("name=Напряжение\nunit=кВ").toUtf8());
        auto* header = pop.findChild<QLabel*>("header");
        QVERIFY(header);
        QVERIFY(header->text().contains(QStringLiteral("Ручной ввод")));
        QVERIFY(header->text().contains("42"));
        auto* view = pop.findChild<QPlainTextEdit*>("paramView");
        QVERIFY(view && view->isReadOnly());
        // The bytes are decoded as UTF-8 and shown unchanged, line break included.
        QCOMPARE(view->toPlainText(), QStringLiteral("name=Напряжение\nunit=кВ"));
        QVERIFY(pop.findChild<QLineEdit*>("valueEdit"));
        QVERIFY(pop.m_timer);
        // The timer exists from the start but SetParams() does not start it; once started it fires
        // a single time, after 5000 ms.
        QVERIFY(!pop.m_timer->isActive());
        QVERIFY(pop.m_timer->isSingleShot());
        QCOMPARE(pop.m_timer->interval(), 5000);
    }

    void popupButtonsHide_data()
    {
        QTest::addColumn<bool>("remote");
        QTest::addColumn<QString>("button");
        // Only the close button announces the closing. Apply and execute hide the popup without
        // the signal, so a listener must not count on it for every way a popup disappears.
        QTest::addColumn<int>("closedSignals");
        QTest::newRow("manual: apply") << false << "applyButton" << 0;
        QTest::newRow("manual: close") << false << "closeButton" << 1;
        QTest::newRow("remote: execute") << true << "executeButton" << 0;
        QTest::newRow("remote: close") << true << "closeButton" << 1;
    }
    void popupButtonsHide()
    {
        QFETCH(bool, remote);
        QFETCH(QString, button);
        QFETCH(int, closedSignals);
        QWidget window;
        // The cast gives both branches of the conditional one type. The popup is declared after
        // its parent window, so it is deleted first and takes itself out of the parent, which then
        // does not delete it again.
        std::unique_ptr<CPopTemplate> pop(remote ? static_cast<CPopTemplate*>(new CPopRemoteControl(&window))
                                                 : new CPopManualInput(&window));
        QSignalSpy closed(pop.get(), &CPopTemplate::signalTavCliWidgetClosed);
        window.show();
        pop->show();
        // The buttons are found by object name, so renaming one in a popup breaks its row here.
        auto* b = pop->findChild<QPushButton*>(button);
        QVERIFY(b);
        b->click();
        QVERIFY(!pop->isVisible());
        QCOMPARE(closed.count(), closedSignals);
        // The signal passes the popup itself, so one receiver can serve several popups.
        if (closedSignals)
            QCOMPARE(closed.first().value(0).value<QWidget*>(), pop.get());
    }

    void manualAuto_data()
    {
        QTest::addColumn<QByteArray>("params");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("mode=auto") << QByteArray("mode=auto") << true;
        // Line ends, blanks around key and value, and case are ignored: " MODE = Auto " counts as
        // mode=auto, and it is found on the second line.
        QTest::newRow("any case, blanks, CR") << QByteArray("x=1\r\n MODE = Auto \r\n") << true;
        QTest::newRow("manual mode") << QByteArray("mode=manual") << false;
        // The whole key has to match, so a key that merely ends in "mode" is not enough.
        QTest::newRow("other key") << QByteArray("automode=auto") << false;
        // Without an equals sign the line is no parameter, even though both words are there.
        QTest::newRow("raw text") << QByteArray("mode auto") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void manualAuto()
    {
        QFETCH(QByteArray, params);
        QFETCH(bool, automatic);
        // The popup works without a parent, as no window is needed to read its parameters.
        CPopManualInput pop(nullptr);
        pop.SetParams(params);
        QCOMPARE(pop.isManualAuto(), automatic);
    }

    void remoteControlFocusesThePassword()
    {
        QWidget window;
        window.resize(500, 400);
        CPopRemoteControl pop(&window);
        QVERIFY(!pop.ControlAuto());
        pop.m_locId = 7;
        pop.SetParams("cmd=on");
        QVERIFY(pop.findChild<QLabel*>("header")->text().contains(QStringLiteral("Телеуправление")));
        auto* password = pop.findChild<QLineEdit*>("passwordEdit");
        QVERIFY(password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        window.show();
        // QApplication::focusWidget() stays null while no window of the application is active, so
        // the window is activated and waited for before focus is asked for.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        pop.show();
        pop.FocusToPassword();
        // Focus can arrive through the event loop, hence the retrying comparison.
        QTRY_COMPARE(QApplication::focusWidget(), password);
    }

    // ---- passport -------------------------------------------------------

    void passportFillsBothTrees()
    {
        PassportTabs tabs;
        TavPassport passport(false);
        // Binding comes first and already gives each tree a model of its own; SetObject() then
        // fills these.
        passport.BindModelsTabWidg(&tabs.tabs, nullptr);
        QVERIFY(tabs.tree(0)->model());
        QVERIFY(tabs.tree(1)->model());
        QVERIFY(tabs.tree(0)->model() != tabs.tree(1)->model());

        auto model = objectModel();
        QByteArray hint = QStringLiteral("<Hint><Meas KeyLink=\"k1\" name=\"Напряжение\"><Unit>кВ</Unit></Meas></Hint>")
                              .toUtf8();
        // Declared before the session that points to it, so it is destroyed after it.
        ScriptedBackend backend;
        CTavCliSes ses(&backend);
        passport.SetObject("k1", model.get(), &ses, hint.data(), nullptr, false, false);
        QCOMPARE(passport.key(), QStringLiteral("k1"));
        QCOMPARE(passport.hint(), hint);

        // Page 0: the object's own record first, its fields below it.
        const QAbstractItemModel* props = tabs.tree(0)->model();
        // Both records of Meas are listed, and k1 comes first although "other" stands before it in
        // the table.
        QCOMPARE(passport.propertyRows(), 2);
        QCOMPARE(props->index(0, 0).data().toString(), QStringLiteral("k1"));
        QCOMPARE(props->index(0, 1).data().toString(), QStringLiteral("Meas"));
        const QModelIndex own = props->index(0, 0);
        // Four child rows for the four fields, in table order: KeyLink 0, ClassName 1, name 2 and
        // locId 3. The checks below rely on these positions.
        QCOMPARE(props->rowCount(own), 4);
        QCOMPARE(props->index(1, 0, own).data().toString(), QStringLiteral("ClassName"));
        QCOMPARE(props->index(1, 1, own).data().toString(), QStringLiteral("Измерение"));   // Windows-1251
        QCOMPARE(props->index(2, 1, own).data().toString(), QStringLiteral("Напряжение"));  // UTF-8
        // The integer field is shown as text.
        QCOMPARE(props->index(3, 1, own).data().toString(), QStringLiteral("42"));

        // Page 1: the hint's elements, attributes and texts.
        const QStringList asset = allTexts(tabs.tree(1)->model());
        // Just one top-level row, for the root element; the rest hangs below it and is reached
        // through allTexts().
        QCOMPARE(passport.passportRows(), 1);
        for (const QString& s : {QStringLiteral("Hint"), QStringLiteral("Meas"), QStringLiteral("KeyLink"),
                                 QStringLiteral("Напряжение"), QStringLiteral("Unit"), QStringLiteral("кВ")})
            QVERIFY2(asset.contains(s), qPrintable(s));
    }

    void passportNeverReadsAGoneModelOrHint()
    {
        PassportTabs tabs;
        TavPassport passport(false);
        passport.BindModelsTabWidg(&tabs.tabs, nullptr);
        tabs.tabs.show();
        auto model = objectModel();
        const QByteArray text = "<Hint><A KeyLink=\"k1\"/></Hint>";
        // A buffer of its own, terminating zero included, since it is handed over as a bare char
        // pointer and has to be destroyed while the passport lives on.
        char* hint = new char[text.size() + 1];
        std::memcpy(hint, text.constData(), size_t(text.size()) + 1);
        passport.SetObject("k1", model.get(), nullptr, hint, nullptr, false, false);
        // Taken while model and hint are still alive; the comparison at the end is against this.
        const QStringList before = allTexts(tabs.tree(0)->model()) + allTexts(tabs.tree(1)->model());

        // What the popup does: the model goes, the hint buffer is replaced.
        model.reset();
        // Overwritten before it is freed, so that a kept pointer would show up as changed text.
        std::memset(hint, 'x', size_t(text.size()));
        delete[] hint;
        for (int page : {0, 1}) {
            // Only the current page is visible and painted, so each is brought to the front in
            // turn. Expanding makes the nested cells part of the painting as well.
            tabs.tabs.setCurrentIndex(page);
            tabs.tree(page)->expandAll();
            tabs.tree(page)->grab();   // paints every visible cell
        }
        QCOMPARE(allTexts(tabs.tree(0)->model()) + allTexts(tabs.tree(1)->model()), before);
        QCOMPARE(passport.hint(), text);
    }

    void passportHintProblems_data()
    {
        QTest::addColumn<QByteArray>("hint");
        QTest::addColumn<bool>("error");
        // A null array, which the test body turns into a null pointer.
        QTest::newRow("no hint") << QByteArray() << false;
        // The element A is never closed, so parsing fails halfway.
        QTest::newRow("malformed") << QByteArray("<Hint><A></Hint>") << true;
        // A document type is refused as a whole, even when its entity is a harmless piece of text.
        QTest::newRow("document type") << QByteArray("<!DOCTYPE h [<!ENTITY e \"lol\">]><Hint>&e;</Hint>") << true;
        QTest::newRow("external entity")
            << QByteArray("<!DOCTYPE h [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><Hint>&e;</Hint>") << true;
        QByteArray deep;
        for (int i = 0; i < 5000; ++i)
            deep += "<a>";
        for (int i = 0; i < 5000; ++i)
            deep += "</a>";
        // The 5000 nested elements are well formed, so no error text is expected; the passport has
        // to cope with the depth.
        QTest::newRow("very deep") << deep << false;
    }
    void passportHintProblems()
    {
        QFETCH(QByteArray, hint);
        QFETCH(bool, error);
        PassportTabs tabs;
        TavPassport passport(false);
        passport.BindModelsTabWidg(&tabs.tabs, nullptr);
        // Null is passed explicitly because data() of a null QByteArray still returns a valid
        // pointer, to an empty string.
        passport.SetObject("k1", nullptr, nullptr, hint.isNull() ? nullptr : hint.data(), nullptr, false, false);
        // No model was given, so the property page stays empty whatever the hint holds.
        QCOMPARE(passport.propertyRows(), 0);
        const QStringList texts = allTexts(tabs.tree(1)->model());
        // A parse error is shown as a text in the tree of page 1, not reported by a return value.
        QCOMPARE(texts.contains(QStringLiteral("Ошибка разбора паспортных данных")), error);
        QVERIFY(!texts.join(' ').contains("root:"));   // no file content leaked in
        // Compares two truths: the page is empty exactly when the hint is. A malformed hint still
        // yields at least one row.
        QCOMPARE(passport.passportRows() == 0, hint.isEmpty());
    }

    void passportWithoutTabsStillWorks()
    {
        TavPassport passport(true);
        passport.BindModelsTabWidg(nullptr, nullptr);
        auto model = objectModel();
        passport.SetObject("k1", model.get(), nullptr, nullptr, nullptr, false, false);
        // The rows are built without any tree to show them, so the counts match those of the bound
        // case.
        QCOMPARE(passport.propertyRows(), 2);
    }
};

// Supplies the QApplication that the widgets need before any of them can be created.
QTEST_MAIN(TestClientWidgets)
#include "tst_client_widgets.moc"
