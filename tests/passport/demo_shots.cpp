// Pictures for the README: the object menu opened on a measurement of the
// sample "DMS results" report, and that measurement's passport, taken
// offscreen from a viewer on the embedded server.
//
//   demo_action_shots <data root> <output directory>

#include "CPopKeyLinkPassport.h"
#include "CTavViewHtml.h"
#include "LinkQTextEdit.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>
#include <CTavEmbeddedServer.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QLibraryInfo>
#include <QPainter>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTranslator>

#include <cstdio>

namespace {

// Takes screenshots of a report viewer by driving it from code. The program copies the data root
// to a temporary directory, starts the embedded server on the copy and opens the report through a
// client session. It then finds the link with this key, opens the object menu and its links
// submenu there and saves them, and afterwards triggers the passport action and saves the popup.
// Each stage needs the one before it, so a stage that fails ends the run with an error code. The
// key must equal the link's href exactly, since it is compared as a whole.
const QString kKey = QStringLiteral("keylink=MEAS.PS01.F01.IA");

bool copyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!src.exists() || !QDir().mkpath(to))
        return false;
    // Without QDir::Hidden in the filter, hidden entries are not copied. Leaving out "." and ".."
    // keeps the recursion from looping.
    for (const QFileInfo& fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        // QFile::copy does not overwrite, so the target should be a fresh directory. The first
        // failure stops the copy and leaves what was already written.
        if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// The anchor's first character, scrolled into view; viewport coordinates.
QPoint anchorPoint(QTextEdit* edit, const QString& href)
{
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() != href)
                continue;
            QTextCursor c(edit->document());
            // One position past the start of the fragment puts the cursor right behind the first
            // character, inside the link.
            c.setPosition(it.fragment().position() + 1);
            edit->setTextCursor(c);
            edit->ensureCursorVisible();
            // Up to the upper third, so that the menus open below it.
            const int dy = edit->cursorRect(c).center().y() - edit->viewport()->height() / 3;
            // With a viewport 600 high and the cursor at 500, dy is 500 - 200 = 300 and the text
            // moves up by that much. The scroll bar limits the value near the ends of the
            // document.
            edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->value() + dy);
            // The rectangle is read again because scrolling has changed its viewport coordinates.
            return edit->cursorRect(c).center();
        }
    }
    return QPoint(-1, -1);
}

// The window with the popup menus painted where they stand on screen.
QImage composite(QWidget* window, const QList<QMenu*>& menus)
{
    // Everything is measured in screen coordinates and shifted by the corner of the united area. A
    // window of 990x700 at the origin and a 200x150 menu at (900, 600) give an image of 1100x750.
    QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (QMenu* m : menus)
        area |= m->geometry();
    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(QColor(0x6b, 0x74, 0x80));
    QPainter p(&image);
    p.drawPixmap(window->mapToGlobal(QPoint(0, 0)) - area.topLeft(), window->grab());
    for (QMenu* m : menus) {
        p.drawPixmap(m->pos() - area.topLeft(), m->grab());
        p.setPen(QColor(0x40, 0x40, 0x40));
        // A one-pixel pen draws an outline one pixel wider and higher than its rectangle, so the
        // size is reduced by 1 to keep the frame on the menu's edge.
        p.drawRect(QRect(m->pos() - area.topLeft(), m->size()).adjusted(0, 0, -1, -1));
    }
    return image;
}

bool save(const QImage& image, const QString& dir, const char* name)
{
    const QString path = dir + QLatin1Char('/') + QLatin1String(name);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when QApplication is constructed, so this has to come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    // Checked after the QApplication is made, because it removes the options it recognises from
    // argc and argv.
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_action_shots <data root> <output directory>\n");
        return 2;
    }
    // Standard button texts in Russian, as on an operator's workstation.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ru"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    const QString outDir = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(outDir);

    // The server may write below its root: it works on a copy.
    QTemporaryDir work;
    const QString root = work.path() + QStringLiteral("/root");
    if (!copyTree(QString::fromLocal8Bit(argv[1]), root)) {
        std::fprintf(stderr, "cannot copy the data root\n");
        return 1;
    }
    CTavEmbeddedServer::Options options;
    options.root = root;
    options.watch = false;
    // Declared after the temporary directory and so destroyed before it: the server is gone when
    // its files are deleted. The session, the application and the view in turn go before the
    // server they depend on.
    CTavEmbeddedServer server(options);
    CTavCliSes session(&server, "Windows-1251");
    CTavCliApp cliApp(&session);

    CTavViewHtml view(&cliApp);
    view.SetParamCommand(QStringLiteral("file_server=reports/dms-results.html"));
    view.ModuleStart();
    view.move(0, 0);
    // Tall enough for the whole passport below the toolbar.
    view.resize(990, 700);
    view.show();
    // The anchor's position depends on the final layout, so nothing is measured until the window
    // is exposed.
    if (!QTest::qWaitForWindowExposed(&view))
        return 1;

    auto* edit = view.findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
    const QPoint at = anchorPoint(edit, kKey);
    if (at.x() < 0) {
        std::fprintf(stderr, "the report has no anchor %s\n", qPrintable(kKey));
        return 1;
    }
    QTest::qWait(50);
    QTest::mousePress(edit->viewport(), Qt::RightButton, Qt::NoModifier, at);
    // The slot is called directly with the same point, so the menu does not depend on a context
    // menu event following the simulated press.
    view.slotCustomMenuRequested(at);
    QTest::qWait(50);
    QMenu* menu = view.m_contextMenu;
    QMenu* links = view.m_linksMenu;
    if (!menu->isVisible() || !links) {
        std::fprintf(stderr, "the object menu did not open\n");
        return 1;
    }
    // The links submenu as hovering its entry would open it.
    QAction* linksEntry = links->menuAction();
    menu->setActiveAction(linksEntry);
    const QRect entry = menu->actionGeometry(linksEntry);
    // popup() returns at once, while exec() would block here until the menu closed. The corner
    // comes from the entry's rectangle, mapped from menu to screen coordinates.
    links->popup(menu->mapToGlobal(entry.topRight()));
    QTest::qWait(50);

    bool ok = save(composite(&view, {menu, links}), outDir, "object-menu.png");
    // save() stands before "&& ok" so that this picture is written even if an earlier one failed.
    ok = save(menu->grab().toImage(), outDir, "object-menu-alone.png") && ok;
    links->hide();
    menu->hide();

    view.m_actShowPassport->trigger();
    // Lets the event loop run so that the popup is shown and laid out before it is checked and
    // grabbed.
    QTest::qWait(50);
    CPopKeyLinkPassport* passport = view.m_passportPopup;
    if (!passport || !passport->isVisible()) {
        std::fprintf(stderr, "the passport did not open\n");
        return 1;
    }
    ok = save(view.grab().toImage(), outDir, "passport.png") && ok;
    // The second passport picture shows the first tab, whichever tab the popup opened on.
    passport->tabWidget->setCurrentIndex(0);
    QTest::qWait(50);
    ok = save(passport->grab().toImage(), outDir, "passport-properties.png") && ok;
    return ok ? 0 : 1;
}
