#include "CTavViewHtml.h"
#include "TavViewHtmlExport.h"

#include <QTextCodec>

#include <exception>

// The module's one factory. The host owns the returned window.
extern "C" TAVVIEWHTML_EXPORT CTavCliMod* CppCliModule(CTavCliApp* app, const char* name)
{
    try {
        QTextCodec* codec = QTextCodec::codecForName("Windows-1251");
        if (!name || !*name)
            return nullptr;
        const QString moduleName = codec ? codec->toUnicode(name) : QString::fromLatin1(name);
        if (moduleName.compare(QLatin1String("view"), Qt::CaseInsensitive) == 0)
            return new CTavViewHtml(app);
    } catch (...) {
        // No exception may reach the host; a window that could not be built is no window.
    }
    return nullptr;
}
