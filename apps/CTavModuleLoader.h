#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class QLibrary;
class CTavCliApp;
class CTavCliMod;

// Finds module libraries, loads them and calls their factory
// "CppCliModule". Libraries stay loaded while the loader lives: the
// windows they made run their code.
class CTavModuleLoader {
public:
    using Factory = CTavCliMod* (*)(CTavCliApp*, const char*);

    explicit CTavModuleLoader(const QStringList& searchDirs = defaultSearchDirs());
    ~CTavModuleLoader();
    CTavModuleLoader(const CTavModuleLoader&) = delete;
    CTavModuleLoader& operator=(const CTavModuleLoader&) = delete;

    // The program's directory, its ../lib, the installed module directory
    // (relative to the program, or absolute), the current directory.
    static QStringList defaultSearchDirs();
    void prependSearchDir(const QString& dir);
    QStringList searchDirs() const { return m_dirs; }

    // A path (with "/") is taken as given; a name is looked up as
    // lib<name>.so, <name>.so or <name> in the search directories.
    QString locate(const QString& pathOrName, QString* error) const;
    Factory factory(const QString& pathOrName, QString* error);
    // A symbol of the library, loaded once; null with the reason in error.
    QFunctionPointer resolve(const QString& pathOrName, const char* symbol, QString* error);
    // The module window, or null with the reason in error. The module name
    // goes to the factory in Windows-1251.
    CTavCliMod* create(const QString& pathOrName, const QString& moduleName, CTavCliApp* app, QString* error);

private:
    // The located library, loaded once; null with the reason in error.
    QLibrary* load(const QString& pathOrName, QString* error);

    QStringList m_dirs;
    QHash<QString, QLibrary*> m_libraries;   // by canonical path
};
