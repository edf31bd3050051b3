#pragma once

// The world of the reliability tests: a scripted server that knows two
// server files, a measurement (M-1, location id 42), a piece of equipment
// (SW-1), their hints and links and the model tables; whose reply to any
// request name can be replaced by a block made on the spot; a session on
// it, the application, and one viewer window (which goes first, as in a
// host program).

#include "CTavDocumentPreparer.h"
#include "CTavViewHtml.h"
#include "ScriptedBackend.h"
#include "TavSettle.h"
#include "TavTestTable.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QAction>
#include <QByteArray>
#include <QCoreApplication>
#include <QHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>

// ScriptedBackend with replies that its canned forms do not cover (a file
// reply that is no packed array, say): an override answers a request name
// with whatever block its factory makes (null: a reply without a block).
// Faults set on the ScriptedBackend still come first.
class FaultBackend : public ScriptedBackend {
public:
    void setOverride(const QByteArray& name, BlockFactory make)
    {
        std::lock_guard<std::mutex> g(m_overLock);
        m_over.insert(name, std::move(make));
    }
    void clearOverrides()
    {
        std::lock_guard<std::mutex> g(m_overLock);
        m_over.clear();
    }

    TavReply handle(const TavRequest& req) override
    {
        BlockFactory make;
        {
            std::lock_guard<std::mutex> g(m_overLock);
            make = m_over.value(req.name);
        }
        if (!make)
            return ScriptedBackend::handle(req);
        TavReply faulted = ScriptedBackend::handle(req);   // counts it, and a fault wins
        if (faulted.outcome != TavReply::Answer || !faulted.prm) {
            return faulted;
        }
        MDXPrmFree(faulted.prm);
        TavReply r;
        r.prm = make();
        return r;
    }

private:
    std::mutex m_overLock;
    QHash<QByteArray, BlockFactory> m_over;
};

namespace reliability {

inline QByteArray recordOf(const QByteArray& key)
{
    if (key == "M-1") {
        return TavTestTable({{"KeyLink", MDX_T_TEXT}, {"ClassName", MDX_T_TEXT}, {"name", MDX_T_TEXT},
                             {"locId", MDX_T_INT32}})
            .row({QByteArray("M-1"), QByteArray("Tbl_Meas"), QStringLiteral("Ток фазы А"), 42})
            .pack();
    }
    if (key == "SW-1") {
        return TavTestTable({{"KeyLink", MDX_T_TEXT}, {"ClassName", MDX_T_TEXT}, {"name", MDX_T_TEXT}})
            .row({QByteArray("SW-1"), QByteArray("Tbl_Switch"), QStringLiteral("Выключатель Q1")})
            .pack();
    }
    return TavTestTable({{"KeyLink", MDX_T_TEXT}}).pack();
}

inline QByteArray modelTables()
{
    const QByteArray tables = TavTestTable({{"KeyLink", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}, {"name", MDX_T_TEXT},
                                            {"parent", MDX_T_TEXT}})
                                  .row({QByteArray("TBL-MEAS"), QByteArray("Tbl_Meas"), QStringLiteral("Измерения"),
                                        QByteArray("$Tbl_Meas")})
                                  .row({QByteArray("TBL-SW"), QByteArray("Tbl_Switch"), QStringLiteral("Выключатели"),
                                        QByteArray("$Tbl_Equipment")})
                                  .pack();
    const QByteArray fields = TavTestTable({{"KeyLink", MDX_T_TEXT}, {"TablesKey", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT},
                                            {"name", MDX_T_TEXT}})
                                  .row({QByteArray("FLD-1"), QByteArray("TBL-MEAS"), QByteArray("unit"),
                                        QStringLiteral("Единица")})
                                  .pack();
    const QByteArray meas = TavTestTable({{"KeyLink", MDX_T_TEXT}, {"name", MDX_T_TEXT}})
                                .row({QByteArray("M-1"), QStringLiteral("Ток фазы А")})
                                .row({QByteArray("SW-1"), QStringLiteral("Выключатель Q1")})
                                .pack();
    return TavTestData::liteModelReply({{"Fields", fields}, {"Tables", tables}, {"Tbl_Meas", meas}});
}

inline QByteArray objectForms()
{
    // Text fields in the session's codec (Windows-1251).
    return TavTestTable({{"KeyLink", MDX_T_TEXT}, {"target", MDX_T_TEXT}, {"text", MDX_T_TEXT}})
        .row({QByteArray("M-1"), QByteArray("forms/f1.frm"), QByteArray("Archive")})
        .row({QByteArray("M-1"), QByteArray("reports/feeder.html"), QByteArray("Feeder")})
        .pack();
}

const QByteArray kHint = "<Hint><Object KeyLink=\"M-1\"><Object KeyLink=\"SW-1\"/></Object></Hint>";
const QByteArray kMeasBlock = "mode=manual\nunit=A";

inline void scriptWorld(ScriptedBackend& b)
{
    b.setFile("reports", "first.html", QStringLiteral("<p>первый</p>").toUtf8());
    b.setFile("reports", "day.html", QStringLiteral("<p>день</p><p><a href=\"keylink=M-1\">ток</a></p>").toUtf8());
    b.setHandler("RecByKeyLink", [](const TavRequest& req) {
        TavReply r;
        r.prm = TavMakeReply(0, recordOf(req.body));
        return r;
    });
    b.setHandler("MeasParams", [](const TavRequest& req) {
        TavReply r;
        r.prm = req.body == "locId=42" ? TavMakeReply(0, kMeasBlock) : TavMakeReply(2);
        return r;
    });
    b.setReply("ObjectHint", 0, kHint);
    b.setReply("LiteModel", 0, modelTables());
    b.setReply("CalcExec", 0, objectForms());
}

// One viewer on the scripted world, shown (offscreen).
struct World {
    FaultBackend backend;
    CTavCliSes session;
    CTavCliApp app{&session};
    std::unique_ptr<CTavViewHtml> view;

    explicit World(bool start = true, const char* codec = "Windows-1251") : session(&backend, codec)
    {
        scriptWorld(backend);
        view.reset(new CTavViewHtml(&app));
        view->resize(990, 602);
        view->show();   // popups inside it are shown and hidden for real
        if (start)
            view->ModuleStart();
    }
    ~World() { view.reset(); }

    // Waits until the window has no document being prepared: a load hands
    // the text to a worker and returns, the document is shown later.
    bool shown(int timeoutMs = 60000) const { return tavWaitSettled(view.get(), timeoutMs); }

    // A right-click on a key link (press sets the link, as the view does).
    void rightClickKey(const QString& key)
    {
        view->m_clickedLink = QStringLiteral("keylink=") + key;
        QMetaObject::invokeMethod(view.get(), "slotCustomMenuRequested", Q_ARG(QPoint, QPoint(5, 5)));
    }
    void closeMenus()
    {
        if (view->m_contextMenu)
            view->m_contextMenu->hide();
        if (view->m_standardMenu)
            view->m_standardMenu->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList logTexts() const
    {
        QStringList out;
        for (const TavLogLine& l : app.logLines())
            out << l.text;
        return out;
    }
};

} // namespace reliability
