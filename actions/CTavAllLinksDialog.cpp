#include "CTavAllLinksDialog.h"

#include "ObjectLinks.h"
#include "TavGuard.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QVBoxLayout>

namespace {
CTavCliMod* ownerModule(QWidget* dialog)
{
    return qobject_cast<CTavCliMod*>(dialog->parentWidget());
}

// "1 234": groups of thousands, kept on one line.
QString grouped(int n)
{
    QString digits = QString::number(n);
    for (int at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QChar(0x00A0));
    return digits;
}
} // namespace

CTavAllLinksDialog::CTavAllLinksDialog(QWidget* parent, const QStringList& texts, const QStringList& targets,
                                       const QString& key, const QObject* receiver, const QByteArray& member)
    : QDialog(parent), m_targets(targets), m_key(key), m_receiver(receiver), m_member(member)
{
    setObjectName(QStringLiteral("allLinksDialog"));
    setWindowTitle(tr("Все ссылки"));
    // A window of its own takes the application's font, not the module
    // window's: it is given the window's, as its menus have.
    if (parent)
        setFont(parent->font());

    m_filterEdit = new QLineEdit(this);
    m_filterEdit->setObjectName(QStringLiteral("linksFilter"));
    m_filterEdit->setPlaceholderText(tr("Найти ссылку по части названия"));
    m_filterEdit->setClearButtonEnabled(true);

    m_model = new QStringListModel(texts, this);
    m_filter = new QSortFilterProxyModel(this);
    m_filter->setSourceModel(m_model);
    m_filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Not sorted: the rows keep the submenu's order.
    m_filter->setDynamicSortFilter(false);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("linksList"));
    m_list->setModel(m_filter);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Thousands of rows: one height for all, so that none is measured.
    m_list->setUniformItemSizes(true);

    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("linksCount"));

    m_buttons = new QDialogButtonBox(this);
    m_buttons->setObjectName(QStringLiteral("linksButtons"));
    m_openButton = m_buttons->addButton(tr("Открыть"), QDialogButtonBox::AcceptRole);
    m_openButton->setObjectName(QStringLiteral("openLink"));
    m_openButton->setDefault(true);
    QPushButton* close = m_buttons->addButton(tr("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("closeLinks"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_filterEdit);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_countLabel);
    layout->addWidget(m_buttons);

    connect(m_filterEdit, SIGNAL(textChanged(QString)), this, SLOT(OnFilterEdited(QString)));
    connect(m_list, SIGNAL(activated(QModelIndex)), this, SLOT(OnListActivated(QModelIndex)));
    connect(m_buttons, SIGNAL(accepted()), this, SLOT(OnOpenClick()));
    connect(m_buttons, SIGNAL(rejected()), this, SLOT(reject()));
    // Up, Down and the page keys move through the list while the typing
    // stays in the filter line.
    m_filterEdit->installEventFilter(this);

    // Within the module window where it can be.
    QSize size(460, 480);
    if (parent)
        size = size.boundedTo(parent->size() - QSize(40, 40)).expandedTo(QSize(280, 220));
    resize(size);
    OnFilterEdited(QString());
    m_filterEdit->setFocus();
}

bool CTavAllLinksDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_filterEdit || event->type() != QEvent::KeyPress)
        return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // The dialog's own Return leaves out Ctrl, which a link run with Ctrl
    // held passes on to the host.
    const bool ctrlEnter = enter && press->modifiers().testFlag(Qt::ControlModifier);
    if (!ctrlEnter && key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_PageUp && key != Qt::Key_PageDown)
        return false;
    bool taken = false;
    tavGuard(ownerModule(this), "CTavAllLinksDialog::eventFilter", [&] {
        if (ctrlEnter) {
            OnOpenClick();
        } else {
            QKeyEvent copy(*press);
            QApplication::sendEvent(m_list, &copy);
        }
        taken = true;
    });
    return taken;
}

void CTavAllLinksDialog::OnFilterEdited(const QString& text)
{
    tavGuard(ownerModule(this), "CTavAllLinksDialog::OnFilterEdited", [&] {
        m_filter->setFilterFixedString(text);
        if (m_filter->rowCount() > 0)
            m_list->setCurrentIndex(m_filter->index(0, 0));
        showCount();
    });
}

void CTavAllLinksDialog::showCount()
{
    const int total = m_model->rowCount();
    const int shown = m_filter->rowCount();
    m_countLabel->setText(shown == total ? tr("Ссылок: %1").arg(grouped(total))
                                         : tr("Показано %1 из %2").arg(grouped(shown), grouped(total)));
    m_openButton->setEnabled(shown > 0);
}

void CTavAllLinksDialog::OnOpenClick()
{
    tavGuard(ownerModule(this), "CTavAllLinksDialog::OnOpenClick", [&] {
        QModelIndex current = m_list->currentIndex();
        if (!current.isValid() && m_filter->rowCount() > 0)
            current = m_filter->index(0, 0);
        if (current.isValid())
            runRow(m_filter->mapToSource(current).row());
    });
}

void CTavAllLinksDialog::OnListActivated(const QModelIndex& index)
{
    tavGuard(ownerModule(this), "CTavAllLinksDialog::OnListActivated", [&] {
        if (index.isValid())
            runRow(m_filter->mapToSource(index).row());
    });
}

void CTavAllLinksDialog::runRow(int row)
{
    if (row < 0 || row >= m_targets.size() || !m_receiver)
        return;
    // Closed first, as the submenu closes before its entry runs; the entry
    // is made as the submenu makes it and goes with the list.
    accept();
    const QString text = m_model->index(row, 0).data().toString();
    QAction* entry = makeLinkEntry(this, text, m_targets.at(row), m_key, m_receiver, m_member.constData());
    entry->trigger();
    delete entry;
}
