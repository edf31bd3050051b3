// The module library registers its icon collection when it is loaded. It
// is never unmapped (linked nodelete), so the icons stay registered after
// a host closes it, and opening it again gets the same library.
#include <QFile>
#include <QResource>
#include <QtTest>

#include <dlfcn.h>

class TestIconCollection : public QObject {
    Q_OBJECT
private slots:
    void registeredFromLoad();
};

void TestIconCollection::registeredFromLoad()
{
    const QStringList icons = {":/Find", ":/findNext", ":/findPrev", ":/Clear", ":/AutoUpdate",
                               ":/LoadHtml", ":/Reload", ":/Preview", ":/Printer", ":/SaveHtml"};
    QVERIFY(!QResource(icons.first()).isValid());

    void* library = dlopen(TAV_MODULE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(library, dlerror());
    for (const QString& icon : icons)
        QVERIFY2(QResource(icon).isValid(), qPrintable(icon));
    void* factory = dlsym(library, "CppCliModule");
    QVERIFY(factory);
    dlclose(library);

    void* again = dlopen(TAV_MODULE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    QVERIFY2(again, "the library was unmapped when it was closed");
    QCOMPARE(dlsym(again, "CppCliModule"), factory);
    dlclose(again);
    for (const QString& icon : icons)
        QVERIFY2(QResource(icon).isValid(), qPrintable(icon));
}

QTEST_GUILESS_MAIN(TestIconCollection)
#include "tst_iconcollection.moc"
