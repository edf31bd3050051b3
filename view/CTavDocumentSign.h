#pragma once

#include <QLabel>
#include <QString>

class QTextEdit;

// A small note over the top right corner of the view that says what the
// screen does not: that a document is being prepared (and at which step),
// or that the report shown is not the newest and why. It is a child of
// the view, not of its viewport, so it stays put while the text scrolls;
// it takes neither the focus nor the mouse, and changes nothing of the
// view's content, cursor or scroll values. Hidden while it has nothing to
// say. Object name "documentSign".
class CTavDocumentSign : public QLabel {
    Q_OBJECT
public:
    explicit CTavDocumentSign(QTextEdit* view);

    // The busy line (empty: none).
    void setBusy(const QString& text);
    // The note on what is shown (empty: none).
    void setNote(const QString& text);
    QString busy() const { return m_busy; }
    QString note() const { return m_note; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    QTextEdit* m_view = nullptr;
    // Held apart from the view: its events still come while the view's
    // destructor has already run down to QWidget's, where the view's own
    // functions are no longer there to call.
    QWidget* m_viewport = nullptr;
    QString m_busy;
    QString m_note;
};
