#pragma once

#include <QString>

#include <functional>

class QAction;
class QObject;
class CTavViewHtml;

// The links of an object as the server lists them ("SrvReq_ObjectForms"),
// in the order of their texts: take(text, target) for the first limit of
// them (all when limit is negative). Returns how many the answer holds (an
// answer that is no table of three fields holds none), or -1 when the
// calculation failed.
int readObjectLinks(CTavViewHtml* mod, const QString& key, int limit,
                    const std::function<void(const QString& text, const QString& target)>& take);

// An entry that runs one link of an object: its text, its data text
// "target,key", and target and key apart (so that a comma in either cannot
// change the command), its triggered() connected to receiver's member. The
// links submenu and the list of all links make their entries alike.
QAction* makeLinkEntry(QObject* parent, const QString& text, const QString& target, const QString& key,
                       const QObject* receiver, const char* member);

// The target and key of an entry made by makeLinkEntry; false for any other
// action.
bool linkEntryParts(const QAction* action, QString* target, QString* key);
