#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QModelIndex;
class QSortFilterProxyModel;
class QStringListModel;

// All links of an object, in the order of the links submenu, narrowed by
// what the operator types into the filter line. Choosing one (Return,
// a double click, "Открыть") does what its submenu entry would.
class CTavAllLinksDialog : public QDialog {
    Q_OBJECT
public:
    CTavAllLinksDialog(QWidget* parent, const QStringList& texts, const QStringList& targets, const QString& key,
                       const QObject* receiver, const QByteArray& member);

    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    void OnFilterEdited(const QString& text);
    void OnOpenClick();
    void OnListActivated(const QModelIndex& index);

private:
    void runRow(int row);
    void showCount();

    QStringList m_targets;
    QString m_key;
    QPointer<const QObject> m_receiver;
    QByteArray m_member;

    QLineEdit* m_filterEdit = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_countLabel = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    QPushButton* m_openButton = nullptr;
    QStringListModel* m_model = nullptr;
    QSortFilterProxyModel* m_filter = nullptr;
};
