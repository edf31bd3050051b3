#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QTextEdit;

// The window's keyboard roads that the widgets do not give by themselves:
// the report takes Tab as text, so Ctrl+Tab / Ctrl+Shift+Tab leave it along
// the chain (report, toolbar entries, find field and arrows, print); Ctrl+F
// goes to the find field with its text selected. Escape closes the
// frontmost open popup wherever the focus is in the window, and with none
// open takes the find field back to the report.
class CTavKeyboardRoutes : public QObject {
    Q_OBJECT
public:
    // chain: the focus order after the report, left to right; the last
    // entry leads back to the report.
    CTavKeyboardRoutes(QWidget* window, QTextEdit* report, QLineEdit* findEdit, const QList<QWidget*>& chain);

    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnFindKey();
    void OnEscapeKey();

private:
    void leaveReport(bool forward);

    QPointer<QWidget> m_window;
    QPointer<QTextEdit> m_report;
    QPointer<QLineEdit> m_findEdit;
    QList<QPointer<QWidget>> m_chain;
};
