#pragma once

#include "ui_CPopKeyLinkPassport.h"

#include <CPopTemplate.h>
#include <TavPassport.h>

#include <QByteArray>
#include <QDomDocument>
#include <QDomNodeList>
#include <QString>

class QCloseEvent;
class QHideEvent;
class CLiteModel;

// The passport of one object: its properties and passport data, filled by
// the host's passport component from the object's hint and the model
// records the hint refers to.
class CPopKeyLinkPassport : public CPopTemplate, public Ui_CPopKeyLinkPassport {
    Q_OBJECT
public:
    explicit CPopKeyLinkPassport(QWidget* parent);
    ~CPopKeyLinkPassport() override;

    void LoadData(QString key, bool measurement);
    void Clear();
    bool HasKey(const char* key) const;

public slots:
    void slot_ButtonClicked();

protected:
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

public:
    TavPassport m_passport{false};
    CLiteModel* m_model = nullptr;
    QDomDocument m_hintDoc{QStringLiteral("doc")};
    QDomNodeList m_hintNodes;
    QByteArray m_hintData;
};
