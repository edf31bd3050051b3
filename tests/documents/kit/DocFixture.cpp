/*
 * Runs a viewer window against a scripted server and gives tests short ways to load a document and
 * inspect the result. A document is first put on the backend and then requested through the view,
 * so the text travels the session's own path. The load finishes in the background, which is why
 * show() also waits for settled(). Free functions build event messages and local files for the
 * tests.
 */
#include "DocFixture.h"

#include "TavSettle.h"

#include "CTavDocumentPreparer.h"
#include "CTavKeptLayout.h"
#include "CTavViewHtml.h"
#include "LinkQTextEdit.h"
#include "TavTestTable.h"

#include <TavMdx.h>

#include <QFile>
#include <QTest>
#include <QTextCodec>

DocFixture::DocFixture()
    : session(new CTavCliSes(&backend, "Windows-1251")), app(new CTavCliApp(session.get())), view(new CTavViewHtml(app.get()))
{
}

DocFixture::~DocFixture()
{
    // The application holds a raw session pointer and the view a raw application pointer, so each
    // goes before the object it was built on.
    view.reset();
    app.reset();
    session.reset();
}

void DocFixture::serve(const QByteArray& dir, const QByteArray& name, const QString& html)
{
    backend.setFile(dir, name, html.toUtf8());
}

bool DocFixture::show(const QString& html, const QString& name)
{
    // Names as the session sends them (its codec).
    QTextCodec* codec = session->codec();
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    QByteArray dir = slash < 0 ? QByteArray() : codec->fromUnicode(name.left(slash));
    // For "/day.html" the slash is at 0 and left(0) is empty, so the root must be set by hand;
    // "a/b.html" splits into "a" and "b.html".
    if (slash == 0)
        dir = "/";
    serve(dir, codec->fromUnicode(name.mid(slash + 1)), html);
    return view->LoadServerFile(name, false) && settled();
}

bool DocFixture::showInWindow(const QString& html, const QSize& size, Road road)
{
    view->resize(size);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return false;
    // The switch is static and outlives this fixture, so it is turned back on even when the load
    // fails; otherwise later tests would inherit the plain road.
    CTavKeptLayout::setEnabled(road == KeptRoad);
    const bool shown = show(html);
    CTavKeptLayout::setEnabled(true);
    return shown;
}

bool DocFixture::laidOutWhole() const
{
    return CTavKeptLayout::isLaidOutWhole(edit()->document());
}

bool DocFixture::settled(int timeoutMs) const
{
    return tavWaitSettled(view.get(), timeoutMs);
}


QList<QPair<QByteArray, QByteArray>> DocFixture::fileRequests() const
{
    QList<QPair<QByteArray, QByteArray>> out;
    for (const auto& r : backend.requests()) {
        if (r.kind == TavRequest::File)
            out.append(qMakePair(r.dir, r.name));
    }
    return out;
}

QString DocFixture::viewText() const
{
    return edit()->toPlainText();
}

MDXCliParam* docEvent(int event, const QByteArray& text, int32_t layout)
{
    if (layout == 10)
        return TavMakeEvent(event, text);
    // Same fields under another layout.
    MDXCliParam* msg = MDXPrmCreate(layout);
    // f0 to f4 are integers and f5 is text, matching the numbers 1 and 5 filled in below.
    for (int i = 0; i < 6; ++i)
        MDXPrmFldAdd(msg, QByteArray("f").append(QByteArray::number(i)).constData(), i == 5 ? MDX_T_TEXT : MDX_T_INT32);
    MDRSetInt32(MDRFldByNum(msg, 1), msg, event);
    MDRSetText(MDRFldByNum(msg, 5), msg, text.constData(), text.size());
    return msg;
}

QStringList DocFixture::logTexts(const QString& source) const
{
    QStringList out;
    for (const TavLogLine& line : log()) {
        if (line.source == source)
            out << line.text;
    }
    return out;
}

LinkQTextEdit* DocFixture::edit() const
{
    return view->findChild<LinkQTextEdit*>(QStringLiteral("textEdit"));
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
