#pragma once

#include "CTavViewHtml.h"
#include "ScriptedBackend.h"
#include "TavTestTable.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QByteArray>
#include <QHash>
#include <QList>

#include <memory>

// A viewer window on a scripted server; the window goes first, as in a
// host program.
struct ViewHost {
    ScriptedBackend backend;
    CTavCliSes session{&backend};
    CTavCliApp app{&session};
    std::unique_ptr<CTavViewHtml> view{new CTavViewHtml(&app)};

    // The viewer as if the operator had right-clicked a key link.
    void clickKey(const QByteArray& key) { view->m_clickedLink = QStringLiteral("keylink=") + QString::fromUtf8(key); }
};

// What the server knows: "RecByKeyLink" answers for measurements (with a
// location id), a piece of equipment and nothing else.
struct ModelObject {
    QByteArray key;
    QByteArray className;
    int locId;        // < 0: the object has no location id (not a measurement)
};

inline void scriptObjects(ScriptedBackend& backend, const QList<ModelObject>& objects)
{
    backend.setHandler("RecByKeyLink", [objects](const TavRequest& req) {
        TavReply reply;
        for (const ModelObject& o : objects) {
            if (o.key != req.body)
                continue;
            QByteArray packed;
            if (o.locId >= 0) {
                packed = TavTestTable({{"KeyLink", MDX_T_TEXT}, {"ClassName", MDX_T_TEXT}, {"name", MDX_T_TEXT},
                                       {"locId", MDX_T_INT32}})
                             .row({o.key, o.className, QStringLiteral("Измерение"), o.locId})
                             .pack();
            } else {
                packed = TavTestTable({{"KeyLink", MDX_T_TEXT}, {"ClassName", MDX_T_TEXT}, {"name", MDX_T_TEXT}})
                             .row({o.key, o.className, QStringLiteral("Объект")})
                             .pack();
            }
            reply.prm = TavMakeReply(0, packed);
            return reply;
        }
        reply.prm = TavMakeReply(0, TavTestTable({{"KeyLink", MDX_T_TEXT}}).pack());
        return reply;
    });
}

// "MeasParams" answered per location id: "locId=N" -> the block, or the
// status when the id is in failing.
inline void scriptMeasParams(ScriptedBackend& backend, const QHash<QByteArray, QByteArray>& blocks,
                             const QHash<QByteArray, int>& failing = {})
{
    backend.setHandler("MeasParams", [blocks, failing](const TavRequest& req) {
        TavReply reply;
        if (failing.contains(req.body))
            reply.prm = TavMakeReply(failing.value(req.body));
        else if (blocks.contains(req.body))
            reply.prm = TavMakeReply(0, blocks.value(req.body));
        else
            reply.prm = TavMakeReply(2);
        return reply;
    });
}
