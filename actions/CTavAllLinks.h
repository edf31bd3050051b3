#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class CTavViewHtml;

// The last entry of a links submenu that shows only the first of an
// object's links: chosen, it asks the server for all of them and opens
// their list. A child of the submenu, gone with it.
class CTavAllLinks : public QObject {
    Q_OBJECT
public:
    CTavAllLinks(QObject* parent, CTavViewHtml* mod, const QString& key, const QObject* receiver, const char* member);

public slots:
    void OnShowAllClick();

private:
    QPointer<CTavViewHtml> m_mod;
    QString m_key;
    QPointer<const QObject> m_receiver;
    QByteArray m_member;
};
