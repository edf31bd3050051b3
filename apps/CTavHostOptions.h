#pragma once

#include <QString>
#include <QStringList>

// The command line of tavhost.
class CTavHostOptions {
public:
    // False with a message (usage errors); help prints and sets m_exit.
    bool parse(const QStringList& arguments, QString* error);

    QString m_root = QStringLiteral(".");
    QString m_codec = QStringLiteral("Windows-1251");
    double m_periodSec = 0;                              // report regeneration; 0: off
    QString m_module = QStringLiteral("TavViewHtml");    // path or name of the module library
    QString m_moduleName = QStringLiteral("view");
    QString m_logFile;
    QString m_screenshot;
    QString m_afterUpdate;
    QString m_reference;                                 // the first shot on the plain road, of m_referenceHtml
    QString m_referenceHtml;
    int m_timeoutSec = 30;
    bool m_writeReport = false;
    QString m_lang = QStringLiteral("ru");               // translations of the toolkit and the modules
    QString m_params;                                    // the launch parameter string
    bool m_exit = false;                                 // --help shown
    bool m_version = false;                              // --version: print the versions, exit
};
