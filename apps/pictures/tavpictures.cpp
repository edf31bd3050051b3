// The README's pictures of the viewer, taken offscreen from a viewer on the
// embedded server with the demo host's translations (--lang): the object
// menu, the passport, the find bar, the standard text menu, the save dialog
// and its boxes, the print preview, the period dialog, the demo host's
// retrospective window and the note over the view (busy, stale, nothing to
// follow). The window has
// the demo host's size. scripts/pictures runs it (and tavhost for the
// first screen).
//
//   tavpictures [--lang LOCALE] <data root> <output directory>

#include "CPopKeyLinkPassport.h"
#include "CTavHost.h"
#include "CTavRetroWindow.h"
#include "CTavTranslations.h"
#include "CTavDocumentPreparer.h"
#include "CTavDocumentSign.h"
#include "TavSettle.h"
#include "CTavViewHtml.h"
#include "LinkQTextEdit.h"
#include "TimeIntervalDialog.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>
#include <CTavEmbeddedServer.h>
#include <CTavFileDialog.h>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <cstdio>
#include <functional>

namespace {

const QString kKey = QStringLiteral("keylink=MEAS.PS01.F01.IA");

bool copyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!src.exists() || !QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// Scrolls the anchor's first character to the upper third of the view (so
// that menus open below it); its viewport point.
QPoint anchorPoint(QTextEdit* edit, const QString& href)
{
    for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() != href)
                continue;
            QTextCursor c(edit->document());
            c.setPosition(it.fragment().position() + 1);
            edit->setTextCursor(c);
            edit->ensureCursorVisible();
            const int dy = edit->cursorRect(c).center().y() - edit->viewport()->height() / 3;
            edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->value() + dy);
            return edit->cursorRect(c).center();
        }
    }
    return QPoint(-1, -1);
}

// The window with other top-level widgets (menus, dialogs) painted where
// they stand on screen.
QImage composite(QWidget* window, const QList<QWidget*>& above)
{
    QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    for (QWidget* w : above)
        area |= QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    const qreal dpr = window->devicePixelRatioF();
    QImage image(area.size() * dpr, QImage::Format_ARGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(0x6b, 0x74, 0x80));
    QPainter p(&image);
    p.drawPixmap(window->mapToGlobal(QPoint(0, 0)) - area.topLeft(), window->grab());
    for (QWidget* w : above) {
        const QPoint at = w->mapToGlobal(QPoint(0, 0)) - area.topLeft();
        p.drawPixmap(at, w->grab());
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawRect(QRect(at, w->size()).adjusted(0, 0, -1, -1));
    }
    return image;
}

// A top-level widget under a plain title bar with its window title (the
// offscreen platform draws no frames).
QImage framed(QWidget* w)
{
    const QPixmap body = w->grab();
    const qreal dpr = body.devicePixelRatioF();
    const QSize size = w->size();   // logical; the pixmap holds dpr times as many pixels
    const int bar = QFontMetrics(w->font()).height() + 12;
    QImage image(QSize(size.width() + 2, size.height() + bar + 1) * dpr, QImage::Format_ARGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(0x40, 0x40, 0x40));
    QPainter p(&image);
    p.fillRect(QRect(1, 1, size.width(), bar - 1), QColor(0xd6, 0xdb, 0xe3));
    p.setPen(Qt::black);
    p.setFont(w->font());
    p.drawText(QRect(10, 1, size.width() - 20, bar - 1), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    p.drawPixmap(1, bar, body);
    return image;
}

// Types a name into a file dialog's name field, as the operator does.
void typeFileName(QFileDialog* dialog, const QString& name)
{
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        edit->setFocus();
        edit->selectAll();
        edit->insert(name);
    }
}

class Shots {
public:
    explicit Shots(const QString& dir) : m_dir(dir) {}

    void save(const QImage& image, const char* name)
    {
        const QString path = m_dir + QLatin1Char('/') + QLatin1String(name);
        if (image.isNull() || !image.save(path, "PNG")) {
            fail(QStringLiteral("cannot write %1").arg(path));
            return;
        }
        std::printf("%s\n", qPrintable(path));
    }
    void fail(const QString& text)
    {
        std::fprintf(stderr, "tavpictures: %s\n", qPrintable(text));
        m_ok = false;
    }
    bool ok() const { return m_ok; }

private:
    QString m_dir;
    bool m_ok = true;
};

// Waits for a modal widget of type T that something about to run opens
// (modal dialogs run their own event loop: the wait is a timer inside it),
// lets it paint, hands it to act, which closes it. False on a time-out.
template <typename T>
bool withModal(const std::function<void()>& open, const std::function<void(T*)>& act)
{
    bool done = false;
    int ticks = 0;
    int shown = 0;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;
        auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!w || !w->isVisible() || done) {
            if (ticks > 200) {
                poll.stop();
                if (w)
                    w->close();
            }
            return;
        }
        if (++shown < 4)   // a few paints
            return;
        done = true;
        poll.stop();
        act(w);
    });
    poll.start();
    open();
    (void)QTest::qWaitFor([&] { return done || !poll.isActive(); }, 15000);
    poll.stop();
    return done;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type >= QtCriticalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(text));
    });
    QApplication app(argc, argv);
    // The module's catalogue is embedded in its library; this program links
    // the module statically, so it registers the resource itself.
    Q_INIT_RESOURCE(TavViewHtml_i18n);

    QStringList args = QApplication::arguments().mid(1);
    QString lang = QStringLiteral("ru");
    if (args.size() >= 2 && args.at(0) == QLatin1String("--lang")) {
        lang = args.at(1);
        args = args.mid(2);
    }
    QLocale locale;
    if (args.size() != 2 || !CTavTranslations::parseLanguage(lang, &locale)) {
        std::fprintf(stderr, "usage: tavpictures [--lang LOCALE] <data root> <output directory>\n");
        return 2;
    }
    // As the demo host does for --lang.
    CTavTranslations translations(locale);
    if (!translations.installToolkit() && !translations.isSourceLanguage())
        std::fprintf(stderr, "tavpictures: no toolkit catalogue for %s\n", qPrintable(lang));
    translations.installModule(QStringLiteral("TavViewHtml"));

    const QString outDir = args.at(1);
    QDir().mkpath(outDir);
    Shots shots(outDir);

    // The server writes below its root and the save dialog lists it: a
    // private copy.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("tavviewhtml-XXXXXX")));
    const QString root = work.path() + QStringLiteral("/demo");
    if (!work.isValid() || !copyTree(args.at(0), root)) {
        std::fprintf(stderr, "tavpictures: cannot copy the data root\n");
        return 1;
    }
    int code = 0;
    {
        CTavEmbeddedServer::Options options;
        options.root = root;
        options.watch = false;
        CTavEmbeddedServer server(options);
        CTavCliSes session(&server, "Windows-1251");
        CTavCliApp cliApp(&session);

        CTavViewHtml view(&cliApp);
        // Sized before the launch and started before the parameters, as
        // the demo host does it: the title names the report.
        view.move(0, 0);
        view.resize(CTavHost::kWindowSize);
        view.ModuleStart();
        view.SetParamCommand(QStringLiteral("file_server=reports/dms-results.html"));
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return 1;
        if (!tavWaitOutcome(&view, CTavDocumentPreparer::Shown, 15000, "the report")) {
            shots.fail(QStringLiteral("the report was not shown"));
            return 1;
        }
        auto* edit = view.findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
        QTest::qWait(100);

        // The object menu with the links submenu, as hovering its entry opens it.
        const QPoint at = anchorPoint(edit, kKey);
        if (at.x() < 0) {
            shots.fail(QStringLiteral("the report has no anchor %1").arg(kKey));
            return 1;
        }
        QTest::qWait(50);
        QTest::mousePress(edit->viewport(), Qt::RightButton, Qt::NoModifier, at);
        view.slotCustomMenuRequested(at);
        QTest::qWait(50);
        QMenu* menu = view.m_contextMenu;
        QMenu* links = view.m_linksMenu;
        if (menu->isVisible() && links) {
            QAction* linksEntry = links->menuAction();
            menu->setActiveAction(linksEntry);
            links->popup(menu->mapToGlobal(menu->actionGeometry(linksEntry).topRight()));
            QTest::qWait(50);
            shots.save(composite(&view, {menu, links}), "object-menu.png");
            shots.save(menu->grab().toImage(), "object-menu-alone.png");
            links->hide();
            menu->hide();
        } else {
            shots.fail(QStringLiteral("the object menu did not open"));
        }
        QTest::mouseRelease(edit->viewport(), Qt::RightButton, Qt::NoModifier, at);

        // The passport of that measurement.
        view.m_actShowPassport->trigger();
        QTest::qWait(100);
        CPopKeyLinkPassport* passport = view.m_passportPopup;
        if (passport && passport->isVisible()) {
            shots.save(view.grab().toImage(), "passport.png");
            passport->tabWidget->setCurrentIndex(0);
            QTest::qWait(50);
            shots.save(passport->grab().toImage(), "passport-properties.png");
            passport->hide();
        } else {
            shots.fail(QStringLiteral("the passport did not open"));
        }

        // The standard text menu: a right-click beside the links, on a word
        // selected before (its copy entries apply).
        edit->verticalScrollBar()->setValue(0);
        QTest::qWait(50);
        {
            QTextCursor c = edit->document()->find(QStringLiteral("Допустимый диапазон"));
            if (c.isNull())
                c = QTextCursor(edit->document());
            edit->setTextCursor(c);
            const QPoint word = edit->cursorRect(c).center() - QPoint(60, 0);
            QTest::mousePress(edit->viewport(), Qt::RightButton, Qt::NoModifier, word);
            view.slotCustomMenuRequested(word);
            QTest::qWait(50);
            QMenu* standard = view.m_standardMenu;
            if (standard && standard->isVisible()) {
                shots.save(composite(&view, {standard}), "text-menu.png");
                standard->hide();
            } else {
                shots.fail(QStringLiteral("the standard text menu did not open"));
            }
            QTest::mouseRelease(edit->viewport(), Qt::RightButton, Qt::NoModifier, word);
            QTest::qWait(50);
        }

        // The find bar: a word typed, the next button pressed twice.
        edit->setTextCursor(QTextCursor(edit->document()));
        view.m_findEdit->setFocus();
        view.m_findEdit->insert(QStringLiteral("Заречная"));   // as typed
        view.m_findNextButton->click();
        view.m_findNextButton->click();
        QTest::qWait(100);
        if (edit->textCursor().hasSelection())
            shots.save(view.grab().toImage(), "find-bar.png");
        else
            shots.fail(QStringLiteral("find selected nothing"));
        view.m_findEdit->clear();
        edit->setTextCursor(QTextCursor(edit->document()));
        edit->verticalScrollBar()->setValue(0);

        // The save dialog on the copy's reports, then its boxes: a name
        // without extension, and one that exists.
        CTavFileDialog* dialog = view.m_saveFileDialog;
        dialog->setDirectory(QDir(root).filePath(QStringLiteral("reports")));
        view.m_actSaveHtml->trigger();
        dialog->resize(760, 460);
        if (QTest::qWaitForWindowExposed(dialog)) {
            QTest::qWait(300);   // the directory is listed by a thread
            typeFileName(dialog, QStringLiteral("dms-results.html"));
            QTest::qWait(100);
            shots.save(framed(dialog), "save-dialog.png");
            if (!withModal<QMessageBox>([&] { dialog->accept(); },
                                        [&](QMessageBox* box) {
                                            shots.save(framed(box), "save-overwrite.png");
                                            box->button(QMessageBox::No)->click();
                                        }))
                shots.fail(QStringLiteral("no box for an existing file"));
        } else {
            shots.fail(QStringLiteral("the save dialog did not open"));
        }
        QTest::qWait(50);
        view.m_actSaveHtml->trigger();
        if (QTest::qWaitForWindowExposed(dialog)) {
            QTest::qWait(100);
            typeFileName(dialog, QStringLiteral("смена-2"));
            QTest::qWait(100);
            if (!withModal<QMessageBox>([&] { dialog->accept(); },
                                        [&](QMessageBox* box) {
                                            shots.save(framed(box), "save-extension.png");
                                            box->button(QMessageBox::Ok)->click();
                                        }))
                shots.fail(QStringLiteral("no box for a name without extension"));
        }
        QTest::qWait(100);

        // The print preview of the report.
        if (!withModal<QPrintPreviewDialog>([&] { view.m_printButton->click(); },
                                            [&](QPrintPreviewDialog* preview) {
                                                preview->resize(CTavHost::kWindowSize);
                                                QTest::qWait(300);
                                                shots.save(framed(preview), "print-preview.png");
                                                preview->reject();
                                            }))
            shots.fail(QStringLiteral("the print preview did not open"));

        // The period dialog over the report.
        const QDateTime end(QDate(2026, 12, 23), QTime(14, 0));
        view.showHistoryDialog();
        TimeIntervalDialog* period = view.m_timeIntervalDialog;
        if (period && QTest::qWaitForWindowExposed(period)) {
            period->setDateTime(end.addSecs(-2 * 3600), end);
            period->move(view.mapToGlobal(QPoint(300, 200)));
            QTest::qWait(100);
            shots.save(composite(&view, {period}), "period-dialog.png");
            period->close();
        } else {
            shots.fail(QStringLiteral("the period dialog did not open"));
        }
        // The demo host's retrospective of a measurement over that period.
        {
            CTavRetroWindow retro(QStringLiteral("MEAS.PS01.F01.IA"), server.model(), &view, end.addSecs(-2 * 3600),
                                  end);
            retro.setAttribute(Qt::WA_DeleteOnClose, false);
            retro.resize(CTavHost::kWindowSize);
            retro.show();
            if (QTest::qWaitForWindowExposed(&retro)) {
                QTest::qWait(100);
                shots.save(framed(&retro), "history-window.png");
            } else {
                shots.fail(QStringLiteral("the retrospective window did not open"));
            }
        }
        // The note over the view: a long update being prepared, then the
        // update of the shown report failing, then the automatic update on
        // over a local document. The report's copy is rewritten on the way.
        const QString reportName = QStringLiteral("reports/dms-results.html");
        const QString reportPath = QDir(root).filePath(reportName);
        QFile original(reportPath);
        const QByteArray report = original.open(QIODevice::ReadOnly) ? original.readAll() : QByteArray();
        original.close();
        auto* sign = edit->findChild<CTavDocumentSign*>(QStringLiteral("documentSign"));
        if (report.isEmpty() || !sign) {
            shots.fail(QStringLiteral("no report copy or no sign over the view"));
            return 1;
        }
        auto write = [&](const QByteArray& bytes) {
            QFile out(reportPath);
            return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
        };
        view.SetSubscriptionButton(true);
        edit->verticalScrollBar()->setValue(0);
        {
            // The same report with its rows repeated: long enough to watch.
            const int first = report.indexOf("<tr bgcolor=\"#dfe7f1\">");
            const int end = report.indexOf("</table>");
            const QByteArray rows = report.mid(first, end - first);
            QByteArray big = report.left(end);
            big.reserve(report.size() + 60 * rows.size());
            for (int i = 0; i < 60; ++i)
                big += rows;
            big += report.mid(end);
            if (first < 0 || end < first || !write(big)) {
                shots.fail(QStringLiteral("cannot write the long report"));
                return 1;
            }
        }
        view.LoadServerFile(reportName, true);
        if (QTest::qWaitFor([&] { return sign->isVisible() && sign->busy().contains(QStringLiteral("раскладка")); },
                            60000)) {
            QTest::qWait(50);
            shots.save(view.grab().toImage(), "sign-busy.png");
        } else {
            shots.fail(QStringLiteral("the busy sign did not show the layout step"));
        }
        if (!tavWaitOutcome(&view, CTavDocumentPreparer::Shown, 60000, "the long report")) {
            shots.fail(QStringLiteral("the long report was not shown"));
            return 1;
        }
        // The report again, then gone from the server: its update fails.
        if (!write(report) || !view.LoadServerFile(reportName, true)
            || !tavWaitOutcome(&view, CTavDocumentPreparer::Shown, 15000, "the report again")) {
            shots.fail(QStringLiteral("the report was not shown again"));
            return 1;
        }
        edit->verticalScrollBar()->setValue(0);
        QFile::remove(reportPath);
        view.LoadServerFile(reportName, true);
        QTest::qWait(100);
        if (sign->isVisible() && !sign->note().isEmpty())
            shots.save(view.grab().toImage(), "sign-stale.png");
        else
            shots.fail(QStringLiteral("no note after the failed update"));
        // A local document, and the automatic update switched on over it:
        // its button's tool tip says so too.
        const QString local = work.path() + QStringLiteral("/local.html");
        view.SetSubscriptionButton(false);
        if (!write(report) || !QFile::copy(reportPath, local)) {
            shots.fail(QStringLiteral("cannot write the local document"));
            return 1;
        }
        view.slot_fileDialogSelected(local);
        if (!tavWaitOutcome(&view, CTavDocumentPreparer::Shown, 15000, "the local document")) {
            shots.fail(QStringLiteral("the local document was not shown"));
            return 1;
        }
        view.m_actAutoUpdate->trigger();
        auto* toolBar = view.findChild<QToolBar*>();
        QWidget* button = toolBar ? toolBar->widgetForAction(view.m_actAutoUpdate) : nullptr;
        QTest::qWait(100);
        if (button && sign->isVisible()) {
            // Below the note, which it would cover otherwise.
            const int below = sign->mapTo(&view, QPoint(0, sign->height())).y() - button->mapTo(&view, QPoint()).y();
            QToolTip::showText(button->mapToGlobal(QPoint(button->width() / 2, below)),
                               view.m_actAutoUpdate->toolTip(), button);
            QTest::qWait(100);
            QList<QWidget*> tips;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->inherits("QTipLabel") && w->isVisible())
                    tips << w;
            }
            shots.save(composite(&view, tips), "sign-nothing-to-follow.png");
            QToolTip::hideText();
        } else {
            shots.fail(QStringLiteral("no note with the automatic update on over a local document"));
        }
        code = shots.ok() ? 0 : 1;
    }
    return code;
}
