#pragma once

#include "TavHostExport.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

class QTabWidget;
class QTreeView;
class QWidget;
class QStandardItemModel;
class CLiteModel;
class CTavCliSes;
struct multiPasp;

// Fills the two trees of a bound tab widget (page 0: properties, page 1:
// passport data) from model records and a hint. It copies what it keeps:
// the model and hint it is given may go away after SetObject returns.
class TAVCLIENT_EXPORT TavPassport {
public:
    explicit TavPassport(bool editable);
    ~TavPassport();
    TavPassport(const TavPassport&) = delete;
    TavPassport& operator=(const TavPassport&) = delete;

    void BindModelsTabWidg(QTabWidget* tabs, QWidget* extra);
    void SetObject(QString key, CLiteModel* model, CTavCliSes* ses, char* hint,
                   multiPasp* multi, bool a, bool b);

    QString key() const { return m_key; }
    QByteArray hint() const { return m_hint; }
    int propertyRows() const;
    int passportRows() const;

private:
    bool m_editable = false;
    QPointer<QTabWidget> m_tabs;
    QPointer<QTreeView> m_propView;
    QPointer<QTreeView> m_assetView;
    QStandardItemModel* m_props = nullptr;
    QStandardItemModel* m_asset = nullptr;
    QString m_key;
    QByteArray m_hint;
};
