/*
 * Shows one object as two trees: its model records on tab page 0 and the XML of its hint on page
 * 1. BindModelsTabWidg finds the tree views and attaches the two item models; SetObject refills
 * both models from scratch. The models belong to this class and the views to the tabs, so the
 * destructor detaches before deleting. Filling works without bound views too; only the expanding
 * is skipped.
 */
#include "TavPassport.h"

#include "CLiteModel.h"
#include "CTavCliSes.h"

#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextCodec>
#include <QTreeView>
#include <QVector>
#include <QXmlStreamReader>

namespace {

// Bounds of the passport tree: a hint is server data, and a tree view
// walks (and destroys) its items recursively.
constexpr int kMaxDepth = 64;
constexpr int kMaxRows = 10000;

// The page may be the tree itself or merely contain one, in which case the first found is taken.
// Null for a missing page or one without a tree.
QTreeView* treeOfPage(QTabWidget* tabs, int page)
{
    QWidget* w = tabs ? tabs->widget(page) : nullptr;
    if (!w)
        return nullptr;
    if (auto* tree = qobject_cast<QTreeView*>(w))
        return tree;
    return w->findChild<QTreeView*>();
}

QStandardItem* readOnlyItem(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    return item;
}

// Texts of the model are UTF-8 or in the session's codec, field by field;
// valid UTF-8 is taken as such.
QString decodeText(const char* text, int len, QTextCodec* fallback)
{
    static QTextCodec* const utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    // The bytes CF F0 are not valid UTF-8, so with Windows-1251 as fallback they are decoded again
    // and read "Пр". Without a fallback the first decoding stands, replacement characters
    // included.
    const QString s = utf8->toUnicode(text, len, &state);
    if (state.invalidChars == 0 || !fallback)
        return s;
    return fallback->toUnicode(text, len);
}

QString valueText(const MDXFld* fld, const MDXRec* rec, QTextCodec* codec)
{
    MDXVal v;
    if (!fld || !rec || MDRGetVal(fld, rec, &v) != MDX_OK || v.isNull)
        return QString();
    switch (v.type) {
    case MDX_T_INT32:
        return QString::number(v.i);
    // 15 digits keep rounding noise off the screen: 0.1 shows as 0.1. This text is for display and
    // may not restore the exact double.
    case MDX_T_DOUBLE:
        return QString::number(v.d, 'g', 15);
    case MDX_T_TEXT:
        // For text, v.i carries the length in bytes; a negative one is taken as 0, and the text
        // also ends at a NUL.
        return v.text ? decodeText(v.text, int(qstrnlen(v.text, size_t(v.i > 0 ? v.i : 0))), codec) : QString();
    default:
        return QString();
    }
}

} // namespace

TavPassport::TavPassport(bool editable) : m_editable(editable)
{
    m_props = new QStandardItemModel(0, 2);
    m_props->setObjectName(QStringLiteral("passportProperties"));
    m_props->setHorizontalHeaderLabels({QStringLiteral("Свойство"), QStringLiteral("Значение")});
    m_asset = new QStandardItemModel(0, 2);
    m_asset->setObjectName(QStringLiteral("passportData"));
    m_asset->setHorizontalHeaderLabels({QStringLiteral("Элемент"), QStringLiteral("Значение")});
}

TavPassport::~TavPassport()
{
    // A view may have been given another model since binding; that one is left in place.
    if (m_propView && m_propView->model() == m_props)
        m_propView->setModel(nullptr);
    if (m_assetView && m_assetView->model() == m_asset)
        m_assetView->setModel(nullptr);
    delete m_props;
    delete m_asset;
}

void TavPassport::BindModelsTabWidg(QTabWidget* tabs, QWidget*)
{
    m_tabs = tabs;
    m_propView = treeOfPage(tabs, 0);
    m_assetView = treeOfPage(tabs, 1);
    if (m_propView)
        m_propView->setModel(m_props);
    if (m_assetView)
        m_assetView->setModel(m_asset);
}

void TavPassport::SetObject(QString key, CLiteModel* model, CTavCliSes* ses, char* hint, multiPasp*, bool, bool)
{
    // Everything shown is copied here: neither the model nor the hint
    // buffer is referred to after this returns.
    m_key = key;
    m_hint = hint ? QByteArray(hint) : QByteArray();
    // The fallback for texts that are not UTF-8: the session's codec, or Windows-1251 when there
    // is no session or it has none.
    QTextCodec* codec = ses && ses->codec() ? ses->codec() : QTextCodec::codecForName("Windows-1251");

    // Page 0: one row per record (the object's own first), its fields below.
    m_props->setRowCount(0);
    QStandardItem* ownRow = nullptr;
    int ownCount = 0;
    int rows = 0;
    if (model) {
        const QByteArray keyBytes = key.toUtf8();
        for (const auto& entry : model->tables()) {
            const CModelTable* table = entry.second;
            MDAHandle h = table->m_arr.m_h;
            const int fields = MDAFldCount(h);
            const int n = MDAKeyCount(h) > 0 ? MDARecCount(h, 0) : 0;
            const MDXFld* keyFld = MDRFldByName(h, "KeyLink");
            // The limit counts records over all tables together, including ones skipped as null;
            // the field rows below them are not counted.
            for (int i = 0; i < n && rows < kMaxRows; ++i, ++rows) {
                const MDXRec* rec = MDARec(h, 0, i);
                if (!rec)
                    continue;
                const QString recKey = valueText(keyFld, rec, codec);
                QList<QStandardItem*> row{readOnlyItem(recKey.isEmpty() ? QStringLiteral("—") : recKey),
                                          readOnlyItem(QString::fromStdString(table->m_name))};
                for (int f = 0; f < fields; ++f) {
                    const MDXFld* fld = MDRFldByNum(h, f);
                    if (!fld)
                        continue;
                    QStandardItem* value = new QStandardItem(valueText(fld, rec, codec));
                    value->setEditable(m_editable);
                    row.first()->appendRow({readOnlyItem(QString::fromUtf8(fld->name)), value});
                }
                // Without a KeyLink field recKey is empty and would match an empty key, hence the
                // test of keyFld.
                const bool own = keyFld && recKey.toUtf8() == keyBytes;
                // Own records go in behind the own ones already placed, so they lead and keep
                // their order. With key K, the records A, K1, B, K2 (K1 and K2 being own) end up
                // as K1, K2, A, B.
                if (own)
                    m_props->insertRow(ownCount++, row);
                else
                    m_props->appendRow(row);
                if (own && !ownRow)
                    ownRow = row.first();
            }
        }
    }

    // Page 1: the hint's elements with their attributes and texts.
    m_asset->setRowCount(0);
    if (!m_hint.isEmpty()) {
        QXmlStreamReader xml(m_hint);
        // Two stacks in step: the open elements' name items and their value items. The bottom
        // entry is the invisible root, whose null value makes text outside any element be ignored.
        QVector<QStandardItem*> parents{m_asset->invisibleRootItem()};
        QVector<QStandardItem*> values{nullptr};
        QString error;
        int count = 0;
        while (!xml.atEnd() && error.isEmpty()) {
            switch (xml.readNext()) {
            // Refusing a document type also rules out entities declared in it. Setting error ends
            // the loop.
            case QXmlStreamReader::DTD:
                error = QStringLiteral("описание типа документа не допускается");
                break;
            case QXmlStreamReader::StartElement: {
                // The root counts as one entry, so an element at level 64 still fits (size 64) and
                // one at level 65 is skipped. skipCurrentElement also consumes the end tag, so
                // nothing is pushed and the stacks stay balanced.
                if (parents.size() > kMaxDepth || count >= kMaxRows) {
                    xml.skipCurrentElement();
                    break;
                }
                QStandardItem* name = readOnlyItem(xml.name().toString());
                QStandardItem* value = readOnlyItem(QString());
                parents.last()->appendRow({name, value});
                ++count;
                for (const QXmlStreamAttribute& a : xml.attributes()) {
                    // Attributes use up the same row budget as elements. The element is still
                    // pushed afterwards, as its end tag will pop it.
                    if (count >= kMaxRows)
                        break;
                    name->appendRow({readOnlyItem(a.name().toString()), readOnlyItem(a.value().toString())});
                    ++count;
                }
                parents.append(name);
                values.append(value);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (parents.size() > 1) {
                    parents.removeLast();
                    values.removeLast();
                }
                break;
            case QXmlStreamReader::Characters:
                // Text may arrive in pieces around child elements; each is trimmed and appended,
                // so "x", a child, then "y" gives "xy".
                if (!xml.isWhitespace() && values.last())
                    values.last()->setText(values.last()->text() + xml.text().toString().trimmed());
                break;
            default:
                break;
            }
        }
        if (error.isEmpty() && xml.hasError())
            error = xml.errorString();
        // A partly built tree is not kept: the error takes its place as a single row.
        if (!error.isEmpty()) {
            m_asset->setRowCount(0);
            m_asset->appendRow({readOnlyItem(QStringLiteral("Ошибка разбора паспортных данных")), readOnlyItem(error)});
        }
    }

    if (m_propView && ownRow)
        m_propView->expand(ownRow->index());
    if (m_assetView)
        m_assetView->expandAll();
}

int TavPassport::propertyRows() const
{
    return m_props ? m_props->rowCount() : 0;
}

// Counts top-level rows only. A well-formed hint has one root element and gives 1, but so does the
// error row; 0 means there was no hint.
int TavPassport::passportRows() const
{
    return m_asset ? m_asset->rowCount() : 0;
}
