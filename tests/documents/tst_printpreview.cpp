// Print preview: nothing before the first document; with one, a preview of
// a copy that leaves the view as it was and keeps nothing afterwards.
#include "CTavHtmlDocument.h"
#include "CTavViewHtml.h"
#include "DocFixture.h"
#include "FifoWatchdog.h"
#include "LinkQTextEdit.h"

#include <QApplication>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Closes the preview dialog once it is up, noting what it showed; a call
// inside the dialog's modal loop (before closing) can act meanwhile.
class PreviewCloser : public QObject {
public:
    explicit PreviewCloser(std::function<void()> meanwhile = {})
        : m_meanwhile(std::move(meanwhile))
    {
        connect(&m_timer, &QTimer::timeout, this, &PreviewCloser::poll);
        m_timer.start(10);
    }

    int dialogs = 0;
    int pages = -1;
    bool hadParent = false;
    QPointer<QPrintPreviewDialog> last;

private:
    void poll()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintPreviewDialog*>(w);
            if (!dialog || !dialog->isVisible() || dialog == last)
                continue;
            auto* preview = dialog->findChild<QPrintPreviewWidget*>();
            if (!preview || preview->pageCount() == 0)
                return;   // not painted yet
            ++dialogs;
            last = dialog;
            pages = preview->pageCount();
            hadParent = dialog->parentWidget() != nullptr;
            if (m_meanwhile)
                m_meanwhile();
            dialog->reject();
            return;
        }
    }

    std::function<void()> m_meanwhile;
    QTimer m_timer;
};

} // namespace

class TestPrintPreview : public QObject {
    Q_OBJECT
private slots:
    void beforeAnyDocumentNothingHappens();
    void previewLeavesViewUnchanged();
    void previewAfterClearShowsAnEmptyPage();
    void previewOpensNothingTheDocumentNames();
};

void TestPrintPreview::beforeAnyDocumentNothingHappens()
{
    DocFixture f;
    f.edit()->insertPlainText(QStringLiteral("набранный текст"));
    PreviewCloser closer;
    f.view->m_printButton->click();
    f.view->OnPrintPreviewClick(false);
    QTest::qWait(50);
    QCOMPARE(closer.dialogs, 0);
    QVERIFY(f.view->m_document == nullptr);
}

void TestPrintPreview::previewLeavesViewUnchanged()
{
    DocFixture f;
    QString html;
    for (int i = 0; i < 200; ++i)
        html += QStringLiteral("<p>Фидер %1: нагрузка %2 А</p>").arg(i).arg(i * 3);
    QVERIFY(f.show(html));
    QTextCursor typed(f.view->m_document);
    typed.movePosition(QTextCursor::End);
    typed.insertText(QStringLiteral(" примечание"));
    QTextCursor cursor = f.edit()->textCursor();
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    f.edit()->setTextCursor(cursor);
    const QString before = f.edit()->toHtml();
    QPointer<QTextDocument> doc = f.view->m_document;
    const int revision = doc->revision();
    const int documents = f.view->findChildren<QTextDocument*>().size();

    PreviewCloser closer;
    f.view->OnPrintPreviewClick(false);

    QCOMPARE(closer.dialogs, 1);
    QVERIFY(closer.pages >= 2);
    QVERIFY(!closer.hadParent);
    QTRY_VERIFY(!closer.last);   // deleted once closed
    QCOMPARE(f.view->m_document, doc.data());
    QCOMPARE(f.edit()->document(), doc.data());
    QCOMPARE(doc->revision(), revision);
    QCOMPARE(f.edit()->toHtml(), before);
    QCOMPARE(f.edit()->textCursor().selectionStart(), 5);
    QCOMPARE(f.edit()->textCursor().selectionEnd(), 9);
    QCOMPARE(f.view->findChildren<QTextDocument*>().size(), documents);   // nothing of the preview stays
}

void TestPrintPreview::previewAfterClearShowsAnEmptyPage()
{
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Отчёт</p>")));
    f.view->ClearHtmlOnClick(false);
    PreviewCloser closer;
    f.view->m_printButton->click();
    QCOMPARE(closer.dialogs, 1);
    QCOMPARE(closer.pages, 1);
}

void TestPrintPreview::previewOpensNothingTheDocumentNames()
{
    QTemporaryDir dir;
    FifoWatchdog fifo(dir.filePath(QStringLiteral("pipe")));
    QVERIFY(fifo.created());
    DocFixture f;
    QVERIFY(f.show(QStringLiteral("<p>Схема</p><img src=\"%1\"><img src=\"/dev/zero\"><img src=\"%2\">")
                       .arg(fifo.path(), dir.path())));

    fifo.arm();
    PreviewCloser closer([&] { QVERIFY(!fifo.hasReader()); });
    f.view->OnPrintPreviewClick(false);
    fifo.disarm();
    QVERIFY(!fifo.fired());
    QCOMPARE(closer.dialogs, 1);
}

QTEST_MAIN(TestPrintPreview)
#include "tst_printpreview.moc"
