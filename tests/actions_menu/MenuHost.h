#pragma once

// A viewer window on a scripted server that knows a small data model, and
// the right-click of an operator on an anchor of the shown document.

#include "CTavViewHtml.h"
#include "LinkQTextEdit.h"
#include "ScriptedBackend.h"
#include "TavTestTable.h"

#include <CTavCliApp.h>
#include <CTavCliSes.h>

#include <QAction>
#include <QByteArray>
#include <QHash>
#include <QMenu>
#include <QRect>
#include <QTextBlock>
#include <QTextCodec>
#include <QTextDocument>
#include <QtTest>

#include <memory>

namespace MenuModel {

inline QByteArray cp1251(const QString& text)
{
    return QTextCodec::codecForName("Windows-1251")->fromUnicode(text);
}

// "Tables": class name -> parent. Transformers has no parent value.
inline QByteArray tablesTable()
{
    return TavTestTable({{"KeyLink", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}, {"parent", MDX_T_TEXT}})
        .row({"T1", "Meas", "$Tbl_Meas"})
        .row({"T2", "Breakers", "$Tbl_Equipment"})
        .row({"T3", "Switches", "$TBL_EQUIPMENT"})
        .row({"T4", "Signals", "$Tbl_Signals"})
        .row({"T5", "Transformers", QVariant()})
        .row({"T6", cp1251(QStringLiteral("Выключатели")), cp1251(QStringLiteral("$Tbl_Equipment"))})
        .pack();
}

inline QByteArray fieldsTable()
{
    return TavTestTable({{"KeyLink", MDX_T_TEXT}, {"TablesKey", MDX_T_TEXT}, {"nameLat", MDX_T_TEXT}})
        .row({"F1", "T1", "value"})
        .row({"F2", "T2", "state"})
        .pack();
}

inline QByteArray objectRecords(const QList<QPair<QVariant, QVariant>>& classAndLocId, bool withLocId)
{
    QList<TavTestTable::Field> fields{{"KeyLink", MDX_T_TEXT}, {"ClassName", MDX_T_TEXT}, {"name", MDX_T_TEXT}};
    if (withLocId)
        fields.append({"locId", MDX_T_INT32});
    TavTestTable t(fields);
    for (const auto& r : classAndLocId) {
        QVariantList row{"K", r.first, QStringLiteral("Объект")};
        if (withLocId)
            row.append(r.second);
        t.row(row);
    }
    return t.pack();
}

struct Answer {
    int status;
    QByteArray data;
};

// What "RecByKeyLink" answers per key (UTF-8 body). Unknown keys get an
// empty array.
inline QHash<QByteArray, Answer> objects()
{
    QHash<QByteArray, Answer> o;
    o.insert("M7", {0, objectRecords({{"Meas", 42}}, true)});
    o.insert("MN", {0, objectRecords({{"Meas", QVariant()}}, true)});
    o.insert("S1", {0, objectRecords({{"Signals", 0}}, false)});
    o.insert("E1", {0, objectRecords({{"Breakers", 0}}, false)});
    o.insert(QStringLiteral("Ш1").toUtf8(), {0, objectRecords({{cp1251(QStringLiteral("Выключатели")), 0}}, false)});
    o.insert("E2", {0, objectRecords({{"Switches", 0}}, false)});
    o.insert("E3", {0, objectRecords({{"Signals", 0}, {"Breakers", 0}}, false)});
    o.insert("X1", {0, objectRecords({{"Nowhere", 0}}, false)});
    o.insert("H", {0, objectRecords({{"Signals", 0}}, false)});
    o.insert("TR", {0, objectRecords({{"Transformers", 0}}, false)});
    o.insert("N1", {0, objectRecords({{"Breakers", 0}, {QVariant(), 0}}, false)});
    o.insert("BAD", {2, objectRecords({{"Meas", 42}}, true)});
    o.insert("EMPTY", {0, TavTestTable({{"KeyLink", MDX_T_TEXT}, {"locId", MDX_T_INT32}}).pack()});
    o.insert("GARBAGE", {0, "not a packed array"});
    return o;
}

} // namespace MenuModel

// The server side of the model: objects by key, the two model tables, and
// links per key ("SrvReq_ObjectForms").
inline void scriptModel(ScriptedBackend& backend)
{
    const QHash<QByteArray, MenuModel::Answer> objects = MenuModel::objects();
    backend.setHandler("RecByKeyLink", [objects](const TavRequest& req) {
        TavReply reply;
        const MenuModel::Answer a =
            objects.value(req.body, MenuModel::Answer{0, TavTestTable({{"KeyLink", MDX_T_TEXT}}).pack()});
        reply.prm = TavMakeReply(a.status, a.data);
        return reply;
    });
    backend.setReply("LiteModel", 0,
                     TavTestData::liteModelReply(
                         {{"Fields", MenuModel::fieldsTable()}, {"Tables", MenuModel::tablesTable()}}));
}

// A links table in the reply shape: fields KeyLink, target, text; texts in
// the session's codec.
inline QByteArray linksTable(const QList<QPair<QString, QString>>& targetAndText)
{
    TavTestTable t({{"KeyLink", MDX_T_TEXT}, {"target", MDX_T_TEXT}, {"text", MDX_T_TEXT}});
    for (const auto& l : targetAndText)
        t.row({"K", MenuModel::cp1251(l.first), MenuModel::cp1251(l.second)});
    return t.pack();
}

// "CalcExec" answered per key (the argument after the calculation name);
// a key without a table gets status 1 (calculation failed).
inline void scriptLinks(ScriptedBackend& backend, const QHash<QByteArray, QByteArray>& tablesByKey)
{
    backend.setHandler("CalcExec", [tablesByKey](const TavRequest& req) {
        TavReply reply;
        QList<QVariantList> rows;
        if (!TavTestTable::unpack(req.body, nullptr, &rows) || rows.size() != 2
            || rows[0].value(0).toByteArray() != "SrvReq_ObjectForms") {
            reply.prm = TavMakeReply(1);
            return reply;
        }
        const QByteArray key = rows[1].value(0).toByteArray();
        reply.prm = tablesByKey.contains(key) ? TavMakeReply(0, tablesByKey.value(key)) : TavMakeReply(1);
        return reply;
    });
}

struct MenuHost {
    ScriptedBackend backend;
    CTavCliSes session{&backend};
    CTavCliApp app{&session};
    std::unique_ptr<CTavViewHtml> view{new CTavViewHtml(&app)};

    LinkQTextEdit* edit() const { return view->findChild<LinkQTextEdit*>(QStringLiteral("textEdit")); }

    // Shows the window with a document of one paragraph per anchor target
    // and some plain text; the model tables are loaded as at start.
    bool open(const QStringList& targets)
    {
        QString html = QStringLiteral("<p>Отчёт за смену</p>");
        for (const QString& t : targets)
            html += QStringLiteral("<p><a href=\"%1\">объект %1</a> текст</p>").arg(t.toHtmlEscaped());
        html += QStringLiteral("<p>Конец отчёта</p>");
        edit()->setHtml(html);
        view->loadTables();
        view->show();
        return QTest::qWaitForWindowExposed(view.get());
    }

    // The viewport rectangle of the anchor with this target.
    QRect anchorRect(const QString& target) const
    {
        QTextEdit* e = edit();
        for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next()) {
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.charFormat().anchorHref() != target)
                    continue;
                QTextCursor c(e->document());
                c.setPosition(f.position());
                const QRect left = e->cursorRect(c);
                c.setPosition(f.position() + f.length());
                const QRect right = e->cursorRect(c);
                return QRect(left.topLeft(), QPoint(right.left(), left.bottom()));
            }
        }
        return QRect();
    }

    // A point on plain text: the last paragraph's middle.
    QPoint plainPoint() const
    {
        QTextCursor c(edit()->document());
        c.movePosition(QTextCursor::End);
        c.movePosition(QTextCursor::Left, QTextCursor::MoveAnchor, 3);
        return edit()->cursorRect(c).center();
    }

    // The operator's right-click: the press reaches the view, then the
    // view's context-menu request arrives.
    void rightClickAt(QPoint p)
    {
        QTest::mousePress(edit()->viewport(), Qt::RightButton, Qt::NoModifier, p);
        view->slotCustomMenuRequested(p);
    }
    void rightClick(const QString& target) { rightClickAt(anchorRect(target).center()); }

    // The "Ссылки" submenus that the object menu holds.
    QList<QMenu*> linksMenus() const
    {
        QList<QMenu*> found;
        for (QAction* a : view->m_contextMenu->actions()) {
            if (a->menu() && a->menu()->title() == QStringLiteral("Ссылки"))
                found.append(a->menu());
        }
        return found;
    }

    void closeMenus()
    {
        view->m_contextMenu->hide();
        if (view->m_standardMenu)
            view->m_standardMenu->hide();
    }
};
