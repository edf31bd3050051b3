#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QEvent;
class QMouseEvent;
class QWidget;

// Lets the operator move a popup of the module window that has no title
// bar: a drag that starts on the popup's header (the bare parts of the
// handle widgets, such as the popup's margins and the strip beside its
// tabs) moves it, kept inside the area popups may take. A child of the
// popup.
class CPopupDragMover : public QObject {
    Q_OBJECT
public:
    CPopupDragMover(QWidget* popup, const QList<QWidget*>& handles);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool isHandle(const QObject* watched) const;
    void markCursors(QWidget* widget);

    QWidget* m_popup = nullptr;
    QList<QPointer<QWidget>> m_handles;
    QPointer<QWidget> m_dragFrom;   // the handle a drag started on, else null
    QPoint m_pressGlobal;
    QPoint m_startPos;
};
