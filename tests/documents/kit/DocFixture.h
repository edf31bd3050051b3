#pragma once

#include "DocBackend.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class CTavViewHtml;
class LinkQTextEdit;

// One viewer window on a scripted server: backend, session (Windows-1251),
// application and the module window, torn down window first.
struct DocFixture {
    DocFixture();
    ~DocFixture();
    DocFixture(const DocFixture&) = delete;
    DocFixture& operator=(const DocFixture&) = delete;

    // Puts html (as UTF-8) on the server under the encoded dir and name.
    void serve(const QByteArray& dir, const QByteArray& name, const QString& html);
    // Serves and loads "name" ("dir/name" or a bare name) through the module;
    // the names are encoded with the session codec, as the module sends them.
    bool show(const QString& html, const QString& name = QStringLiteral("report.html"));

    // The window shown at size, then html loaded into it as show() does;
    // on the plain road the document gets no kept layout (laid out by the
    // view on attach, and in place on every change after).
    enum Road { KeptRoad, PlainRoad };
    bool showInWindow(const QString& html, const QSize& size, Road road = KeptRoad);
    // The view's document is laid out to its end (a layout made in place
    // goes on in steps from the event loop).
    bool laidOutWhole() const;

    // Waits until the window's document request has settled (a load hands
    // the text to a worker and returns): tavWaitSettled.
    bool settled(int timeoutMs = 60000) const;

    // File requests that went out, as (dir, name).
    QList<QPair<QByteArray, QByteArray>> fileRequests() const;
    QList<TavLogLine> log() const { return app->logLines(); }
    // The texts of the log lines of one source, in order.
    QStringList logTexts(const QString& source) const;

    // The view (found by its object name) and its plain text.
    LinkQTextEdit* edit() const;
    QString viewText() const;

    DocBackend backend;
    std::unique_ptr<CTavCliSes> session;
    std::unique_ptr<CTavCliApp> app;
    std::unique_ptr<CTavViewHtml> view;
};

// An event message as the host delivers it; the caller frees it (MDXPrmFree).
MDXCliParam* docEvent(int event, const QByteArray& text, int32_t layout = 10);

// Writes bytes to path (a local document, image or style sheet); false when
// the file could not be written whole.
bool writeFile(const QString& path, const QByteArray& bytes);
