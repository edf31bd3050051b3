#include "TimeIntervalDialog.h"

#include "TavGuard.h"
#include "ui_TimeIntervalDialog.h"

#include <QCalendarWidget>
#include <QIcon>
#include <QTextCharFormat>
#include <QKeyEvent>
#include <QLayout>

namespace {
const int kEditorMinimumWidth = 100;

// The module window the dialog belongs to, for the guard's log line.
CTavCliMod* hostOf(QWidget* w)
{
    return qobject_cast<CTavCliMod*>(w->window());
}
} // namespace

TimeIntervalDialog::TimeIntervalDialog(QWidget* parent, int tag)
    : CPopTemplate(parent, tag)
{
    m_ui = new Ui_TimeIntervalDialog;
    m_ui->setupUi(this);
    m_requestPossible = false;
    m_dateSet = false;

    setWindowTitle(tr("Период просмотра"));
    // The icon comes with the host application's resources.
    setWindowIcon(QIcon(QStringLiteral(":/res/interval.png")));
    setStyleSheet(QStringLiteral("background-color: #F0F0F0;"));
    // A style sheet's background is drawn for a QWidget subclass only on
    // request; without it the report below shows through the dialog.
    setAttribute(Qt::WA_StyledBackground, true);

    m_ui->dateStartEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_ui->dateEndEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_ui->timeStartEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_ui->timeEndEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    for (QAbstractSpinBox* edit : {static_cast<QAbstractSpinBox*>(m_ui->dateStartEdit),
                                   static_cast<QAbstractSpinBox*>(m_ui->timeStartEdit),
                                   static_cast<QAbstractSpinBox*>(m_ui->dateEndEdit),
                                   static_cast<QAbstractSpinBox*>(m_ui->timeEndEdit)})
        edit->setAlignment(Qt::AlignCenter);

    m_ui->dateStartEdit->setCalendarPopup(true);
    m_ui->dateEndEdit->setCalendarPopup(true);
    // The dialog's sheet reaches into the calendars and paints their month
    // header grey under the header's white text; each calendar gets its own
    // colours, dark text on light, so header, selected day and weekend days
    // read in every state.
    for (QDateEdit* edit : {m_ui->dateStartEdit, m_ui->dateEndEdit}) {
        QCalendarWidget* calendar = edit->calendarWidget();
        calendar->setStyleSheet(QStringLiteral(
            "#qt_calendar_navigationbar { background-color: #DCE4EE; }"
            "#qt_calendar_navigationbar QToolButton { color: #000000; background-color: #DCE4EE; }"
            "#qt_calendar_navigationbar QToolButton:hover,"
            " #qt_calendar_navigationbar QToolButton:pressed { background-color: #C4D2E2; }"
            "QCalendarWidget QMenu { color: #000000; background-color: #FFFFFF;"
            " selection-color: #FFFFFF; selection-background-color: #1F5FA0; }"
            "QCalendarWidget QSpinBox { color: #000000; background-color: #FFFFFF;"
            " selection-color: #FFFFFF; selection-background-color: #1F5FA0; }"
            "QCalendarWidget QAbstractItemView { color: #000000; background-color: #FFFFFF;"
            " selection-color: #FFFFFF; selection-background-color: #1F5FA0; }"
            "QCalendarWidget QAbstractItemView:disabled { color: #6E6E6E; }"));
        // The toolkit's pure red on white stays under 4.5:1.
        QTextCharFormat weekend = calendar->weekdayTextFormat(Qt::Saturday);
        weekend.setForeground(QColor(0xB0, 0x00, 0x00));
        calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
        calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    }

    // The dialog is a child of the module window, where a layout bounds its
    // widget only on request; 300 x 150 would otherwise squeeze the group
    // titles and editors below what their font needs.
    m_ui->gridLayout_3->setSizeConstraint(QLayout::SetMinimumSize);

    setTabOrder(m_ui->dateStartEdit, m_ui->timeStartEdit);
    setTabOrder(m_ui->timeStartEdit, m_ui->dateEndEdit);
    setTabOrder(m_ui->dateEndEdit, m_ui->timeEndEdit);
    setTabOrder(m_ui->timeEndEdit, m_ui->applyButton);
    setTabOrder(m_ui->applyButton, m_ui->cancelButton);

    connect(m_ui->applyButton, SIGNAL(clicked(bool)), this, SLOT(apply()));
    connect(m_ui->cancelButton, SIGNAL(clicked(bool)), this, SLOT(close()));
}

TimeIntervalDialog::~TimeIntervalDialog()
{
    delete m_ui;
    m_ui = nullptr;
}

bool TimeIntervalDialog::isDateSet() const
{
    return m_dateSet;
}

void TimeIntervalDialog::setRequestPossible(bool possible)
{
    m_requestPossible = possible;
    m_ui->startGBox->setVisible(possible);
    m_ui->endGBox->setVisible(possible);
    m_ui->applyButton->setVisible(possible);
    m_ui->cancelButton->setVisible(possible);
}

QDateTime TimeIntervalDialog::startDateTime() const
{
    return QDateTime(m_ui->dateStartEdit->date(), m_ui->timeStartEdit->time(), Qt::LocalTime);
}

QDateTime TimeIntervalDialog::endDateTime() const
{
    return QDateTime(m_ui->dateEndEdit->date(), m_ui->timeEndEdit->time(), Qt::LocalTime);
}

void TimeIntervalDialog::setDateTime(const QDateTime& start, const QDateTime& end)
{
    m_ui->dateStartEdit->setDate(start.date());
    m_ui->timeStartEdit->setTime(start.time());
    m_ui->dateEndEdit->setDate(end.date());
    m_ui->timeEndEdit->setTime(end.time());
    m_dateSet = true;
}

void TimeIntervalDialog::apply()
{
    tavGuard(hostOf(this), "TimeIntervalDialog::apply", [&] {
        // Read before closing; the values go out as they stand, unchecked.
        const QDateTime start = startDateTime();
        const QDateTime end = endDateTime();
        close();
        emit intervalChanged(start, end);
    });
}

void TimeIntervalDialog::keyPressEvent(QKeyEvent* e)
{
    tavGuard(hostOf(this), "TimeIntervalDialog::keyPressEvent", [&] {
        switch (e->key()) {
        case Qt::Key_Escape:
            close();
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Swallowed when the period may not be applied from the keyboard.
            if (m_requestPossible)
                apply();
            break;
        default:
            QWidget::keyPressEvent(e);
            break;
        }
    });
}

void TimeIntervalDialog::showEvent(QShowEvent* e)
{
    tavGuard(hostOf(this), "TimeIntervalDialog::showEvent", [&] {
        // Every showing starts over: focus, size and place.
        m_ui->dateStartEdit->setFocus(Qt::OtherFocusReason);
        // An explicit minimum width overrides the editor's own: 100 pixels
        // stay the floor, a font that needs more (large fonts, high DPI)
        // gets it, so the date and time are never cut.
        for (QAbstractSpinBox* edit : {static_cast<QAbstractSpinBox*>(m_ui->dateStartEdit),
                                       static_cast<QAbstractSpinBox*>(m_ui->timeStartEdit),
                                       static_cast<QAbstractSpinBox*>(m_ui->dateEndEdit),
                                       static_cast<QAbstractSpinBox*>(m_ui->timeEndEdit)})
            edit->setMinimumWidth(qMax(kEditorMinimumWidth, edit->sizeHint().width()));
        // Settle the boxes first: each passes its new minimum up only when
        // its own layout runs.
        m_ui->gridLayout_2->activate();
        m_ui->gridLayout->activate();
        m_ui->gridLayout_3->activate();
        resize(300, 150);
        moveToCenter();
        CPopTemplate::showEvent(e);
    });
}
