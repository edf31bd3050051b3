/*
 * Turns a module name or path into a module window. A request passes from locate, which finds the
 * file, to load, which opens it or reuses the cached QLibrary, and then to a symbol lookup; create
 * goes on to call the factory it found. Every step reports failure through a null or empty result
 * and writes the reason to error without checking that pointer, so callers must pass a real
 * string.
 */
#include "CTavModuleLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QTextCodec>

CTavModuleLoader::CTavModuleLoader(const QStringList& searchDirs) : m_dirs(searchDirs)
{
}

CTavModuleLoader::~CTavModuleLoader()
{
    // QLibrary's destructor does not unload: the code stays for the windows.
    qDeleteAll(m_libraries);
}

QStringList CTavModuleLoader::defaultSearchDirs()
{
    const QString app = QCoreApplication::applicationDirPath();
    QStringList dirs{app, QDir::cleanPath(app + QStringLiteral("/../lib"))};
#ifdef TAVHOST_MODULE_DIR
    // Relative to the program, or absolute when the module was installed
    // to an absolute directory.
    const QString moduleDir = QStringLiteral(TAVHOST_MODULE_DIR);
    // With the program in /opt/tav/bin and a module directory of ../lib/tav this gives
    // /opt/tav/lib/tav. Cleaning the path matters because the duplicate check below compares text.
    const QString installed =
        QDir::cleanPath(QDir::isAbsolutePath(moduleDir) ? moduleDir : app + QLatin1Char('/') + moduleDir);
    if (!dirs.contains(installed))
        dirs << installed;
#endif
    dirs << QDir::currentPath();
    return dirs;
}

void CTavModuleLoader::prependSearchDir(const QString& dir)
{
    // A relative directory is fixed against the current directory at this moment. A directory
    // already listed in the same spelling moves to the front instead of appearing twice.
    const QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    m_dirs.removeAll(d);
    m_dirs.prepend(d);
}

QString CTavModuleLoader::locate(const QString& pathOrName, QString* error) const
{
    if (pathOrName.isEmpty()) {
        *error = QStringLiteral("не задана библиотека модуля");
        return QString();
    }
    // A relative path is resolved against the current directory; the search directories are not
    // consulted.
    if (pathOrName.contains(QLatin1Char('/'))) {
        const QFileInfo fi(pathOrName);
        if (fi.isFile())
            return fi.absoluteFilePath();
        *error = QStringLiteral("библиотека модуля %1 не найдена").arg(pathOrName);
        return QString();
    }
    QStringList names{QStringLiteral("lib%1.so").arg(pathOrName), pathOrName + QStringLiteral(".so")};
    // "Foo" tries libFoo.so, then Foo.so; "libFoo.so" tries itself first, then liblibFoo.so.so and
    // libFoo.so.so.
    if (pathOrName.contains(QLatin1String(".so")))
        names.prepend(pathOrName);
    // Directory order outranks name order: any spelling in an earlier directory wins over the
    // preferred one in a later directory.
    for (const QString& dir : m_dirs) {
        for (const QString& name : qAsConst(names)) {
            const QFileInfo fi(QDir(dir).filePath(name));
            if (fi.isFile())
                return fi.absoluteFilePath();
        }
    }
    *error = QStringLiteral("библиотека модуля %1 не найдена (искали %2 в %3)")
                 .arg(pathOrName, names.join(QStringLiteral(", ")), m_dirs.join(QStringLiteral(", ")));
    return QString();
}

QLibrary* CTavModuleLoader::load(const QString& pathOrName, QString* error)
{
    const QString path = locate(pathOrName, error);
    if (path.isEmpty())
        return nullptr;
    // The canonical path resolves symbolic links, so two links to one file share a single
    // QLibrary.
    const QString key = QFileInfo(path).canonicalFilePath();
    QLibrary* lib = m_libraries.value(key);
    if (!lib) {
        lib = new QLibrary(path);
        if (!lib->load()) {
            *error = QStringLiteral("библиотека модуля %1 не загружена: %2").arg(path, lib->errorString());
            // A failed library is not cached, so the next request tries again.
            delete lib;
            return nullptr;
        }
        m_libraries.insert(key, lib);
    }
    return lib;
}

CTavModuleLoader::Factory CTavModuleLoader::factory(const QString& pathOrName, QString* error)
{
    QLibrary* lib = load(pathOrName, error);
    if (!lib)
        return nullptr;
    // The cast is unchecked: the exported function must really have the Factory signature.
    auto f = reinterpret_cast<Factory>(lib->resolve("CppCliModule"));
    if (!f)
        *error = QStringLiteral("в библиотеке %1 нет фабрики CppCliModule").arg(lib->fileName());
    return f;
}

QFunctionPointer CTavModuleLoader::resolve(const QString& pathOrName, const char* symbol, QString* error)
{
    QLibrary* lib = load(pathOrName, error);
    if (!lib)
        return nullptr;
    QFunctionPointer f = lib->resolve(symbol);
    if (!f)
        *error = QStringLiteral("в библиотеке %1 нет %2").arg(lib->fileName(), QLatin1String(symbol));
    return f;
}

CTavCliMod* CTavModuleLoader::create(const QString& pathOrName, const QString& moduleName, CTavCliApp* app,
                                     QString* error)
{
    Factory f = factory(pathOrName, error);
    if (!f)
        return nullptr;
    QTextCodec* cp = QTextCodec::codecForName("Windows-1251");
    // These bytes live only until create returns.
    const QByteArray name = cp ? cp->fromUnicode(moduleName) : moduleName.toLatin1();
    CTavCliMod* mod = nullptr;
    // An exception from the factory ends here and is reported like a null result.
    try {
        mod = f(app, name.constData());
    } catch (...) {
        mod = nullptr;
    }
    if (!mod)
        *error = QStringLiteral("фабрика CppCliModule библиотеки %1 не создала модуль \"%2\"").arg(pathOrName, moduleName);
    return mod;
}
