/*
 * Holds the data model read from a JSON file and answers packets from it. loadJson() adds the
 * tables, then the objects, then derives one table per object class; m_byKey, m_byLocId and
 * m_tableKeys store positions in the object and row lists, so entries are only appended while
 * loading. The answer methods are const, look things up through these indexes, clear their output
 * first and return a status. Tables go out through packTable(), which encodes texts and leaves the
 * array to CTavPackedTable.
 */
#include "CTavServerModel.h"

#include "CTavPackedTable.h"
#include "TavMdx.h"
#include "TavServerStatus.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString kSource = QStringLiteral("CTavServerModel");
constexpr int kMaxEntryLines = 20;        // lines about single bad entries
constexpr qint64 kMaxModelBytes = 64 * 1024 * 1024;

// Reduces JSON to the kinds of value a column can hold: text, int, double or null. Null and absent
// values become an invalid QVariant; nested arrays and objects become compact JSON text.
QVariant jsonToVariant(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // JSON has one number type, so whole numbers within 32 bits become int: 5.0 gives 5, while
        // 2.5 and 3000000000 stay double.
        if (std::floor(d) == d && d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max())
            return int(d);
        return d;
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QVariant();
    }
}

QString xmlEscape(const QString& s)
{
    // Double quotes are escaped as well, which the attributes of the default hint depend on.
    return s.toHtmlEscaped();
}

// A UTF-8 key from a request body; false for bytes that are no UTF-8 text.
bool utf8Key(const QByteArray& body, QString* key)
{
    if (body.contains('\0'))
        return false;
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    *key = QTextCodec::codecForName("UTF-8")->toUnicode(body.constData(), body.size(), &state);
    // remainingChars catches a text cut inside a character, such as one that ends with the first
    // of two bytes.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

// Reads a one-text-field request array ("arg", "kind"/"name") from a body.
bool unpackBody(const QByteArray& body, CMDArray* arr)
{
    if (body.isEmpty() || arr->m_res != MDX_OK || !arr->m_h)
        return false;
    return MDXArrayUnPackN(arr->m_h, body.constData(), size_t(body.size()), 1) == MDX_OK;
}

int recordCount(MDAHandle h)
{
    // The records are counted through key 0, so an array without keys counts as empty; a negative
    // result becomes 0 too.
    const int n = MDAKeyCount(h) > 0 ? MDARecCount(h, 0) : 0;
    return n > 0 ? n : 0;
}

// Gives any field as text, so a number sent where a text is expected still works. A null value, a
// missing field and a missing record all give an empty text.
QByteArray textOf(const MDXFld* fld, const MDXRec* rec)
{
    MDXVal v;
    if (!fld || !rec || MDRGetVal(fld, rec, &v) != MDX_OK || v.isNull)
        return QByteArray();
    if (v.type == MDX_T_TEXT)
        return v.text ? QByteArray(v.text, v.i) : QByteArray();
    if (v.type == MDX_T_INT32)
        return QByteArray::number(v.i);
    // 17 significant digits bring a double back unchanged.
    if (v.type == MDX_T_DOUBLE)
        return QByteArray::number(v.d, 'g', 17);
    return QByteArray();
}

const MDXFld* fieldOf(MDAHandle h, const char* name, int fallback)
{
    // The name wins; if no field bears it, the position decides.
    const MDXFld* f = MDRFldByName(h, name);
    return f ? f : MDRFldByNum(h, fallback);
}

} // namespace

// encodeValue() writes these two columns in Windows-1251; the other text columns are UTF-8.
bool CTavServerModel::isCp1251Field(const QString& field)
{
    return field == QLatin1String("ClassName") || field == QLatin1String("parent");
}

// Replaces the whole content. After any failure the model is empty but usable, and its lookups
// just find nothing.
bool CTavServerModel::load(const QString& file, const TavServerLog& log)
{
    *this = CTavServerModel();
    auto fail = [&](const QString& why) {
        *this = CTavServerModel();
        if (log)
            log(TAV_LOG_ERROR, kSource,
                QStringLiteral("Модель данных %1 не загружена (%2): сервер работает с пустой моделью").arg(file, why));
        return false;
    };
    QFile f(file);
    if (!f.exists())
        return fail(QStringLiteral("файла нет"));
    if (!f.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("файл не читается: %1").arg(f.errorString()));
    // Tested before reading, so an oversized file is never taken into memory.
    if (f.size() > kMaxModelBytes)
        return fail(QStringLiteral("файл больше %1 байт").arg(kMaxModelBytes));
    QString error;
    if (!loadJson(f.readAll(), &error, log))
        return fail(error);
    return true;
}

// Two grades of error: a broken overall structure fails the load, while a bad single table or
// object is logged and skipped, and the rest still loads.
bool CTavServerModel::loadJson(const QByteArray& json, QString* error, const TavServerLog& log)
{
    *this = CTavServerModel();
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        *error = QStringLiteral("ошибка JSON в позиции %1: %2").arg(pe.offset).arg(pe.errorString());
        return false;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("корень JSON не объект");
        return false;
    }
    const QJsonObject root = doc.object();
    // A missing section is fine and counts as empty; one of the wrong type is an error.
    if (root.contains(QLatin1String("tables")) && !root.value(QLatin1String("tables")).isObject()) {
        *error = QStringLiteral("\"tables\" не объект");
        return false;
    }
    if (root.contains(QLatin1String("objects")) && !root.value(QLatin1String("objects")).isArray()) {
        *error = QStringLiteral("\"objects\" не массив");
        return false;
    }

    int entryLines = 0;
    auto entryError = [&](const QString& what) {
        if (!log)
            return;
        // Skips 1 to 20 get their own line, the 21st writes the closing line and later ones are
        // silent.
        if (entryLines < kMaxEntryLines)
            log(TAV_LOG_WARNING, kSource, QStringLiteral("Модель данных: пропущено: %1").arg(what));
        else if (entryLines == kMaxEntryLines)
            log(TAV_LOG_WARNING, kSource, QStringLiteral("Модель данных: прочие пропуски не показаны"));
        ++entryLines;
    };

    // Tables go first, because addObject() refuses a class that bears the name of a table.
    const QJsonObject tables = root.value(QLatin1String("tables")).toObject();
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        QString why;
        if (!addTable(it.key(), it.value(), &why))
            entryError(QStringLiteral("таблица \"%1\": %2").arg(it.key(), why));
    }
    const QJsonArray objects = root.value(QLatin1String("objects")).toArray();
    for (int i = 0; i < objects.size(); ++i) {
        QString why;
        if (!objects.at(i).isObject())
            entryError(QStringLiteral("объект %1: не объект JSON").arg(i));
        else if (!addObject(objects.at(i).toObject(), &why))
            entryError(QStringLiteral("объект %1: %2").arg(i).arg(why));
    }
    // Comes last: the columns of a class table depend on all objects of the class.
    buildClassTables();
    return true;
}

// Takes either a plain array of records or an object with "records" and an optional "fields" list
// that sets the column order. The table is stored only after all checks, so a refused one leaves
// no trace.
bool CTavServerModel::addTable(const QString& name, const QJsonValue& value, QString* error)
{
    if (name.isEmpty()) {
        *error = QStringLiteral("пустое имя");
        return false;
    }
    QJsonArray records;
    QStringList order;
    if (value.isArray()) {
        records = value.toArray();
    } else if (value.isObject()) {
        const QJsonObject t = value.toObject();
        records = t.value(QLatin1String("records")).toArray();
        for (const QJsonValue& f : t.value(QLatin1String("fields")).toArray()) {
            // Repeated, empty and non-text names are passed over, so a field has one column.
            if (f.isString() && !f.toString().isEmpty() && !order.contains(f.toString()))
                order.append(f.toString());
        }
    } else {
        *error = QStringLiteral("ни массив записей, ни объект");
        return false;
    }

    // Fields: the declared order first, then the others as met.
    for (const QJsonValue& r : records) {
        if (!r.isObject()) {
            *error = QStringLiteral("запись не объект JSON");
            return false;
        }
        const QJsonObject rec = r.toObject();
        for (auto it = rec.begin(); it != rec.end(); ++it) {
            if (!order.contains(it.key()))
                order.append(it.key());
        }
    }
    for (const QString& f : qAsConst(order)) {
        // The limit counts UTF-8 bytes, not characters: a Cyrillic letter takes two. One byte is
        // kept back, so the longest name has MDX_FLD_NAME_MAX - 1 bytes.
        if (f.toUtf8().size() >= MDX_FLD_NAME_MAX) {
            *error = QStringLiteral("имя поля \"%1\" длиннее %2 байт").arg(f).arg(MDX_FLD_NAME_MAX - 1);
            return false;
        }
    }

    Table t;
    t.name = name;
    t.fieldNames = order;
    // Rows are made rectangular. The records {"a":1} and {"b":2.5} give the fields a and b and the
    // rows (1, null) and (null, 2.5).
    for (const QJsonValue& r : records) {
        const QJsonObject rec = r.toObject();
        QVector<QVariant> row(order.size());
        for (int i = 0; i < order.size(); ++i)
            row[i] = jsonToVariant(rec.value(order.at(i)));
        t.rows.append(row);
    }
    // The type is chosen per column after all rows are known, since a later row can turn an int
    // column into double or text.
    t.types.resize(order.size());
    for (int i = 0; i < order.size(); ++i) {
        QList<QVariant> column;
        for (const QVector<QVariant>& row : qAsConst(t.rows))
            column.append(row.at(i));
        t.types[i] = inferType(column);
    }
    m_tables.insert(name, t);
    // Rows with a KeyLink become reachable for key requests. A key may stand in several rows and
    // tables, so it maps to a list of (table, row) pairs.
    const int keyField = order.indexOf(QStringLiteral("KeyLink"));
    if (keyField >= 0) {
        for (int i = 0; i < t.rows.size(); ++i) {
            const QString key = t.rows.at(i).at(keyField).toString();
            if (!key.isEmpty())
                m_tableKeys[key].append(qMakePair(name, i));
        }
    }
    return true;
}

// Every refusal comes before the first change to the model, so a refused object leaves nothing
// behind. Later parts are lenient: unusable fields and links are dropped without an error.
bool CTavServerModel::addObject(const QJsonObject& o, QString* error)
{
    Object obj;
    obj.key = o.value(QLatin1String("key")).toString();
    obj.className = o.value(QLatin1String("class")).toString();
    obj.name = o.value(QLatin1String("name")).toString();
    if (obj.key.isEmpty()) {
        *error = QStringLiteral("нет \"key\"");
        return false;
    }
    // The first object with a key wins; later ones are skipped.
    if (m_byKey.contains(obj.key)) {
        *error = QStringLiteral("ключ %1 повторяется").arg(obj.key);
        return false;
    }
    if (obj.className.isEmpty()) {
        *error = QStringLiteral("%1: нет \"class\"").arg(obj.key);
        return false;
    }
    // buildClassTables() stores a table under the class name and would overwrite the one loaded
    // from the file.
    if (m_tables.contains(obj.className)) {
        *error = QStringLiteral("%1: класс %2 совпадает с именем таблицы модели").arg(obj.key, obj.className);
        return false;
    }
    if (o.contains(QLatin1String("locId"))) {
        const QJsonValue loc = o.value(QLatin1String("locId"));
        // The mere presence of "locId" makes a measurement. With null it keeps the column but gets
        // no entry in m_byLocId, so measParams() cannot find it.
        obj.measurement = true;
        if (!loc.isNull()) {
            const QVariant v = jsonToVariant(loc);
            // 7 and 7.0 are accepted; 7.5 and the text "7" are not.
            if (v.type() != QVariant::Int) {
                *error = QStringLiteral("%1: \"locId\" не целое").arg(obj.key);
                return false;
            }
            if (m_byLocId.contains(v.toInt())) {
                *error = QStringLiteral("%1: locId %2 повторяется").arg(obj.key).arg(v.toInt());
                return false;
            }
            obj.locId = v;
        }
    }
    // These names are the fixed leading columns of a class table; an object field of the same name
    // would overwrite them in the row.
    static const QSet<QString> reserved = {QStringLiteral("KeyLink"), QStringLiteral("ClassName"),
                                           QStringLiteral("name"), QStringLiteral("locId")};
    const QJsonObject fields = o.value(QLatin1String("fields")).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (reserved.contains(it.key()) || it.key().isEmpty() || it.key().toUtf8().size() >= MDX_FLD_NAME_MAX)
            continue;
        obj.fields.append(qMakePair(it.key(), jsonToVariant(it.value())));
    }

    const QJsonObject report = o.value(QLatin1String("report")).toObject();
    const QJsonValue params = o.value(QLatin1String("params"));
    // Three spellings are accepted: a text taken as it is, an object written as one name=value
    // line per member, and an array, which also allows free lines and a chosen order.
    if (params.isString()) {
        obj.params = params.toString().toUtf8();
    } else if (params.isObject()) {
        const QJsonObject p = params.toObject();
        for (auto it = p.begin(); it != p.end(); ++it)
            obj.params += it.key().toUtf8() + '=' + jsonToVariant(it.value()).toString().toUtf8() + '\n';
    } else if (params.isArray()) {
        // A pair becomes name=value and any other entry a line of its own: [["min",0],"note"]
        // gives "min=0" and "note", both closed by a line feed.
        for (const QJsonValue& line : params.toArray()) {
            if (line.isArray() && line.toArray().size() == 2)
                obj.params += jsonToVariant(line.toArray().at(0)).toString().toUtf8() + '='
                              + jsonToVariant(line.toArray().at(1)).toString().toUtf8() + '\n';
            else
                obj.params += jsonToVariant(line).toString().toUtf8() + '\n';
        }
    }
    if (obj.params.isEmpty() && obj.measurement) {
        // A measurement always has a block: the popups need at least its identity.
        obj.params = "locId=" + QByteArray::number(obj.locId.toInt()) + "\nname=" + obj.name.toUtf8() + '\n';
        if (report.contains(QLatin1String("unit")))
            obj.params += "unit=" + report.value(QLatin1String("unit")).toString().toUtf8() + '\n';
    }
    // The block is a text, so it ends before the first NUL byte.
    obj.params.truncate(int(qstrnlen(obj.params.constData(), size_t(obj.params.size()))));

    obj.hint = o.value(QLatin1String("hint")).toString().toUtf8();
    // Without a hint of its own an object gets one built from its identity, so objectHint() has
    // something to send for each object.
    if (obj.hint.isEmpty()) {
        obj.hint = QStringLiteral("<ObjectHint><Object KeyLink=\"%1\" ClassName=\"%2\" name=\"%3\"/></ObjectHint>")
                       .arg(xmlEscape(obj.key), xmlEscape(obj.className), xmlEscape(obj.name))
                       .toUtf8();
    }

    for (const QJsonValue& l : o.value(QLatin1String("links")).toArray()) {
        const QJsonObject lo = l.toObject();
        Link link{lo.value(QLatin1String("target")).toString(), lo.value(QLatin1String("text")).toString()};
        // A link needs a target; without a text it shows the target instead.
        if (link.target.isEmpty())
            continue;
        if (link.text.isEmpty())
            link.text = link.target;
        obj.links.append(link);
    }

    // Report rows are for measurements alone; a "report" part on another object is ignored.
    if (!report.isEmpty() && obj.measurement) {
        TavReportRow row;
        row.key = obj.key;
        row.name = obj.name;
        row.section = report.value(QLatin1String("section")).toString();
        row.unit = report.value(QLatin1String("unit")).toString();
        row.value = report.value(QLatin1String("value")).toDouble();
        // A missing spread is 0.01 and a negative one becomes 0, so the deviation range is never
        // reversed.
        row.spread = std::max(0.0, report.value(QLatin1String("spread")).toDouble(0.01));
        // Kept between 0 and 6, with 2 as the default: 9 becomes 6 and -1 becomes 0.
        row.decimals = std::min(6, std::max(0, report.value(QLatin1String("decimals")).toInt(2)));
        row.low = report.value(QLatin1String("low")).toDouble();
        row.high = report.value(QLatin1String("high")).toDouble();
        m_report.append(row);
    }

    // The size before the append is the position the object is about to get, so the indexes have
    // to be filled first.
    m_byKey.insert(obj.key, m_objects.size());
    if (obj.locId.isValid())
        m_byLocId.insert(obj.locId.toInt(), m_objects.size());
    m_objects.append(obj);
    return true;
}

// Must run once per load, after the last object: a second run would enter the rows in m_tableKeys
// again.
void CTavServerModel::buildClassTables()
{
    // One table per object class, named by the class: what a key set load
    // returns for objects.
    QMap<QString, QList<int>> byClass;
    for (int i = 0; i < m_objects.size(); ++i)
        byClass[m_objects.at(i).className].append(i);
    for (auto it = byClass.begin(); it != byClass.end(); ++it) {
        Table t;
        t.name = it.key();
        // These stay columns 0, 1 and 2, and "locId" is column 3 if present; the row code below
        // writes to them by number.
        t.fieldNames << QStringLiteral("KeyLink") << QStringLiteral("ClassName") << QStringLiteral("name");
        bool anyLoc = false;
        for (int idx : it.value()) {
            const Object& o = m_objects.at(idx);
            // One measurement is enough to give the whole class a "locId" column; the other
            // objects have null there.
            anyLoc = anyLoc || o.measurement;
        }
        if (anyLoc)
            t.fieldNames << QStringLiteral("locId");
        // The columns are the union of the fields of all objects in the class, in the order first
        // met, so objects may differ in their fields.
        for (int idx : it.value()) {
            for (const auto& f : m_objects.at(idx).fields) {
                if (!t.fieldNames.contains(f.first))
                    t.fieldNames.append(f.first);
            }
        }
        for (int idx : it.value()) {
            const Object& o = m_objects.at(idx);
            QVector<QVariant> row(t.fieldNames.size());
            row[0] = o.key;
            row[1] = o.className;
            row[2] = o.name;
            if (anyLoc)
                row[3] = o.locId;
            for (const auto& f : o.fields)
                row[t.fieldNames.indexOf(f.first)] = f.second;
            // The row is not appended yet, so the current size is its number.
            m_tableKeys[o.key].append(qMakePair(t.name, t.rows.size()));
            t.rows.append(row);
        }
        t.types.resize(t.fieldNames.size());
        for (int i = 0; i < t.fieldNames.size(); ++i) {
            QList<QVariant> column;
            for (const QVector<QVariant>& row : qAsConst(t.rows))
                column.append(row.at(i));
            t.types[i] = inferType(column);
        }
        // A column of nulls alone would be inferred as text; "locId" stays a number even then.
        if (anyLoc)
            t.types[3] = MDX_T_INT32;
        m_tables.insert(t.name, t);
    }
}

// The widest kind present decides: 1 and 2.5 give double, 1 and "x" give text. Nulls have no say,
// and a column without any value is text.
int CTavServerModel::inferType(const QList<QVariant>& values)
{
    bool anyText = false, anyDouble = false, anyInt = false;
    for (const QVariant& v : values) {
        if (!v.isValid())
            continue;
        if (v.type() == QVariant::String)
            anyText = true;
        else if (v.type() == QVariant::Double)
            anyDouble = true;
        else
            anyInt = true;
    }
    if (anyText || (!anyDouble && !anyInt))
        return MDX_T_TEXT;
    return anyDouble ? MDX_T_DOUBLE : MDX_T_INT32;
}

QByteArray CTavServerModel::encodeValue(const QString& field, const QVariant& v)
{
    // Doubles in a text column are written with 17 digits to lose nothing: 0.1 becomes
    // 0.10000000000000001.
    const QString text = v.type() == QVariant::Double ? QString::number(v.toDouble(), 'g', 17) : v.toString();
    if (isCp1251Field(field)) {
        QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
        return cp ? cp->fromUnicode(text) : text.toLatin1();
    }
    return text.toUtf8();
}

// With all set, rowsWanted is ignored and the table goes out whole; otherwise its numbers must be
// valid row positions. On failure ok is false and the result is empty.
QByteArray CTavServerModel::packTable(const Table& t, const QList<int>& rowsWanted, bool all, bool* ok) const
{
    CTavPackedTable out;
    bool good = true;
    // The field number has to equal the column position, because the values below are placed by
    // position.
    for (int i = 0; i < t.fieldNames.size(); ++i)
        good = good && out.addField(t.fieldNames.at(i).toUtf8().constData(), uint8_t(t.types.at(i))) == i;
    const int n = all ? t.rows.size() : rowsWanted.size();
    for (int r = 0; good && r < n; ++r) {
        const QVector<QVariant>& row = t.rows.at(all ? r : rowsWanted.at(r));
        QVector<QVariant> values(row.size());
        for (int i = 0; i < row.size(); ++i) {
            if (!row.at(i).isValid())
                continue;
            // In a text column even numbers are turned into encoded text. In number columns the
            // value goes on as it is, and an int in a double column is converted when the record
            // is written. Nulls stay invalid.
            values[i] = t.types.at(i) == MDX_T_TEXT ? QVariant(encodeValue(t.fieldNames.at(i), row.at(i))) : row.at(i);
        }
        good = out.addRecord(values);
    }
    QByteArray packed;
    good = good && out.pack(&packed);
    *ok = good;
    return packed;
}

// The pointer leads into the model itself, so it is good only as long as the model lives
// unchanged. An unknown key gives null.
const CTavServerModel::Object* CTavServerModel::object(const QString& key) const
{
    const auto it = m_byKey.constFind(key);
    return it == m_byKey.constEnd() ? nullptr : &m_objects.at(it.value());
}

const CTavServerModel::Table* CTavServerModel::table(const QString& name) const
{
    const auto it = m_tables.constFind(name);
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

// Builds a table of one row for the object and packs it like any other table. The columns are the
// object's own, without the ones that other objects of its class add.
int CTavServerModel::recByKeyLink(const QByteArray& body, QByteArray* data) const
{
    data->clear();
    QString key;
    if (!utf8Key(body, &key))
        return TAV_STATUS_BAD_REQUEST;
    const Object* o = object(key);
    if (!o)
        return TAV_STATUS_NOT_FOUND;

    // The object's own record: measurements (and only they) carry "locId".
    Table t;
    t.name = o->className;
    t.fieldNames << QStringLiteral("KeyLink") << QStringLiteral("ClassName") << QStringLiteral("name");
    t.types << MDX_T_TEXT << MDX_T_TEXT << MDX_T_TEXT;
    QVector<QVariant> row{o->key, o->className, o->name};
    // Asks for the flag, not for a valid value: a measurement whose locId is null still gets the
    // column.
    if (o->measurement) {
        t.fieldNames << QStringLiteral("locId");
        t.types << MDX_T_INT32;
        row << o->locId;
    }
    for (const auto& f : o->fields) {
        t.fieldNames << f.first;
        // The type follows this one value, so a field holding 5 is an int here even if the class
        // table has it as double because of another object.
        t.types << inferType({f.second});
        row << f.second;
    }
    t.rows.append(row);
    bool ok = false;
    *data = packTable(t, {}, true, &ok);
    return ok ? TAV_STATUS_OK : TAV_STATUS_IO_ERROR;
}

// Looks a measurement up by number, not by key. The body must be a single locId=number, in any
// letter case, such as locId=-5.
int CTavServerModel::measParams(const QByteArray& body, QByteArray* data) const
{
    data->clear();
    static const QRegularExpression re(QStringLiteral("^locId=(-?[0-9]{1,10})$"),
                                       QRegularExpression::CaseInsensitiveOption);
    if (body.contains('\0'))
        return TAV_STATUS_BAD_REQUEST;
    const QRegularExpressionMatch m = re.match(QString::fromLatin1(body));
    bool ok = false;
    // Ten digits can exceed an int: 9999999999 fits the pattern but fails to convert, which leaves
    // ok false and makes it a bad request, as a mismatch does.
    const int locId = m.hasMatch() ? m.captured(1).toInt(&ok) : 0;
    if (!ok)
        return TAV_STATUS_BAD_REQUEST;
    const auto it = m_byLocId.constFind(locId);
    if (it == m_byLocId.constEnd())
        return TAV_STATUS_NOT_FOUND;
    const Object& o = m_objects.at(it.value());
    if (o.params.isEmpty())
        return TAV_STATUS_NOT_FOUND;
    *data = o.params;
    return TAV_STATUS_OK;
}

// The hint was prepared by addObject(), so this is a plain lookup.
int CTavServerModel::objectHint(const QByteArray& body, QByteArray* data) const
{
    data->clear();
    QString key;
    if (!utf8Key(body, &key))
        return TAV_STATUS_BAD_REQUEST;
    const Object* o = object(key);
    if (!o)
        return TAV_STATUS_NOT_FOUND;
    *data = o->hint;
    return TAV_STATUS_OK;
}

// Each request record names a whole table or a single key. The reply has one record per table: its
// name and, as text, the packed table, so the receiver unpacks twice.
int CTavServerModel::liteModel(const QByteArray& body, QByteArray* data) const
{
    data->clear();
    CMDArray req;
    if (!unpackBody(body, &req))
        return TAV_STATUS_BAD_REQUEST;
    const MDXFld* kindFld = fieldOf(req.m_h, "kind", 0);
    const MDXFld* nameFld = fieldOf(req.m_h, "name", 1);
    const int n = recordCount(req.m_h);
    // An empty request needs no fields and is answered with an empty array.
    if (n > 0 && (!kindFld || !nameFld))
        return TAV_STATUS_BAD_REQUEST;

    QStringList wholeTables;
    QSet<QString> keys;
    for (int i = 0; i < n; ++i) {
        const MDXRec* rec = MDARec(req.m_h, 0, i);
        const QByteArray kind = textOf(kindFld, rec);
        QString name;
        if (!utf8Key(textOf(nameFld, rec), &name))
            return TAV_STATUS_BAD_REQUEST;
        if (kind == "table") {
            // An unknown table fails the whole request, unlike an unknown key, which is passed
            // over as long as another key is found.
            if (!m_tables.contains(name))
                return TAV_STATUS_NOT_FOUND;
            if (!wholeTables.contains(name))
                wholeTables.append(name);
        } else if (kind == "key") {
            // The set drops repeated keys, so asking twice for one key yields its rows once.
            keys.insert(name);
        } else {
            return TAV_STATUS_BAD_REQUEST;
        }
    }

    // Records of the keys, grouped per table; a table sent whole already
    // holds them.
    QMap<QString, QList<int>> groups;
    int found = 0;
    for (const QString& key : qAsConst(keys)) {
        const auto it = m_tableKeys.constFind(key);
        if (it == m_tableKeys.constEnd())
            continue;
        // Counts a key as found even if its tables are all sent whole and no group is made for it.
        ++found;
        for (const auto& place : it.value()) {
            if (!wholeTables.contains(place.first))
                groups[place.first].append(place.second);
        }
    }
    if (!keys.isEmpty() && found == 0)
        return TAV_STATUS_NOT_FOUND;

    CTavPackedTable out;
    bool ok = out.addField("table", MDX_T_TEXT) == 0 && out.addField("data", MDX_T_TEXT) == 1;
    for (const QString& name : qAsConst(wholeTables)) {
        // packTable() sets ok anew, so the result has to be combined and tested before the next
        // round can overwrite it.
        const QByteArray packed = packTable(m_tables.value(name), {}, true, &ok);
        ok = ok && out.addRecord({name.toUtf8(), packed});
        if (!ok)
            return TAV_STATUS_IO_ERROR;
    }
    for (auto it = groups.begin(); ok && it != groups.end(); ++it) {
        QList<int> rows = it.value();
        // The key set has no fixed order; sorting brings the rows back into the order of the
        // table.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        const QByteArray packed = packTable(m_tables.value(it.key()), rows, false, &ok);
        ok = ok && out.addRecord({it.key().toUtf8(), packed});
    }
    ok = ok && out.pack(data);
    return ok ? TAV_STATUS_OK : TAV_STATUS_IO_ERROR;
}

// The body is a list of arguments, one per record: the first names the calculation, the second is
// the object key in the session's codec. The reply lists the object's links, with its texts in
// that codec too.
int CTavServerModel::calcExec(const QByteArray& body, QTextCodec* codec, QByteArray* data) const
{
    data->clear();
    CMDArray req;
    if (!codec || !unpackBody(body, &req))
        return TAV_STATUS_BAD_REQUEST;
    const MDXFld* argFld = fieldOf(req.m_h, "arg", 0);
    const int n = recordCount(req.m_h);
    if (!argFld || n < 1)
        return TAV_STATUS_BAD_REQUEST;
    const QByteArray calc = textOf(argFld, MDARec(req.m_h, 0, 0));
    // The single calculation known here; another name is a bad request.
    if (calc != "SrvReq_ObjectForms")
        return TAV_STATUS_BAD_REQUEST;
    if (n < 2)
        return TAV_STATUS_BAD_REQUEST;

    const QByteArray keyBytes = textOf(argFld, MDARec(req.m_h, 0, 1));
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString key = codec->toUnicode(keyBytes.constData(), keyBytes.size(), &state);
    // Bytes the codec cannot decode are refused, so no lookup is made with a garbled key.
    if (state.invalidChars > 0)
        return TAV_STATUS_BAD_REQUEST;
    const Object* o = object(key);
    if (!o)
        return TAV_STATUS_NOT_FOUND;

    CTavPackedTable out;
    bool ok = out.addField("KeyLink", MDX_T_TEXT) == 0 && out.addField("target", MDX_T_TEXT) == 1
              && out.addField("text", MDX_T_TEXT) == 2;
    // The object's key is repeated in each record. An object without links gives an empty table
    // and still OK, unlike an unknown key.
    for (const Link& l : o->links)
        ok = ok && out.addRecord({codec->fromUnicode(o->key), codec->fromUnicode(l.target), codec->fromUnicode(l.text)});
    ok = ok && out.pack(data);
    return ok ? TAV_STATUS_OK : TAV_STATUS_IO_ERROR;
}
