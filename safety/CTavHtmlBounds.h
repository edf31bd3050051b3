#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>

// Largest document, in bytes of its UTF-8 text, that the viewer hands to
// the toolkit: a server reply or a local file above it is refused and the
// shown document stays. Reports of tens of megabytes are real (50,000 rows
// are about 13 MB); the toolkit needs about 14 bytes of memory and 1 ms of
// the GUI thread per kilobyte of a report, so a document of 100 MB or more
// would take gigabytes and minutes.
constexpr int64_t kMaxDocumentBytes = 32 * 1024 * 1024;

// What makes the toolkit's HTML import and layout slow, measured in one
// linear pass over the text before it goes to setHtml, and the text
// reshaped so that none of it is above its limit. The pass reads tags as
// the toolkit's parser does (their extent, numeric references in names
// and in the spans, a self-closed table, row or section holding nothing)
// and nests elements as its importer does (close tags close up to their
// own open tag, p and li do not nest in themselves, cells go to their
// row, rows to their table, comments are skipped), so depths and grids
// are those the toolkit would build.
//
// Each limit keeps every character of the text visible:
// - tables nested deeper than kMaxTableDepth: the deeper tables become
//   rows of text (a line break for each row and after each table, a space
//   between cells); their layout otherwise doubles with every level;
// - a cell outside a row, a row or section outside a table: the toolkit
//   would build tables of its own around it, nested beyond what this pass
//   can foresee; it becomes text the same way;
// - elements nested deeper than kMaxElementDepth: the deeper tags are left
//   out, their text stays; the import costs time quadratic in the depth;
// - a run of more than kMaxRunLength characters without a place to break
//   the line: an invisible zero-width space (U+200B) every kMaxRunLength
//   characters; laying out such a run costs time quadratic in its length;
// - more than kMaxMarks combining marks in a row (on one letter): a dotted
//   circle (U+25CC, the usual base of a mark without a letter) before each
//   further kMaxMarks; the toolkit takes tens of microseconds for each mark
//   of a stack without a letter under it, a few for each with one;
// - a block (a paragraph, cell, item, heading, a line of a pre: br does not
//   end one) of more than kMaxBlockLength characters: an empty div (the
//   toolkit starts a new block there, nothing shows of it) at the last
//   place to break before the limit; the layout of one block is
//   superlinear in its length, in nested cells by far;
// - tables: the toolkit allocates rows × columns cells for a table
//   whatever its text holds (a row's cells start after the columns that
//   rowspans from above still hold, so spans and short rows add cells the
//   text never wrote), each a block to import and lay out: about 30 µs
//   and 0.6 KB a cell. A grid of 500 rows × 1,000 empty columns takes
//   16-20 s and 285 MB; 50,000 rows of 10 plain cells the same, 16 s and
//   0.5 GB; the 50,000-row report of 4 columns 7 s and 325 MB. Painting
//   goes over every column of the rows in view: 2-4 µs a cell, 115-175 ms
//   for a screen of empty rows of 1,000 columns, 4 ms for the caret's
//   rectangle (102,400 columns: a second, and 0.4 s at every blink).
//   So a colspan or rowspan above kMaxSpan is clamped to it (no report
//   spans more), a colspan to what is left of the table's
//   kMaxTableColumns columns and of kMaxTableCells, the cells of all the
//   document's tables together (as many as a report of 50,000 rows of 10
//   columns has); the value is rewritten in the tag. A row or cell that
//   finds nothing left ends its table there: the table is closed before
//   it and the rest of it comes as text, as a table nested too deep;
// - a tag whose name holds a named character reference (t&amp;d): the
//   toolkit makes an element of its own of it, whose name this pass
//   cannot tell from others; the tag is left out, its text stays;
// - an open tag without a name (<>): it shows nothing, but in a row the
//   toolkit counts the next cell twice; left out.
// - a line break counts as a character of its block, and a block split
//   goes in its place; an image counts as kImageChars characters (an
//   object in a line costs the layout far more than a letter: 10,000 in a
//   block took 4.9 s);
// - more than kMaxLineBreaks line breaks: a space for each further one
//   (each line of a block is kept by its layout, and each br is an
//   element of the toolkit's parse, about 0.5 KB while it runs);
// - more than kMaxImages images: the further ones are left out; each
//   costs the layout 60-90 µs whatever its size (40,000 took 2.5 s);
// - more than kMaxAnchors links (a, the key links of a report are one a
//   row): the further a tags are left out, their text stays; each is a
//   format of its own the document keeps, about 2.7 KB;
// - more than kMaxStyleAttributes style attributes: the further ones are
//   left out (each is a format of its own, about 2 KB);
// - a link whose attribute holds more than kMaxLinkChars characters (a
//   data: style sheet of megabytes): left out; the document would take no
//   sheet above its budget anyway, but reading the name costs tens of
//   megabytes;
// - more than kMaxBlocks blocks outside table cells (paragraphs, items,
//   headings, divs, lines of a pre: about 0.8 KB each, empty or not, and
//   twice that while the toolkit parses them; cells are bounded by
//   kMaxTableCells): the document ends before the block
//   beyond, what is open is closed, and a paragraph "…" shows that the
//   rest is not shown;
// - more than kMaxElements elements: the same, before the element beyond.
//   The toolkit's parse holds about 1.5 KB for each (a million inline
//   elements: 5.3 s and +1.6 GB at the peak); the 50,000-row report of
//   8 columns has 500,000.
// The document's own style elements are not text: their content counts
// neither for runs nor for blocks, and together they may hold
// kMaxStyleChars characters (counted once for each time the toolkit parses
// them: at every close tag inside); an element beyond is left out whole.
// Their cost is bounded too: the toolkit matches each selector against
// every element of the name its last part names (every element, for one
// without a name), walking ancestors (up to the root) for each further
// part and a parent's children, linearly, for a sibling (+, ~). With the
// elements the document holds (see styleSheetCost), an element whose
// selectors would take the styles above kMaxStyleCost is left out whole.
// A document within every limit is handed on exactly as it came.
class CTavHtmlBounds {
public:
    static constexpr int kMaxTableDepth = 4;
    static constexpr int kMaxElementDepth = 64;
    static constexpr int kMaxRunLength = 1000;
    static constexpr int kMaxMarks = 16;
    static constexpr int kMaxBlockLength = 10000;
    static constexpr int64_t kMaxStyleChars = 8 * 1024;
    static constexpr int kMaxSpan = 1000;
    static constexpr int kMaxTableColumns = 1000;
    static constexpr int64_t kMaxTableCells = 500000;
    static constexpr int kImageChars = 10;
    static constexpr int64_t kMaxLineBreaks = 100000;
    static constexpr int64_t kMaxImages = 20000;
    static constexpr int64_t kMaxAnchors = 60000;
    static constexpr int64_t kMaxStyleAttributes = 50000;
    static constexpr int kMaxLinkChars = 256 * 1024;
    static constexpr int64_t kMaxBlocks = 100000;
    static constexpr int64_t kMaxElements = 1000000;
    // In units of about 80 ns of the toolkit's: a selector checked against
    // an element it may match is 4 (325 ns when it matches), against one it
    // cannot (of another name, when it names none; without attributes,
    // when it asks for a class, an id or an attribute) 1 (20-80 ns), a
    // step to an ancestor 1, a step over 230 siblings 1. About a second.
    static constexpr int64_t kMaxStyleCost = 12500000;

    struct Figures {
        int elementDepth = 0;    // deepest element nesting (html and body included)
        int tableDepth = 0;      // deepest table nesting
        int longestRun = 0;      // longest run of characters without a break opportunity
        int longestMarks = 0;    // most combining marks in a row
        int64_t entities = 0;    // character references (&...)
        int attributes = 0;      // most attributes on one element
        int64_t elements = 0;    // open tags
        int64_t strayTableParts = 0;   // cells outside a row, rows or sections outside a table
        int longestBlock = 0;    // most characters in one block
        int64_t styleChars = 0;  // characters of the style elements, times the parses of each
        int droppedStyles = 0;   // style elements beyond kMaxStyleChars
        int largestSpan = 0;     // largest colspan or rowspan of a cell of a kept table
        int tableColumns = 0;    // most columns a kept table asks for
        int64_t tableCells = 0;  // cells of the grids of all kept tables, the first row or cell beyond counted
        int cutTables = 0;       // tables ended where a row or cell did not fit
        int64_t textRows = 0;    // rows of those tables shown as text
        int referencedNames = 0; // tags with a named character reference in their name
        int namelessTags = 0;    // open tags without a name
        int64_t lineBreaks = 0;  // br
        int64_t anchors = 0;     // a
        int64_t images = 0;      // img
        int64_t styleAttributes = 0;
        int droppedLinks = 0;    // links beyond kMaxLinkChars
        int64_t blocks = 0;      // blocks outside table cells, the first beyond counted
        int64_t styleCost = 0;   // of the style elements, see kMaxStyleCost
        int costlyStyles = 0;    // style elements left out for their cost
        // What the style cost is counted against: the kept elements by
        // name, all of them, and the most children of one element.
        QHash<QString, int64_t> elementsByName;
        int64_t keptElements = 0;
        QHash<QString, int64_t> attributedByName;   // those with attributes
        int64_t attributedElements = 0;
        int64_t mostChildren = 0;
    };

    // The cost (see kMaxStyleCost) of a style sheet's selectors against
    // the elements of the document the figures are of, parsed parses times.
    static int64_t styleSheetCost(const QString& css, const Figures& figures, int64_t parses = 1);

    // The figures of html as it is.
    static Figures measure(const QString& html);

    // html reshaped within the limits (html itself, shared, when it is
    // within them); figures (when given) receives the figures of html as
    // it came.
    static QString bounded(const QString& html, Figures* figures = nullptr);

    // One Russian line for the log per limit that html is above, naming
    // the limit, the measured value and what was done; empty when none.
    static QStringList excesses(const Figures& figures);
};
