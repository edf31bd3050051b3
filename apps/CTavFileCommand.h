#pragma once

#include <QString>

// The command of a "RUN_FILE" request: "target;object=KEY".
class CTavFileCommand {
public:
    static CTavFileCommand parse(const QString& text);

    bool isValid() const { return !m_target.isEmpty(); }
    // An HTML document: the host opens it in a server-document viewer.
    bool isHtml() const;

    QString m_target;
    QString m_object;
};
