#pragma once

#include <CTavCliMod.h>

class CTavCliApp;

// The window's notices to its host, reached by name like its slots:
//   connect(window, SIGNAL(documentShown()), receiver, SLOT(...))
// They sit in a class of their own between the host's base and the
// window, so that the window's own meta-object table (its slots, in the
// order hosts address them) stays as it is.
//
// Each load that asked for a document ends in one of them, told from the
// event loop after the call that asked has returned: a host that connects
// right after SetParamCommand still hears a failure. A load overtaken by a
// newer one (or by a clear) tells nothing; the newer one tells.
class CTavViewHtmlSignals : public CTavCliMod {
    Q_OBJECT
public:
    explicit CTavViewHtmlSignals(CTavCliApp* app);

signals:
    // A new document is shown (launch, open, update, reload).
    void documentShown();
    // A load failed (the server's answer, a file that is not there); the
    // shown document stays. The reason is the window's level-2 log line.
    void documentFailed();
    // A document was refused (its size, a file that is no regular file);
    // the shown document stays. The reason is in the log as well.
    void documentRefused();
};
