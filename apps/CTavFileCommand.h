#pragma once

#include <QString>

// The command of a "RUN_FILE" request: "target;object=KEY".
class CTavFileCommand {
public:
    static CTavFileCommand parse(const QString& text);

    bool isValid() const { return !m_target.isEmpty(); }
    // An HTML document: the host opens it in a server-document viewer.
    bool isHtml() const;
    // A name that could be a file of the server's data root: relative, no
    // ".." component. The viewer opened on it would upload the local file
    // of that name on a reload; the reason when it is not.
    bool isServerName(QString* reason) const;

    QString m_target;
    QString m_object;
};
