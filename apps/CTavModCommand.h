#pragma once

#include <QString>

// A module command of a "RUN_MOD" request:
//   runner;cpp_mod=Library.module,launch parameters
// The head before the first comma names the runner and, in its "cpp_mod"
// item, the library and the module (split at the last "."); everything
// after the first comma is the launch parameter string, unchanged.
class CTavModCommand {
public:
    static CTavModCommand parse(const QString& text);

    bool isValid() const { return m_error.isEmpty(); }
    // Whether the launch parameters name the document a viewer's
    // "retrospective" opens (kRetrospectiveDocument, as key FILE): a file of
    // the operator workstation's own that this machine does not have.
    bool namesRetrospective() const;
    static const char kRetrospectiveDocument[];
    QString error() const { return m_error; }

    QString m_runner;     // "TavCpp.modCpp"; not needed to run the module
    QString m_library;    // a bare library name, looked up beside the host
    QString m_module;     // the factory's module name
    QString m_params;     // the launch parameter string

private:
    QString m_error;
};
