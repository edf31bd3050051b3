#pragma once

#include <QString>
#include <QTextEdit>

// A text view that reports the anchor under every mouse press, before the
// press is handled, so that a right-click's context-menu request already
// sees it. It never navigates.
class LinkQTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit LinkQTextEdit(QWidget* parent = nullptr);
    ~LinkQTextEdit() override;

    QString m_pressedAnchor;

signals:
    void linkClicked(const QString& metaData);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
};
