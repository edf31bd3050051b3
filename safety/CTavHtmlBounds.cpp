#include "CTavHtmlBounds.h"

#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <limits>

namespace {

const QChar kBreak(0x200B);      // zero-width space: a place to break, invisible
const QChar kMarkBase(0x25CC);   // dotted circle: the usual stand-in base of marks without a letter

enum class Fate { Kept, Dropped, Flattened };

struct Element {
    QString tag;
    Fate fate = Fate::Kept;
    int tables = 0;   // tables on the way from the root to here, this one included
    int kept = 0;     // kept elements on that way, this one included
    int table = -1;   // a table part: the stack index of its table (a table's own)
    int grid = -1;    // a kept table: its grid in Scanner::m_grids
    bool cut = false; // a table ended early: the rest of it comes as text
    int64_t children = 0;   // kept elements in it so far
};

// A cell as the toolkit's importer places it: later rows skip the columns
// it spans while its rows last. A column no cell was placed over holds
// zeros there, which stop the skip.
struct Span {
    int row = 0;
    int col = 0;
    int colSpan = 0;
    int rowSpan = 0;
};

// The grid the toolkit will allocate for a kept table, followed row by
// row as its importer builds it: rows × columns cells, columns being the
// longest row (a row's cells start after the columns that spans of rows
// above still hold).
struct Grid {
    int64_t rows = 0;
    int columns = 0;
    int rowEnd = 0;          // the current row: the column after its last cell
    QVector<Span> spanFor;   // per column, the last cell placed over it
    int rowStart = -1;       // where the current row's tag stands, -1 when written by the pass
    int rowTagEnd = 0;
    bool rowHasCell = false;
};

// A colspan or rowspan of a cell as the pass reads it: the value and where
// the value stands (quotes included), for a rewrite.
struct SpanAttribute {
    int value = 1;
    bool given = false;
    int from = 0;
    int to = 0;
};

bool isTablePart(const QString& t)
{
    return t == QLatin1String("table") || t == QLatin1String("tr") || t == QLatin1String("td")
           || t == QLatin1String("th") || t == QLatin1String("thead") || t == QLatin1String("tbody")
           || t == QLatin1String("tfoot") || t == QLatin1String("caption");
}

// Elements the toolkit never gives children.
bool isVoid(const QString& t)
{
    return t == QLatin1String("br") || t == QLatin1String("img") || t == QLatin1String("hr")
           || t == QLatin1String("meta");
}

// Tags that end a line, so a run of text does not go on across them.
bool endsLine(const QString& t)
{
    static const char* const tags[] = {"br",     "p",  "div", "td", "th", "tr", "table", "li", "ul",
                                       "ol",     "dl", "dt",  "dd", "h1", "h2", "h3",    "h4", "h5",
                                       "h6",     "hr", "pre", "blockquote", "center", "body", "caption",
                                       nullptr};
    for (const char* const* p = tags; *p; ++p) {
        if (t == QLatin1String(*p))
            return true;
    }
    return false;
}

// Tags that start or end a block of the toolkit's (a line break does not).
bool endsBlock(const QString& t)
{
    return t != QLatin1String("br") && endsLine(t);
}

// Blocks of the toolkit's outside table cells (which kMaxTableCells bounds).
bool countsAsBlock(const QString& t)
{
    return endsBlock(t) && t != QLatin1String("td") && t != QLatin1String("th") && t != QLatin1String("tr")
           && t != QLatin1String("table") && t != QLatin1String("ul") && t != QLatin1String("ol")
           && t != QLatin1String("dl") && t != QLatin1String("body");
}

// What ends a document cut at kMaxBlocks.
const QString kCutMark = QStringLiteral("<p>…</p>");

// Whether the toolkit reads name (between '&' and ';') as one character:
// a number it takes, or a name of its table. Names of that table missing
// here count as their letters, which is never less than the toolkit shows.
bool resolvesAsReference(QStringView name)
{
    if (name.size() > 1 && name.at(0) == QLatin1Char('#')) {
        QStringView digits = name.mid(1);
        int base = 10;
        if (digits.at(0) == QLatin1Char('x') || digits.at(0) == QLatin1Char('X')) {
            digits = digits.mid(1);
            base = 16;
        }
        bool ok = false;
        digits.toString().toUInt(&ok, base);
        return ok;
    }
    static const char* const names[] = {
        "amp", "lt", "gt", "quot", "nbsp", "AMP", "LT", "GT", "QUOT", "laquo", "raquo", "mdash", "ndash", "deg",
        "plusmn", "times", "divide", "copy", "reg", "trade", "hellip", "middot", "sect", "para", "micro", "frac12",
        "frac14", "frac34", "sup1", "sup2", "sup3", "euro", "bull", "rarr", "larr", "uarr", "darr", "harr", "le", "ge",
        "ne", "asymp", "minus", "prime", "Prime", "lsquo", "rsquo", "ldquo", "rdquo", "bdquo", "sbquo", "thinsp",
        "ensp", "emsp", "shy", "iexcl", "cent", "pound", "yen", "curren", "brvbar", "uml", "ordf", "not", "macr",
        "acute", "cedil", "ordm", "iquest", "infin", "sum", "radic", "alpha", "beta", "gamma", "delta", "Delta",
        "pi", "Omega", "omega", "mu", "sigma", "Sigma", "phi", "lambda", "theta", nullptr};
    for (const char* const* n = names; *n; ++n) {
        if (name == QLatin1String(*n))
            return true;
    }
    return false;
}

// What starts a new block without showing anything.
const QString kBlockSplit = QStringLiteral("<div></div>");

// White space where the toolkit may break a line (not the no-break
// spaces), and the zero-width space.
bool breaksLine(QChar c)
{
    if (c == QChar(0x200B))
        return true;
    return c.isSpace() && c != QChar(QChar::Nbsp) && c != QChar(0x2007) && c != QChar(0x202F);
}

// What a tag of a table nested too deep becomes: rows and captions a line
// break (the end of the table too, see closeTag), cells a space, the rest
// nothing.
QString flattened(const QString& t)
{
    if (t == QLatin1String("tr") || t == QLatin1String("caption"))
        return QStringLiteral("<br>");
    if (t == QLatin1String("td") || t == QLatin1String("th"))
        return QStringLiteral(" ");
    return QString();
}

// A close tag the toolkit reads back as tag (quoted when the name holds
// what would end an unquoted name).
QString closeTagFor(const QString& tag)
{
    bool plain = !tag.startsWith(QLatin1Char('"')) && !tag.startsWith(QLatin1Char('\''));
    for (QChar c : tag) {
        if (c.isSpace() || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('='))
            plain = false;
    }
    if (plain)
        return QStringLiteral("</") + tag + QLatin1Char('>');
    const QChar quote = tag.contains(QLatin1Char('"')) ? QLatin1Char('\'') : QLatin1Char('"');
    return QStringLiteral("</") + quote + tag + quote + QLatin1Char('>');
}

class Scanner {
public:
    // costly: the style elements (by where their tags start) to leave out.
    Scanner(const QString& html, bool reshape, const QVector<int>& costly = QVector<int>())
        : m_html(html)
        , m_s(html.constData())
        , m_n(html.size())
        , m_reshape(reshape)
        , m_leaveOut(costly.cbegin(), costly.cend())
    {
    }

    CTavHtmlBounds::Figures figures;

    bool changed() const { return m_changed; }

    // The style elements above kMaxStyleCost, with the elements the text
    // holds (they come before them, and the toolkit matches their rules
    // against what follows, but not against an element of another name).
    const QVector<int>& costlyStyles() const { return m_costly; }

    QString run()
    {
        while (m_pos < m_n) {
            const QChar c = m_s[m_pos];
            if (c == QLatin1Char('<')) {
                tag();
            } else if (m_pos < m_styleEnd) {
                ++m_pos;   // style rules, not text
            } else if (c == QLatin1Char('&')) {
                const int at = m_pos;
                ++m_pos;
                skipEntity();
                ++figures.entities;
                textChar(at, false);
            } else {
                if (!c.isLowSurrogate())   // a pair counts once and is never split
                    textChar(m_pos, breaksLine(c), c.isMark());
                ++m_pos;
            }
        }
        int64_t left = CTavHtmlBounds::kMaxStyleCost;
        for (const StyleSeen& style : qAsConst(m_styles)) {
            const int64_t cost = CTavHtmlBounds::styleSheetCost(m_html.mid(style.from, style.to - style.from), figures,
                                                                style.parses);
            figures.styleCost = std::min(figures.styleCost + cost, std::numeric_limits<int64_t>::max() / 4);
            if (cost > left) {
                ++figures.costlyStyles;
                m_costly.append(style.start);
            } else {
                left -= cost;
            }
        }
        if (!m_changed)
            return m_html;
        m_out.append(m_s + m_copied, m_n - m_copied);
        return m_out;
    }

private:
    bool at(QChar c, int ahead = 0) const { return m_pos + ahead < m_n && m_s[m_pos + ahead] == c; }

    // White space between the parts of a tag, as the toolkit skips it: not
    // the paragraph separator, which ends a name and the attributes.
    void eatSpace()
    {
        while (m_pos < m_n && m_s[m_pos].isSpace() && m_s[m_pos] != QChar(QChar::ParagraphSeparator))
            ++m_pos;
    }

    // Up to the ';' of a reference of at most nine characters that the
    // toolkit resolves; otherwise the '&' alone is the character and what
    // follows is text (a tag in it too).
    void skipEntity()
    {
        for (int i = m_pos; i < m_n && i - m_pos < 9; ++i) {
            const QChar c = m_s[i];
            if (c.isSpace())
                return;
            if (c == QLatin1Char(';')) {
                if (resolvesAsReference(QStringView(m_s + m_pos, i - m_pos)))
                    m_pos = i + 1;
                return;
            }
        }
    }

    // A tag name or attribute as the toolkit reads its extent: quoted up to
    // its quote (a single quote after a backslash does not end it), or up
    // to a space, '>', "/>", '<' or '='. References are kept as written;
    // m_wordFrom and m_wordTo are where the word stood, quotes included.
    QString word()
    {
        m_wordFrom = m_pos;
        m_wordQuoted = at(QLatin1Char('"')) || at(QLatin1Char('\''));
        if (m_wordQuoted) {
            const QChar quote = m_s[m_pos++];
            const int from = m_pos;
            while (m_pos < m_n && !(m_s[m_pos] == quote && (quote == QLatin1Char('"') || m_s[m_pos - 1] != QLatin1Char('\\'))))
                ++m_pos;
            const QString w(m_s + from, m_pos - from);
            if (m_pos < m_n)
                ++m_pos;
            m_wordTo = m_pos;
            m_wordDecoded = quote == QLatin1Char('"');
            return w;
        }
        const int begin = m_pos;
        while (m_pos < m_n) {
            const QChar c = m_s[m_pos];
            if (c == QLatin1Char('>') || (c == QLatin1Char('/') && at(QLatin1Char('>'), 1)) || c == QLatin1Char('<')
                || c == QLatin1Char('=') || c.isSpace())
                break;
            ++m_pos;
        }
        m_wordTo = m_pos;
        m_wordDecoded = true;
        return QString(m_s + begin, m_pos - begin);
    }

    // The word just read as the toolkit takes its text, for the attributes
    // the pass reads: numeric references and the named spaces resolved.
    // False when any other reference is in it: the toolkit's text then
    // holds a character that is in no number and no name of an attribute.
    bool resolvedWord(const QString& w, QString* out) const
    {
        if (!m_wordDecoded || !w.contains(QLatin1Char('&'))) {
            *out = w;
            return true;
        }
        const int from = m_wordFrom + (m_wordQuoted ? 1 : 0);
        out->clear();
        for (int i = from; i < from + w.size();) {
            if (m_s[i] != QLatin1Char('&')) {
                *out += m_s[i++];
                continue;
            }
            // As the toolkit reads a reference: up to ';' within nine
            // characters, no white space (or to the end of the text).
            int j = i + 1;
            int length = 0;
            while (j < m_n) {
                const QChar c = m_s[j++];
                if (c.isSpace() || j - (i + 1) > 9)
                    return false;
                if (c == QLatin1Char(';'))
                    break;
                ++length;
            }
            const QString name(m_s + i + 1, length);
            if (name == QLatin1String("nbsp")) {
                *out += QChar(QChar::Nbsp);
            } else if (name == QLatin1String("ensp") || name == QLatin1String("emsp")) {
                *out += QChar(name == QLatin1String("ensp") ? 0x2002 : 0x2003);
            } else if (name == QLatin1String("thinsp")) {
                *out += QChar(0x2009);
            } else if (name.size() > 1 && name.at(0) == QLatin1Char('#')) {
                QString digits = name.mid(1);
                int base = 10;
                if (digits.at(0).toLower() == QLatin1Char('x')) {
                    digits.remove(0, 1);
                    base = 16;
                }
                bool ok = false;
                const uint code = digits.toUInt(&ok, base);
                // 0x80 to 0x9f stand for the letters of the Windows code page.
                if (!ok || (code >= 0x80 && code < 0xa0) || code > 0xffff)
                    return false;
                *out += QChar(ushort(code));
            } else {
                return false;
            }
            i = j;
        }
        return true;
    }

    void replace(int from, int to, const QString& with)
    {
        if (!m_reshape || m_documentCut)
            return;
        m_out.append(m_s + m_copied, from - m_copied);
        m_out += with;
        m_copied = to;
        m_changed = true;
    }

    void textChar(int at, bool space, bool mark = false)
    {
        if (space) {
            lineEnds();
            const bool pre = inPre();
            if (pre && m_s[at] == QLatin1Char('\n')) {
                blockEnds();
                newBlock(at);
                return;
            }
            // The toolkit folds white space outside pre into one. A split
            // takes the place of a line feed: where a style keeps the line
            // feeds, one beside a split would show as an empty line.
            if (pre || !m_lastSpace)
                blockChar(at, true, m_s[at] == QLatin1Char('\n') ? 1 : 0);
            m_lastSpace = true;
            return;
        }
        m_lastSpace = false;
        bool base = false;   // a dotted circle goes in before this mark
        if (mark) {
            figures.longestMarks = std::max(figures.longestMarks, ++m_marksAsCame);
            if (++m_marks > CTavHtmlBounds::kMaxMarks) {
                base = true;
                m_marks = 1;
            }
        } else {
            m_marks = 0;
            m_marksAsCame = 0;
        }
        if (m_run + (base ? 2 : 1) > CTavHtmlBounds::kMaxRunLength) {
            replace(at, at, QString(kBreak));
            m_run = 0;
            ++m_block;
            breakHere(at);   // after the zero-width space
        }
        if (base) {
            replace(at, at, QString(kMarkBase));
            ++m_run;
            ++m_block;
        }
        ++m_run;
        figures.longestRun = std::max(figures.longestRun, ++m_longest);
        blockChar(at, false);
    }

    bool inPre() const
    {
        const int k = lastOpen(QStringLiteral("pre"));
        return k >= 0 && m_stack.at(k).fate == Fate::Kept;
    }

    // One more character of the block; above the limit, a new block from
    // the last place to break (before white space or in place of a line
    // feed, after an inserted zero-width space). When text was reshaped since that place,
    // or there is none, the new block starts here.
    // replaced: how much of the text the split may take the place of
    // there (a line feed, a line break's tag), which is the character.
    void blockChar(int at, bool breakable, int replaced = 0)
    {
        figures.longestBlock = std::max(figures.longestBlock, ++m_blockAsCame);
        if (breakable)
            breakHere(at, replaced);
        if (++m_block <= CTavHtmlBounds::kMaxBlockLength)
            return;
        if (m_breakAt >= 0 && m_breakAt >= m_copied) {
            replace(m_breakAt, m_breakAt + m_breakLength, kBlockSplit);
            m_block -= m_blockAtBreak + (m_breakLength > 0 ? 1 : 0);
        } else {
            replace(at, at, kBlockSplit);
            m_block = 1;
        }
        m_breakAt = -1;
        newBlock(at);
    }

    // One more block outside table cells; false when the document was cut
    // before it (see cutDocument).
    bool newBlock(int at)
    {
        // The mark of a cut made before is none of the document's blocks.
        if (m_blocks >= CTavHtmlBounds::kMaxBlocks && m_html.midRef(at) == kCutMark)
            return true;
        figures.blocks = std::max(figures.blocks, ++m_blocks);
        if (m_blocks <= CTavHtmlBounds::kMaxBlocks || !m_reshape)
            return true;
        cutDocument(at);
        return false;
    }

    // Ends the document before at: what is open is closed (but the body),
    // and a paragraph shows that the rest is left out.
    void cutDocument(int at)
    {
        QString closes;
        for (int k = m_stack.size() - 1; k >= 0; --k) {
            const Element& e = m_stack.at(k);
            if (e.fate == Fate::Kept && e.tag != QLatin1String("html") && e.tag != QLatin1String("body"))
                closes += closeTagFor(e.tag);
        }
        replace(at, m_n, closes + kCutMark);
        m_documentCut = true;
        m_pos = m_n;
        m_styleEnd = 0;
    }

    void breakHere(int at, int length = 0)
    {
        m_breakAt = at;
        m_breakLength = length;
        m_blockAtBreak = m_block;
    }

    // What a flattened table part was written as (a space, or a line break
    // that does not end the block) is a place to break, after it.
    void flattenedBreak(bool space)
    {
        if (space && !m_lastSpace)
            ++m_block;
        m_lastSpace = m_lastSpace || space;
        breakHere(m_pos);
    }

    void blockEnds()
    {
        m_block = 0;
        m_blockAsCame = 0;
        m_breakAt = -1;
        m_lastSpace = false;
    }

    // A style element from the end of its open tag: the toolkit parses the
    // text gathered so far at each close tag inside it (and so again and
    // again when there are several), up to its own close tag, one of an
    // element around it (which closes it too) or the end of the text. When
    // that does not fit what is left of the budget, the element is left
    // out whole; true then.
    bool styleElement(int start)
    {
        const int from = m_pos;
        int to = m_n;
        int past = m_n;
        int64_t parses = 1;
        // The tags inside as the toolkit reads them (quoted attributes and
        // comments hide what looks like a close tag); a close tag the pass
        // leaves out is none.
        for (int i = from; (i = m_html.indexOf(QLatin1Char('<'), i)) >= 0; i = m_pos) {
            m_pos = i + 1;
            eatSpace();
            if (at(QLatin1Char('!'))) {
                ++m_pos;
                skipDeclaration();
            } else if (at(QLatin1Char('/'))) {
                ++m_pos;
                QString name;
                if (!readCloseTag(&name))
                    continue;
                const int k = lastOpen(name);
                if (name == QLatin1String("style") || (k >= 0 && m_stack.at(k).fate == Fate::Kept)) {
                    to = i;
                    if (name == QLatin1String("style"))
                        past = m_pos;
                    else
                        past = i;
                    break;
                }
                ++parses;
            } else {
                OpenTag t;
                readOpenTag(&t);
            }
        }
        m_pos = from;
        const int64_t cost = int64_t(to - from) * parses;
        figures.styleChars += cost;
        if (cost <= m_styleLeft && !m_leaveOut.contains(start)) {
            m_styleLeft -= cost;
            m_styleEnd = to;
            m_styles.append(StyleSeen{start, from, to, parses});
            return false;
        }
        if (m_leaveOut.contains(start)) {
            m_pos = past;
            replace(start, past, QString());
            return true;
        }
        ++figures.droppedStyles;
        replace(start, past, QString());
        m_pos = past;
        return true;
    }

    void lineEnds()
    {
        m_run = 0;
        m_longest = 0;
        m_marks = 0;
        m_marksAsCame = 0;
    }

    // An open tag as the toolkit reads it.
    struct OpenTag {
        QString name;
        bool knownName = true;   // false: a named reference in it
        int attributes = 0;
        SpanAttribute colSpan;
        SpanAttribute rowSpan;
        bool selfClosed = false;
        int longestValue = 0;
        QVector<QPair<int, int>> styles;   // where its style attributes stand
    };

    // From after "<!": a comment up to "-->", anything else up to '>'.
    void skipDeclaration()
    {
        if (at(QLatin1Char('-')) && at(QLatin1Char('-'), 1)) {
            const int end = m_html.indexOf(QLatin1String("-->"), m_pos + 2);
            m_pos = end >= 0 ? end + 3 : m_n;
        } else {
            skipPastTagEnd();
        }
    }

    // From after "</", past its '>'; false when the name holds a named
    // reference.
    bool readCloseTag(QString* name)
    {
        const bool known = resolvedWord(word(), name);
        *name = name->toLower().trimmed();
        skipPastTagEnd();
        return known;
    }

    // From the name of an open tag, past its '>'.
    void readOpenTag(OpenTag* t)
    {
        t->knownName = resolvedWord(word(), &t->name);
        t->name = t->name.toLower();
        // The toolkit reads attributes only after white space.
        const bool withAttributes = m_pos < m_n && m_s[m_pos].isSpace();
        while (withAttributes && m_pos < m_n) {
            eatSpace();
            if (at(QLatin1Char('>')) || at(QLatin1Char('/')))
                break;
            const QString key = word();
            if (key.isEmpty())
                break;
            // "colspan" or "rowspan" as the toolkit reads the name.
            int spanKey = 0;   // 1 colspan, 2 rowspan
            if (key.size() >= 7) {
                QString k;
                if (resolvedWord(key, &k) && k.size() == 7) {
                    k = k.toLower();
                    spanKey = k == QLatin1String("colspan") ? 1 : k == QLatin1String("rowspan") ? 2 : 0;
                }
            }
            const int keyFrom = m_wordFrom;
            const bool style = key.size() == 5 && key.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0;
            eatSpace();
            if (at(QLatin1Char('='))) {
                ++m_pos;
                eatSpace();
                const QString value = word();
                t->longestValue = std::max(t->longestValue, value.size());
                if (style)
                    t->styles.append(qMakePair(keyFrom, m_wordTo));
                // The last value that reads as a number is the one the
                // toolkit takes.
                QString v;
                bool ok = false;
                const int n = spanKey && resolvedWord(value, &v) ? v.toInt(&ok) : 0;
                if (ok)
                    (spanKey == 1 ? t->colSpan : t->rowSpan) = SpanAttribute{n, true, m_wordFrom, m_wordTo};
            } else if (spanKey) {
                // Without a value the toolkit takes "1".
                (spanKey == 1 ? t->colSpan : t->rowSpan) = SpanAttribute{1, true, m_pos, m_pos};
            }
            ++t->attributes;
        }
        // A '/' before the end closes the element in the toolkit's tree.
        for (; m_pos < m_n && m_s[m_pos] != QLatin1Char('>'); ++m_pos) {
            if (m_s[m_pos] == QLatin1Char('/'))
                t->selfClosed = true;
        }
        if (m_pos < m_n)
            ++m_pos;
    }

    void tag()
    {
        const int start = m_pos++;
        eatSpace();
        if (at(QLatin1Char('!'))) {
            ++m_pos;
            skipDeclaration();
            return;
        }
        if (at(QLatin1Char('/'))) {
            ++m_pos;
            QString name;
            if (readCloseTag(&name))
                closeTag(start, name);
            else
                referencedName(start);
            return;
        }
        OpenTag t;
        readOpenTag(&t);
        figures.attributes = std::max(figures.attributes, t.attributes);
        if (!t.knownName) {
            referencedName(start);
            return;
        }
        if (t.name == QLatin1String("style") && m_pos >= m_styleEnd && styleElement(start))
            return;
        if (t.name == QLatin1String("link") && t.longestValue > CTavHtmlBounds::kMaxLinkChars) {
            ++figures.droppedLinks;
            replace(start, m_pos, QString());
            return;
        }
        // A tag without a name ("<>", "a <= b") shows nothing, but the
        // toolkit makes a node of it that a row takes for a second copy of
        // its next cell (<><td colspan=1000> is 2,000 columns): left out.
        if (t.name.isEmpty()) {
            ++figures.namelessTags;
            replace(start, m_pos, QString());
            return;
        }
        // Of self-closed elements only table parts other than cells are
        // taken as closed: the toolkit keeps filling a self-closed cell,
        // and counting any other element as open never counts lower.
        openTag(start, t);
    }

    // A tag whose name holds a named character reference: the toolkit
    // resolves it, to a character that is in no tag it knows, so the tag
    // is one of its own making, with a name this pass cannot tell from
    // others; left out, its text stays. (Numeric references are resolved
    // as the toolkit does: "t&#100;" is a cell.)
    void referencedName(int start)
    {
        ++figures.referencedNames;
        replace(start, m_pos, QString());
    }

    void skipPastTagEnd()
    {
        while (m_pos < m_n && m_s[m_pos] != QLatin1Char('>'))
            ++m_pos;
        if (m_pos < m_n)
            ++m_pos;
    }

    // The topmost open element named t, -1 when none (kept per name, so
    // that the pass stays linear however deep the stack).
    int lastOpen(const QString& t) const
    {
        const auto it = m_open.constFind(t);
        return it == m_open.constEnd() || it->isEmpty() ? -1 : it->last();
    }

    // The parent the toolkit gives a new element named t: the size the
    // stack keeps (elements above it are closed). A table part goes up to
    // the element of its own table it belongs in. One without such an
    // element makes the toolkit build tables of its own (implied is set),
    // nested in ways not foreseen here: such parts are flattened whatever
    // their depth. Other elements never close a table on their way up
    // here, so that the depth counted is never below the toolkit's.
    int parentFor(const QString& t, bool* implied) const
    {
        const int top = m_stack.size();
        const int table = lastOpen(QStringLiteral("table"));
        *implied = false;
        if (t == QLatin1String("p") || t == QLatin1String("li"))
            return top > 0 && m_stack.at(top - 1).tag == t ? top - 1 : top;
        int k = top - 1;
        // The toolkit takes a body out of a head it is opened in (and a
        // later </head> then finds no head to close).
        if (t == QLatin1String("body")) {
            while (k >= 0 && m_stack.at(k).tag == QLatin1String("head"))
                --k;
            return k + 1;
        }
        if (t == QLatin1String("td") || t == QLatin1String("th")) {
            k = lastOpen(QStringLiteral("tr"));
        } else if (t == QLatin1String("tr")) {
            k = std::max({table, lastOpen(QStringLiteral("thead")), lastOpen(QStringLiteral("tbody")),
                          lastOpen(QStringLiteral("tfoot"))});
        } else if (t == QLatin1String("thead") || t == QLatin1String("tbody") || t == QLatin1String("tfoot")
                   || t == QLatin1String("caption")) {
            k = table;
        } else if (t == QLatin1String("dd") || t == QLatin1String("dt")) {
            k = t == QLatin1String("dd") ? std::max(lastOpen(QStringLiteral("dt")), lastOpen(QStringLiteral("dl")))
                                         : lastOpen(QStringLiteral("dl"));
            return k >= 0 && k > table ? k + 1 : top;
        }
        if (isTablePart(t) && t != QLatin1String("table") && (k < 0 || k < table)) {
            *implied = true;
            return top;
        }
        return k + 1;
    }

    // Closes the stack down to size; kept elements among those closed get
    // their close tags written when the tag that closes them is not kept
    // itself (the toolkit would not see it).
    QString popTo(int size, bool closerKept)
    {
        QString closes;
        while (m_stack.size() > size) {
            const Element& e = m_stack.last();
            if (!closerKept && e.fate == Fate::Kept)
                closes += closeTagFor(e.tag);
            if (e.grid >= 0)
                m_grids.removeLast();   // tables nest: its grid is the last
            m_open[e.tag].removeLast();
            m_stack.removeLast();
        }
        return closes;
    }

    // The grid of the kept table at stack index t.
    Grid* gridOf(int t)
    {
        if (t < 0 || t >= m_stack.size() || m_stack.at(t).fate != Fate::Kept || m_stack.at(t).grid < 0)
            return nullptr;
        return &m_grids[m_stack.at(t).grid];
    }

    // A new row of a kept table: false when its cells (a row as wide as the
    // table) do not fit in what is left of the cells of the document.
    bool rowFits(Grid& g)
    {
        const int64_t asked = m_cells + g.columns;
        figures.tableCells = std::max(figures.tableCells, asked);
        if (asked > CTavHtmlBounds::kMaxTableCells)
            return false;
        m_cells = asked;
        ++g.rows;
        g.rowEnd = 0;
        g.rowStart = -1;
        g.rowHasCell = false;
        return true;
    }

    // A cell of the current row of a kept table, placed as the toolkit's
    // importer places it; its spans clamped to kMaxSpan and to what is left
    // of the table's columns and the document's cells (rewritten in the
    // text). False when nothing is left for it.
    bool cellFits(Grid& g, SpanAttribute colAttr, SpanAttribute rowAttr)
    {
        if (g.rows == 0)
            return true;   // a kept cell is in a row of its table
        const int row = int(g.rows - 1);
        int cur = g.rowEnd;
        while (cur < g.spanFor.size()) {
            const Span& s = g.spanFor.at(cur);
            if (s.row + s.rowSpan <= row)
                break;
            cur += s.colSpan;
        }
        // The toolkit takes a colspan of at most 20480, any rowspan.
        const int colAsCame = qBound(1, colAttr.value, 20480);
        const int rowAsCame = std::max(1, rowAttr.value);
        figures.largestSpan = std::max({figures.largestSpan, colAttr.value, rowAttr.value});
        figures.tableColumns = int(std::min<int64_t>(std::max<int64_t>(figures.tableColumns, int64_t(cur) + colAsCame),
                                                     std::numeric_limits<int>::max()));
        const int64_t wantedEnd = std::min<int64_t>(CTavHtmlBounds::kMaxTableColumns,
                                                    int64_t(cur) + std::min(colAsCame, CTavHtmlBounds::kMaxSpan));
        const int64_t widening = std::max<int64_t>(0, wantedEnd - g.columns);
        figures.tableCells = std::max(figures.tableCells, m_cells + g.rows * widening);
        const int64_t end = std::min(wantedEnd, g.columns + (CTavHtmlBounds::kMaxTableCells - m_cells) / g.rows);
        if (cur >= end)
            return false;
        const int colSpan = int(end - cur);
        const int rowSpan = std::min(rowAsCame, CTavHtmlBounds::kMaxSpan);
        // In the order they stand in the tag.
        const bool colFirst = colAttr.from < rowAttr.from;
        for (int pass = 0; pass < 2; ++pass) {
            if ((pass == 0) == colFirst) {
                if (colSpan != colAsCame)
                    replace(colAttr.from, colAttr.to, QStringLiteral("\"%1\"").arg(colSpan));
            } else if (rowSpan != rowAsCame) {
                replace(rowAttr.from, rowAttr.to, QStringLiteral("\"%1\"").arg(rowSpan));
            }
        }
        if (end > g.columns) {
            m_cells += g.rows * (end - g.columns);
            g.columns = int(end);
        }
        if (g.spanFor.size() < end)
            g.spanFor.resize(int(end));
        const Span placed{row, cur, colSpan, rowSpan};
        for (int c = cur; c < end; ++c)
            g.spanFor[c] = placed;
        g.rowEnd = int(end);
        return true;
    }

    // Ends the kept table at stack index t before the tag at start, where
    // it would pass a limit: what is open in it is closed there, and the
    // rest of it comes as text (its rows and cells flattened, other tags
    // in it left out).
    void cut(int t, int start)
    {
        QString closes;
        for (int k = m_stack.size() - 1; k >= t; --k) {
            Element& e = m_stack[k];
            if (e.fate != Fate::Kept)
                continue;
            closes += closeTagFor(e.tag);
            e.fate = k == t || isTablePart(e.tag) ? Fate::Flattened : Fate::Dropped;
        }
        m_stack[t].cut = true;
        ++figures.cutTables;
        replace(start, start, closes);
        lineEnds();
        blockEnds();
    }

    // A cell straight in a kept table gets the row it lacks written before
    // it (the table would not show text outside a cell); the new parent.
    // When the row does not fit, the table ends there and the cell is
    // flattened.
    int giveRow(int start, const QString& name, int parent, bool* implied)
    {
        const int table = lastOpen(QStringLiteral("table"));
        if (table < 0 || m_stack.at(table).fate != Fate::Kept
            || m_stack.at(table).kept >= CTavHtmlBounds::kMaxElementDepth)
            return parent;
        Grid* g = gridOf(table);
        if (g && !rowFits(*g)) {
            ++figures.strayTableParts;
            ++figures.textRows;
            cut(table, start);
            *implied = false;
            return table + 1;
        }
        popTo(table + 1, true);   // the row closes them in the toolkit too
        replace(start, start, QStringLiteral("<tr>"));
        ++figures.strayTableParts;
        Element row;
        row.tag = QStringLiteral("tr");
        row.tables = m_stack.at(table).tables;
        row.kept = m_stack.at(table).kept + 1;
        row.table = table;
        m_open[row.tag].append(m_stack.size());
        m_stack.append(row);
        return parentFor(name, implied);
    }

    void openTag(int start, const OpenTag& t)
    {
        const QString& name = t.name;
        const SpanAttribute& colSpan = t.colSpan;
        const SpanAttribute& rowSpan = t.rowSpan;
        const bool selfClosed = t.selfClosed;
        ++figures.elements;
        // An empty div (as the block split writes it) holds nothing, so it
        // nests nothing however deep it stands: a leaf, its close tag read
        // with it.
        const bool emptyDiv = name == QLatin1String("div")
                              && m_html.midRef(m_pos, 6).compare(QLatin1String("</div>"), Qt::CaseInsensitive) == 0;
        if (emptyDiv)
            m_pos += 6;
        const bool isTable = name == QLatin1String("table");
        const bool isRow = name == QLatin1String("tr");
        const bool isCell = name == QLatin1String("td") || name == QLatin1String("th");
        // A self-closed table, row or section has no children.
        const bool closedPart = selfClosed && isTablePart(name) && !isCell;
        const bool leaf = emptyDiv || isVoid(name) || closedPart;
        bool implied = false;
        int parent = parentFor(name, &implied);
        if (implied && isCell)
            parent = giveRow(start, name, parent, &implied);
        const int parentTables = parent > 0 ? m_stack.at(parent - 1).tables : 0;
        const int parentKept = parent > 0 ? m_stack.at(parent - 1).kept : 0;
        Element e;
        e.tag = name;
        e.tables = parentTables + (isTable || implied ? 1 : 0);
        if (isTable)
            e.table = parent;   // its index once the stack is popped to parent
        else if (isTablePart(name) && !implied && parent > 0)
            e.table = m_stack.at(parent - 1).table;
        if (isTablePart(name))
            figures.tableDepth = std::max(figures.tableDepth, e.tables);
        if (implied)
            ++figures.strayTableParts;
        // A part of a flattened table (its row, its table) is flattened too.
        const bool inFlattened = isTablePart(name) && !isTable && parent > 0 && m_stack.at(parent - 1).fate == Fate::Flattened;
        if (implied || inFlattened
            || (isTablePart(name) && (isTable ? e.tables : parentTables) > CTavHtmlBounds::kMaxTableDepth))
            e.fate = Fate::Flattened;
        else if ((!leaf || closedPart) && parentKept >= CTavHtmlBounds::kMaxElementDepth)
            e.fate = Fate::Dropped;
        if (inFlattened && isRow && e.table >= 0 && m_stack.at(e.table).cut)
            ++figures.textRows;

        // The grid: a row or cell that does not fit ends its table here.
        bool cutHere = false;
        if (e.fate == Fate::Kept && (isRow || isCell)) {
            Grid* g = gridOf(e.table);
            if (g && !(isRow ? rowFits(*g) : cellFits(*g, colSpan, rowSpan))) {
                // A row whose first cell does not fit would stay in the
                // table, empty: the table ends before the row instead,
                // when nothing of it was reshaped since.
                const int row = m_stack.size() - 1;
                if (isCell && g->rowStart >= 0 && !g->rowHasCell && m_copied <= g->rowStart && row >= 0
                    && m_stack.at(row).tag == QLatin1String("tr") && m_stack.at(row).table == e.table) {
                    m_cells -= g->columns;
                    --g->rows;
                    m_stack[row].fate = Fate::Flattened;   // not closed: it is not opened
                    const int rowStart = g->rowStart;
                    const int rowTagEnd = g->rowTagEnd;
                    cut(e.table, rowStart);
                    replace(rowStart, rowTagEnd, QString());
                } else {
                    cut(e.table, start);
                }
                e.fate = Fate::Flattened;
                cutHere = true;
                ++figures.textRows;
            } else if (g && isRow) {
                g->rowStart = start;
                g->rowTagEnd = m_pos;
            } else if (g) {
                g->rowHasCell = true;
            }
        }
        // Links beyond kMaxAnchors keep their text only; images beyond
        // kMaxImages are left out.
        if (e.fate == Fate::Kept && name == QLatin1String("a")) {
            figures.anchors = std::max(figures.anchors, ++m_anchors);
            if (m_anchors > CTavHtmlBounds::kMaxAnchors)
                e.fate = Fate::Dropped;
        } else if (e.fate == Fate::Kept && name == QLatin1String("img")) {
            figures.images = std::max(figures.images, ++m_images);
            if (m_images > CTavHtmlBounds::kMaxImages)
                e.fate = Fate::Dropped;
        }
        e.kept = parentKept + (e.fate == Fate::Kept && !leaf ? 1 : 0);
        if (!leaf)
            figures.elementDepth = std::max(figures.elementDepth, parent + 1);

        const QString closes = popTo(parent, e.fate == Fate::Kept);
        // The mark of a cut made before is none of the document's elements,
        // nor is a br that becomes a space.
        const bool cutMark = e.fate == Fate::Kept && figures.keptElements >= CTavHtmlBounds::kMaxElements
                             && m_html.midRef(start) == kCutMark;
        const bool space = name == QLatin1String("br") && m_lineBreaks >= CTavHtmlBounds::kMaxLineBreaks;
        if (e.fate == Fate::Kept && !cutMark && !space) {
            // What the style cost is counted against (text runs are
            // children too, about one between two elements).
            ++figures.elementsByName[name];
            ++figures.keptElements;
            if (t.attributes > 0) {
                ++figures.attributedByName[name];
                ++figures.attributedElements;
            }
            int64_t& children = parent > 0 ? m_stack[parent - 1].children : m_rootChildren;
            figures.mostChildren = std::max(figures.mostChildren, 2 * ++children);
            if (figures.keptElements > CTavHtmlBounds::kMaxElements && m_reshape) {
                cutDocument(start);
                return;
            }
        }
        const QString flat = e.fate == Fate::Flattened && !cutHere ? flattened(name) : QString();
        if (e.fate == Fate::Kept) {
            if (!closes.isEmpty())
                replace(start, start, closes);
        } else {
            replace(start, m_pos, closes + flat);
            if (!flat.isEmpty())
                flattenedBreak(flat == QLatin1String(" "));
        }
        if ((e.fate == Fate::Kept && endsLine(name)) || !flat.isEmpty())
            lineEnds();
        if (e.fate == Fate::Kept && endsBlock(name))
            blockEnds();
        if (e.fate == Fate::Kept && countsAsBlock(name) && !newBlock(start))
            return;
        if (e.fate == Fate::Kept && name == QLatin1String("br")) {
            // A character of its block, where a split may go instead; a
            // space beyond kMaxLineBreaks.
            figures.lineBreaks = std::max(figures.lineBreaks, ++m_lineBreaks);
            if (m_lineBreaks > CTavHtmlBounds::kMaxLineBreaks)
                replace(start, m_pos, QStringLiteral(" "));
            else
                blockChar(start, true, m_pos - start);
        } else if (e.fate == Fate::Kept && name == QLatin1String("img")) {
            for (int k = 0; k < CTavHtmlBounds::kImageChars && !m_documentCut; ++k)
                blockChar(start, false);
        }
        if (m_documentCut)
            return;
        if (e.fate == Fate::Kept && !t.styles.isEmpty()) {
            m_styleAttributes += t.styles.size();
            figures.styleAttributes = std::max(figures.styleAttributes, m_styleAttributes);
            for (const auto& style : t.styles) {
                if (m_styleAttributes > CTavHtmlBounds::kMaxStyleAttributes && style.first >= m_copied)
                    replace(style.first, style.second, QString());
            }
        }
        if (e.fate == Fate::Kept && isTable && !leaf) {
            e.grid = m_grids.size();
            m_grids.append(Grid());
        }
        if (!leaf) {
            m_open[name].append(m_stack.size());
            m_stack.append(e);
        }
    }

    void closeTag(int start, const QString& name)
    {
        const int k = lastOpen(name);
        if (k < 0)
            return;   // the toolkit passes over a close tag without its open tag
        const Fate fate = m_stack.at(k).fate;
        const QString closes = popTo(k, fate == Fate::Kept);
        if (fate != Fate::Kept) {
            const bool lineBreak = name == QLatin1String("table");
            replace(start, m_pos, closes + (fate == Fate::Flattened && lineBreak ? QStringLiteral("<br>") : QString()));
            if (fate == Fate::Flattened && lineBreak) {
                lineEnds();
                flattenedBreak(false);
            }
        } else if (endsLine(name)) {
            lineEnds();
            if (endsBlock(name))
                blockEnds();
        }
    }

    const QString& m_html;
    const QChar* m_s;
    const int m_n;
    const bool m_reshape;
    int m_pos = 0;
    QVector<Element> m_stack;
    QVector<Grid> m_grids;   // of the kept tables open, outermost first
    int64_t m_cells = 0;     // cells of the grids of the kept tables so far
    int m_wordFrom = 0;      // the last word(): where it stood, quotes included
    int m_wordTo = 0;
    bool m_wordQuoted = false;
    bool m_wordDecoded = false;   // the toolkit resolves references in it
    QHash<QString, QVector<int>> m_open;   // stack indices of the open elements, by name
    int m_run = 0;       // characters since the last place to break, inserted breaks counted
    int m_longest = 0;   // the same in the text as it came
    int m_marks = 0;     // combining marks in a row, inserted breaks counted
    int m_marksAsCame = 0;
    int m_block = 0;          // characters of the block, what was inserted counted
    int m_blockAsCame = 0;    // the same in the text as it came
    int m_breakAt = -1;       // the last place to break in the block, -1 when none
    int m_blockAtBreak = 0;   // characters of the block before that place
    int m_breakLength = 0;    // 1 when the split takes the place of the line feed there
    bool m_lastSpace = false;
    int m_styleEnd = 0;       // the end of the style element's content the pass is in
    struct StyleSeen {
        int start;            // of its tag
        int from;             // of its content
        int to;
        int64_t parses;
    };
    QVector<StyleSeen> m_styles;   // kept
    const QSet<int> m_leaveOut;
    QVector<int> m_costly;
    int64_t m_rootChildren = 0;
    int64_t m_anchors = 0;
    int64_t m_images = 0;
    int64_t m_lineBreaks = 0;
    int64_t m_styleAttributes = 0;
    int64_t m_blocks = 0;
    bool m_documentCut = false;
    int64_t m_styleLeft = CTavHtmlBounds::kMaxStyleChars;
    QString m_out;
    int m_copied = 0;
    bool m_changed = false;
};

} // namespace

CTavHtmlBounds::Figures CTavHtmlBounds::measure(const QString& html)
{
    // Scanner is defined above; boundedPass and the style cost below.
    Scanner scanner(html, false);
    scanner.run();
    return scanner.figures;
}

namespace {

// One pass over html; the costly style elements it finds are left out in
// a second one.
QString boundedPass(const QString& html, bool* changed, CTavHtmlBounds::Figures* figures = nullptr)
{
    Scanner scanner(html, true);
    QString out = scanner.run();
    *changed = scanner.changed();
    if (figures)
        *figures = scanner.figures;
    if (!scanner.costlyStyles().isEmpty()) {
        Scanner without(html, true, scanner.costlyStyles());
        out = without.run();
        *changed = true;
    }
    return out;
}

// What a selector's last part names, lower case; empty when none (*,
// a class, an id, an attribute), whether it asks for a class, an id or an
// attribute (which an element without attributes fails at once; a
// pseudo-class the toolkit leaves to after the match), and the combinators
// before it.
void readSelector(const QString& selector, QString* name, bool* asksAttributes, int* ancestors, int* siblings)
{
    QString last;
    bool boundary = false;
    bool sibling = false;
    *ancestors = 0;
    *siblings = 0;
    for (const QChar c : selector) {
        if (c.isSpace() || c == QLatin1Char('>') || c == QLatin1Char('+') || c == QLatin1Char('~')) {
            boundary = true;
            sibling = sibling || c == QLatin1Char('+') || c == QLatin1Char('~');
            continue;
        }
        if (boundary && !last.isEmpty()) {
            ++(sibling ? *siblings : *ancestors);
            last.clear();
        }
        boundary = false;
        sibling = false;
        last += c;
    }
    name->clear();
    for (const QChar c : qAsConst(last)) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')))
            break;
        *name += c.toLower();
    }
    if (!name->isEmpty() && !name->at(0).isLetter())
        name->clear();
    *asksAttributes = last.contains(QLatin1Char('.')) || last.contains(QLatin1Char('#'))
                      || last.contains(QLatin1Char('['));
}

int64_t selectorsCost(const QString& head, const CTavHtmlBounds::Figures& f)
{
    if (head.startsWith(QLatin1Char('@')))
        return 0;
    const int64_t siblingSteps = std::max<int64_t>(1, f.mostChildren / 230);
    // A descendant walks up to the root: 70-80 ns a level.
    const double ancestorSteps = std::max(3, std::min(f.elementDepth, CTavHtmlBounds::kMaxElementDepth));
    double cost = 0;
    for (const QString& selector : head.split(QLatin1Char(','))) {
        QString name;
        bool asksAttributes = false;
        int ancestors = 0;
        int siblings = 0;
        readSelector(selector.trimmed(), &name, &asksAttributes, &ancestors, &siblings);
        // A match is what costs (the rule taken, its declarations merged):
        // every candidate may match but those without attributes when the
        // selector asks for one.
        const double candidates = name.isEmpty() ? double(f.keptElements) : double(f.elementsByName.value(name));
        const double attributed = name.isEmpty() ? double(f.attributedElements) : double(f.attributedByName.value(name));
        const double matches = asksAttributes ? attributed : candidates;
        cost += 4 * matches + (candidates - matches)
                + candidates * (double(ancestors) * ancestorSteps + double(siblings) * siblingSteps);
    }
    return int64_t(std::min(cost, 1e15));
}

} // namespace

QString CTavHtmlBounds::bounded(const QString& html, Figures* figures)
{
    bool changed = false;
    QString out = boundedPass(html, &changed, figures);
    // Tags left out can change how the rest nests (a close tag finds
    // another open tag): further passes over the result settle it. A text
    // within the limits comes back from its first pass unchanged.
    for (int pass = 0; pass < 4 && changed; ++pass) {
        const QString next = boundedPass(out, &changed);
        if (!changed)
            break;
        out = next;
    }
    return out;
}

int64_t CTavHtmlBounds::styleSheetCost(const QString& css, const Figures& figures, int64_t parses)
{
    // Rules as the toolkit's parser takes them: selectors up to a brace,
    // declarations to the matching one; the rules of @media count as
    // rules, other at-rules cost nothing.
    double cost = 0;
    QString head;
    const int n = css.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = css.at(i);
        if (c == QLatin1Char('/') && i + 1 < n && css.at(i + 1) == QLatin1Char('*')) {
            const int end = css.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            continue;
        }
        if (c == QLatin1Char('{')) {
            const QString selectors = head.trimmed();
            head.clear();
            if (selectors.startsWith(QLatin1String("@media"), Qt::CaseInsensitive))
                continue;
            cost += double(selectorsCost(selectors, figures));
            for (int depth = 1; depth > 0 && i + 1 < n;) {
                const QChar d = css.at(++i);
                depth += d == QLatin1Char('{') ? 1 : d == QLatin1Char('}') ? -1 : 0;
            }
            continue;
        }
        if (c == QLatin1Char('}') || c == QLatin1Char(';')) {
            head.clear();
            continue;
        }
        head += c;
    }
    return int64_t(std::min(cost * double(std::max<int64_t>(1, parses)), 1e15));
}

QStringList CTavHtmlBounds::excesses(const Figures& f)
{
    QStringList out;
    if (f.tableDepth > kMaxTableDepth) {
        out << QStringLiteral("вложенность таблиц %1 больше предела %2: таблицы глубже показаны строками")
                   .arg(f.tableDepth)
                   .arg(kMaxTableDepth);
    }
    if (f.strayTableParts > 0) {
        out << QStringLiteral("частей таблиц вне строки или таблицы: %1: ячейкам дописаны строки, остальные показаны текстом")
                   .arg(f.strayTableParts);
    }
    if (f.elementDepth > kMaxElementDepth) {
        out << QStringLiteral("вложенность элементов %1 больше предела %2: разметка глубже снята, текст оставлен")
                   .arg(f.elementDepth)
                   .arg(kMaxElementDepth);
    }
    if (f.longestRun > kMaxRunLength) {
        out << QStringLiteral("слово без переноса длиной %1 знаков больше предела %2: вставлены невидимые места переноса")
                   .arg(f.longestRun)
                   .arg(kMaxRunLength);
    }
    if (f.longestBlock > kMaxBlockLength) {
        out << QStringLiteral("абзац длиной %1 знаков больше предела %2: разделён на абзацы")
                   .arg(f.longestBlock)
                   .arg(kMaxBlockLength);
    }
    if (f.droppedStyles > 0) {
        out << QStringLiteral("стили документа: %1 знаков больше предела %2: элементов style снято: %3")
                   .arg(f.styleChars)
                   .arg(kMaxStyleChars)
                   .arg(f.droppedStyles);
    }
    if (f.largestSpan > kMaxSpan) {
        out << QStringLiteral("объединение %1 ячеек (colspan, rowspan) больше предела %2: уменьшено до предела")
                   .arg(f.largestSpan)
                   .arg(kMaxSpan);
    }
    if (f.tableColumns > kMaxTableColumns) {
        out << QStringLiteral("таблица шириной не менее %1 столбцов больше предела %2: "
                              "ячейки за пределом и строки после них показаны текстом (строк: %3)")
                   .arg(f.tableColumns)
                   .arg(kMaxTableColumns)
                   .arg(f.textRows);
    }
    if (f.tableCells > kMaxTableCells) {
        out << QStringLiteral("ячеек в таблицах не менее %1 больше предела %2: "
                              "строки за пределом показаны текстом (строк: %3)")
                   .arg(f.tableCells)
                   .arg(kMaxTableCells)
                   .arg(f.textRows);
    }
    if (f.costlyStyles > 0) {
        out << QStringLiteral("стили документа: сопоставление селекторов с элементами (%1) больше предела %2: "
                              "элементов style снято: %3")
                   .arg(f.styleCost)
                   .arg(kMaxStyleCost)
                   .arg(f.costlyStyles);
    }
    if (f.lineBreaks > kMaxLineBreaks) {
        out << QStringLiteral("переводов строки (br) %1 больше предела %2: дальнейшие заменены пробелами")
                   .arg(f.lineBreaks)
                   .arg(kMaxLineBreaks);
    }
    if (f.images > kMaxImages) {
        out << QStringLiteral("изображений %1 больше предела %2: дальнейшие сняты")
                   .arg(f.images)
                   .arg(kMaxImages);
    }
    if (f.anchors > kMaxAnchors) {
        out << QStringLiteral("ссылок %1 больше предела %2: дальнейшие показаны текстом")
                   .arg(f.anchors)
                   .arg(kMaxAnchors);
    }
    if (f.styleAttributes > kMaxStyleAttributes) {
        out << QStringLiteral("атрибутов style %1 больше предела %2: дальнейшие сняты")
                   .arg(f.styleAttributes)
                   .arg(kMaxStyleAttributes);
    }
    if (f.droppedLinks > 0) {
        out << QStringLiteral("элементов link с атрибутом длиннее %1 знаков: %2: сняты")
                   .arg(kMaxLinkChars)
                   .arg(f.droppedLinks);
    }
    if (f.keptElements > kMaxElements) {
        out << QStringLiteral("элементов не менее %1 больше предела %2: документ показан до %2-го, дальше не показан")
                   .arg(f.keptElements)
                   .arg(kMaxElements);
    }
    if (f.blocks > kMaxBlocks) {
        out << QStringLiteral("абзацев и строк вне ячеек таблиц не менее %1 больше предела %2: "
                              "документ показан до %2-го, дальше не показан")
                   .arg(f.blocks)
                   .arg(kMaxBlocks);
    }
    if (f.namelessTags > 0) {
        out << QStringLiteral("тегов без имени: %1: сняты").arg(f.namelessTags);
    }
    if (f.referencedNames > 0) {
        out << QStringLiteral("тегов со ссылкой на знак в имени: %1: теги сняты, текст оставлен")
                   .arg(f.referencedNames);
    }
    if (f.longestMarks > kMaxMarks) {
        out << QStringLiteral("%1 надстрочных знаков подряд больше предела %2: "
                              "перед каждыми следующими добавлен знак ◌")
                   .arg(f.longestMarks)
                   .arg(kMaxMarks);
    }
    return out;
}
