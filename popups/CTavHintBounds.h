#pragma once

#include <QByteArray>

// The bounds of a passport hint, checked in one pass over its bytes before
// any XML reader sees them. A hint is server data, and what the readers
// cost grows faster than its size: the stream reader compares every
// attribute of an element with all earlier ones (quadratic in attributes
// per element), and the DOM builds, walks and frees one node per element
// and attribute. The pass stops at the first bound exceeded.
//
// It counts, it does not validate: a hint within the bounds may still be
// ill-formed, which the reader then finds. Whatever a reader would see as
// an element or attribute the pass counts as one, so a reader never sees
// more than the bounds allow. For that the pass must read the markup as
// the reader does: it reads bytes, so only hints in encodings where "<",
// ">", quotes and "-" are their ASCII bytes and nothing else are taken
// (UTF-8 when nothing is declared; a declaration may name UTF-8, US-ASCII,
// Windows-1251/1252, KOI8-R/U, CP866 or ISO-8859-1/5).
class CTavHintBounds {
public:
    enum Verdict {
        Within,
        TooLarge,           // more than kMaxBytes
        TooManyElements,    // more than kMaxElements start tags
        TooManyAttributes,  // an element with more than kMaxAttributes
        TooDeep,            // elements nested more than kMaxDepth
        Declaration,        // a DTD or other markup declaration ("<!" but comment or CDATA)
        Encoding,           // a NUL byte (UTF-16, UTF-32), or a declared encoding whose
                            // markup bytes are not those of ASCII
        Malformed           // markup the pass cannot read on through
    };

    // Real hints are an object and its parts: a few hundred bytes, a few
    // elements with a handful of attributes each. The bounds leave three
    // orders of magnitude above that; the passport of a hint at them (read,
    // its model fetched, shown) takes about a fifth of a second, where
    // 40,000 attributes on one element took 16 s and a million elements 8 s
    // and 1.6 GB.
    static constexpr int kMaxBytes = 1024 * 1024;
    static constexpr int kMaxElements = 10000;
    static constexpr int kMaxAttributes = 64;
    static constexpr int kMaxDepth = 256;

    static Verdict check(const QByteArray& hint);
};
