#pragma once

#include <QImage>
#include <QPalette>
#include <QSize>
#include <QString>

class QTextDocument;

// The first screen of a long text, shown as a picture while the whole of
// it is still being prepared. Only a text whose first screen cannot
// change with what follows gets one: it is cut before a block of the
// body's own (a paragraph, heading, list, division, table) outside every
// table, so that each block above the cut is complete and laid out as in
// the whole document (a table's columns depend on all its rows; nothing
// else of a block's layout depends on the blocks after it).

// Texts shorter than this are prepared soon enough without one.
constexpr int kEarlyScreenMinChars = 256 * 1024;

// The length of the head of html to lay out for the first screen: the
// start of the first block of the body at or after minChars characters
// that lies outside every table; -1 when there is none up to maxChars (a
// head is worth laying out only if it is short: one that holds a long
// table would cost what the whole text does). Also -1 when the body holds
// a script or a style, which this reading does not follow, and when the
// text links or imports a style sheet: the sheet is judged by what its
// rules cost against the whole text, so the head alone might be given one
// the text is not.
int tavEarlyCut(const QString& html, int minChars, int maxChars);

// doc (laid out, on this thread) as the view paints it from its top: the
// viewport's size at dpr, its base colour, palette's text colours.
QImage tavEarlyPicture(QTextDocument* doc, const QSize& viewport, qreal dpr, const QPalette& palette);
