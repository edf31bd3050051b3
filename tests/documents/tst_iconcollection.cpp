// The module library registers its icon collection when it is loaded and
// drops it when it is unloaded.
#include <QFile>
#include <QResource>
#include <QtTest>

#include <dlfcn.h>

class TestIconCollection : public QObject {
    Q_OBJECT
private slots:
    void registeredWhileLoaded();
};

void TestIconCollection::registeredWhileLoaded()
{
    const QStringList icons = {":/Find", ":/findNext", ":/findPrev", ":/Clear", ":/AutoUpdate",
                               ":/LoadHtml", ":/Reload", ":/Preview", ":/Printer", ":/SaveHtml"};
    // The icons must be absent before the load, or finding them afterwards would prove nothing.
    QVERIFY(!QResource(icons.first()).isValid());

    // RTLD_NOW resolves all symbols at once, so a missing one fails here and dlerror() names it.
    void* library = dlopen(TAV_MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(library, dlerror());
    for (const QString& icon : icons)
        QVERIFY2(QResource(icon).isValid(), qPrintable(icon));
    QVERIFY(dlsym(library, "CppCliModule"));
    dlclose(library);

    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is still mapped. That
    // handle counts as a reference, so it is closed again.
    if (void* still = dlopen(TAV_MODULE_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        QSKIP("the loader keeps the library mapped; unregistering cannot be observed");
    }
    for (const QString& icon : icons)
        QVERIFY2(!QResource(icon).isValid(), qPrintable(icon));
}

QTEST_GUILESS_MAIN(TestIconCollection)
#include "tst_iconcollection.moc"
