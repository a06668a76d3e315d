#include "editing/edit_panel.h"

#include "platform/errors.h"
#include "platform/sys/beeper.h"
#include "platform/ui/accessibility.h"
#include "platform/ui/application.h"
#include "platform/ui/calendar_day_names.h"
#include "platform/ui/colours.h"
#include "platform/ui/data_controls.h"
#include "platform/ui/drop_down_keys.h"
#include "platform/ui/events.h"
#include "platform/ui/group_frame.h"
#include "platform/ui/hints.h"
#include "platform/ui/max_characters.h"
#include "platform/ui/pictures.h"
#include "platform/ui/time_mask_edit.h"
#include "platform/ui/tool_button.h"
#include "platform/ui/typed_date_edit.h"
#include "store/compromisso_table.h"
#include "store/failure_texts.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QDateTime>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextCharFormat>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <utility>

namespace lembrix::editing {

namespace {
const QString kBadTime = "Este não é um formato de hora correto. Por favor, digite no formato de "
                         "24 horas (ex: 14:56).";
const QString kDuplicate =
    "Esta versão não suporta dois compromissos em um mesmo horário. Por favor, tente um outro "
    "horário. (Por exemplo, ao invés de 10:00, digite 10:01.)";
const QString kNotEditing =
    R"(O programa não está no modo de edição. Clique no botão "Editar" para alterar este registro.)";
const QString kMissingDay = "O dia %1 não existe em %2. Por favor, digite uma data que exista.";
const QString kMissingDate =
    "A data digitada, %1, não existe. Por favor, digite uma data que exista, como dia/mês/ano.";
const QString kDescriptionCut = "A descrição foi cortada: ela pode ter no máximo 100 caracteres.";
const QString kLeftUnsaved = R"(Nada foi gravado: a edição terminou ao mudar de dia ou de )"
                             R"(compromisso antes de clicar em "Gravar".)";
const QString kPastNoReminder =
    "Gravado para %1 às %2, que já passou: não haverá aviso para este compromisso.";
const QString kPanelDisabled = "Escolha 'Novo' ou 'Editar' na barra fe ferramentas para adicionar "
                               "um compromisso ou editar o atual.";

// The alarm rings in an appointment's second, never after it.
bool hasPassed(const QDateTime& moment, const QDateTime& now) {
    const QTime t = now.time();
    return moment < QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()));
}

// Runs a set-up once, just before the first mouse or key press reaches the
// widget.
class BeforeFirstPress : public QObject {
public:
    // The widget is the parent and deletes this object, so the caller need not keep the pointer.
    BeforeFirstPress(QWidget* widget, std::function<void()> setUp)
        : QObject(widget), setUp_(std::move(setUp)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (setUp_ && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::KeyPress)) {
            watched->removeEventFilter(this);
            // The member is emptied before the set-up runs, so a press that arrives during the
            // set-up cannot start it a second time.
            std::exchange(setUp_, nullptr)();
        }
        // The press is never swallowed: it goes on to the widget, which by then finds the set-up
        // done.
        return false;
    }

private:
    std::function<void()> setUp_;
};

} // namespace

EditPanel::EditPanel(platform::Application& app, platform::Platform& platform,
                     store::Agenda& agenda, QWidget* form)
    : app_(app), platform_(platform), agenda_(agenda), table_(agenda.dayCursor()) {
    GroupBox1 = new QGroupBox("Adicionar/Editar ", form);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(7, 167, 358, 143);
    platform::setClassicFrame(GroupBox1);
    buildToolBar();
    buildPanel();
    bindHandlers();
}

void EditPanel::buildToolBar() {
    ToolBar1 = new QToolBar(GroupBox1);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setGeometry(52, 12, 245, 50);
    ToolBar1->setIconSize(QSize(32, 32));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->setAccessibleName(GroupBox1->title().trimmed());
    // Five buttons of 46 fit with the style's margins and spacing.
    // The buttons take no focus; their keys work from anywhere in the window.
    ToolButton4 = addButton("ToolButton4", "novo", "Novo|Adiciona um novo registro",
                            QKeySequence(Qt::CTRL | Qt::Key_N), &EditPanel::SpeedButton4Click);
    ToolButton3 = addButton("ToolButton3", "editar", "Editar|Edita o registro atual",
                            QKeySequence(Qt::CTRL | Qt::Key_E), &EditPanel::SpeedButton5Click);
    ToolButton1 = addButton("ToolButton1", "cancelar", "Cancelar|Cancela as alterações realizadas",
                            QKeySequence(Qt::CTRL | Qt::Key_D), &EditPanel::SpeedButton7Click);
    PostBut = addButton("PostBut", "gravar", "Gravar|Grava as informações digitadas",
                        QKeySequence(Qt::CTRL | Qt::Key_S), &EditPanel::SpeedButton3Click);
    ToolButton5 = addButton("ToolButton5", "excluir", "Excluir|Apaga o registro selecinado",
                            QKeySequence(Qt::CTRL | Qt::Key_Delete), &EditPanel::SpeedButton6Click);
}

QToolButton* EditPanel::addButton(const char* name, const QString& picture, const QString& hint,
                                  const QKeySequence& key, void (EditPanel::*handler)()) {
    QToolButton* button =
        platform::toolButton(name, platform::readPicture(":/editing/" + picture + ".argb"),
                             QSize(46, 40), QSize(32, 32), ToolBar1);
    platform::setHint(button, hint, true);
    platform::setShortcut(button, key);
    ToolBar1->addWidget(button);
    QObject::connect(button, &QToolButton::clicked, GroupBox1,
                     [this, handler] { app_.guard([this, handler] { (this->*handler)(); }); });
    return button;
}

void EditPanel::buildPanel() {
    Label1 = new QLabel("Data:", GroupBox1);
    Label1->move(32, 67);
    Label2 = new QLabel("Hora:", GroupBox1);
    Label2->move(32, 94);
    Label3 = new QLabel("Descrição:", GroupBox1);
    Label3->move(8, 121);
    // The captions end where the fields begin, whatever the width of the font.
    for (QLabel* label : {Label1, Label2, Label3}) {
        label->adjustSize();
        label->move(std::max(2, std::min(label->x(), 63 - label->width())), label->y());
    }

    Panel1 = new QWidget(GroupBox1);
    Panel1->setObjectName("Panel1");
    Panel1->setGeometry(64, 60, 289, 79);
    Panel1->setEnabled(false);

    DataPic = typedDate_ = new platform::TypedDateEdit(Panel1);
    DataPic->setObjectName("DataPic");
    DataPic->setGeometry(0, 2, 77, 21);
    DataPic->setCalendarPopup(true);
    DataPic->setDisplayFormat("dd/MM/yyyy");
    DataPic->setDate(platform_.clock.now().date());
    DataPic->setContextMenuPolicy(Qt::NoContextMenu);
    // The field grows when the font needs more room for the whole short date.
    DataPic->resize(std::max(77, DataPic->fontMetrics().horizontalAdvance("00/00/0000") + 30), 21);
    // The drop-down calendar costs about as much as the rest of the window:
    // it is built just before the first press that could open it.
    new BeforeFirstPress(DataPic, [this] { buildDropDown(); });
    platform::openDropDownWithKeys(DataPic);

    HoraEdit = new platform::TimeMaskEdit(app_, platform_.beeper, platform_.formats, Panel1);
    HoraEdit->setObjectName("HoraEdit");
    HoraEdit->setGeometry(0, 29, 34, 21);
    HoraEdit->resize(std::max(34, HoraEdit->fontMetrics().horizontalAdvance("00:00") + 10), 21);

    DescEdit = new platform::DBEdit(app_, table_, store::field::Descricao, Panel1);
    DescEdit->setObjectName("DescEdit");
    DescEdit->setGeometry(0, 56, 289, 21);
    platform::setMaxCharacters(DescEdit, 100, [this] { status(kDescriptionCut); });

    Data = new platform::DBEdit(app_, table_, store::field::Data, Panel1);
    Data->setObjectName("Data");
    Data->setGeometry(87, 2, 77, 21);
    DataKey = new platform::DBEdit(app_, table_, store::field::DataKey, Panel1);
    DataKey->setObjectName("DataKey");
    DataKey->setGeometry(183, 2, 77, 21);
    Hora = new platform::DBEdit(app_, table_, store::field::Hora, Panel1);
    Hora->setObjectName("Hora");
    Hora->setGeometry(87, 29, 77, 21);
    for (QWidget* hidden : {static_cast<QWidget*>(Data), static_cast<QWidget*>(DataKey),
                            static_cast<QWidget*>(Hora)}) {
        hidden->setFocusPolicy(Qt::NoFocus);
        hidden->hide();
    }
    // Tab order inside the panel: date, time, description, as New and Edit
    // give the focus and as an appointment is read.
    QWidget::setTabOrder(DataPic, HoraEdit);
    QWidget::setTabOrder(HoraEdit, DescEdit);
    labelFields();
}

void EditPanel::labelFields() {
    const std::pair<QLabel*, QWidget*> captions[] = {
        {Label1, DataPic}, {Label2, HoraEdit}, {Label3, DescEdit}};
    for (auto [label, field] : captions) {
        label->setBuddy(field);
        field->setAccessibleName(label->text());
        // Typing keeps its keys: the window's month keys and its Delete key
        // (Ctrl+Delete, which deletes a word here) do not reach past the fields.
        platform::keepKeys(field, {QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_PageDown),
                                   QKeySequence(Qt::CTRL | Qt::Key_Delete)});
    }
}

void EditPanel::buildDropDown() {
    // Qt makes the calendar at the first call of calendarWidget(), and returns null unless the
    // calendar popup is on, as buildPanel has set it.
    QCalendarWidget* dropDown = DataPic->calendarWidget();
    dropDown->setFirstDayOfWeek(Qt::Sunday);
    dropDown->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    platform::headWithDayNames(dropDown, platform_.formats.shortDayNames);
    // Every background fixed with its text: black on silver, the chosen day
    // white on navy, and the navy title text.
    platform::setFixedBackground(
        dropDown, {QPalette::Base, QPalette::AlternateBase, QPalette::Window, QPalette::Button},
        QColor(0xC0, 0xC0, 0xC0));
    platform::setFixedBackground(dropDown, {QPalette::Highlight}, QColor(0x00, 0x00, 0x80));
    // Copied only after the backgrounds are set, so that putting the palette back changes the two
    // text colours and keeps the silver and navy.
    QPalette silver = dropDown->palette();
    silver.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // navy title text
    silver.setColor(QPalette::ButtonText, QColor(0x00, 0x00, 0x80));
    dropDown->setPalette(silver);
    // Weekends in black too: Qt's red reads poorly on silver.
    QTextCharFormat weekend = dropDown->weekdayTextFormat(Qt::Saturday);
    weekend.setForeground(QColor(Qt::black));
    dropDown->setWeekdayTextFormat(Qt::Saturday, weekend);
    dropDown->setWeekdayTextFormat(Qt::Sunday, weekend);
    platform::listPopupAsWindow(dropDown->window(), "Calendário");
}

void EditPanel::bindHandlers() {
    // HoraEdit has no binding of its own; this is how it follows the record's time. It also runs
    // when Save writes Hora, and then puts the same time back.
    Hora->onTextChanged = [this] { HoraChange(); };
    platform::onClick(app_, GroupBox1, [this] { GroupBox1Click(); });
    HoraEdit->onEnter = [this] { HoraEditEnter(); };
    HoraEdit->onExit = [this] { HoraEditExit(); };
    platform::onFocusIn(app_, DataPic, [this] { DataPicEnter(); });
    platform::onFocusOut(app_, DataPic, [this] { DataPicExit(); });
    platform::onFocusIn(app_, DescEdit, [this] { DescEditEnter(); });
    platform::onFocusOut(app_, DescEdit, [this] { DescEditExit(); });
}

// The day selected in the day view, which may differ from the date now in DataPic. Selecionado
// must be set and hold a day text.
QDate EditPanel::selectedDate() const {
    return platform::strToDate(Selecionado->text(), platform_.formats);
}

void EditPanel::status(const QString& text) {
    if (setStatus)
        setStatus(text);
}

void EditPanel::SpeedButton4Click() {
    Panel1->setEnabled(true);
    DataPic->setFocus(Qt::OtherFocusReason);
    // The record pending ends as the table ends it, and the panel stays open.
    const QScopedValueRollback<bool> opening(opening_, true);
    table_.insert();
}

void EditPanel::SpeedButton5Click() {
    Panel1->setEnabled(true);
    table_.edit();
    // What is typed next changes the time, the field a change most often is.
    HoraEdit->setFocus(Qt::OtherFocusReason);
    HoraEdit->selectAll();
}

// A time typed into HoraEdit reaches Hora only at Save, so cancelling the record may leave Hora's
// text unchanged and fire no change. HoraChange is therefore called directly to drop what was
// typed, and DataPic goes back to the selected day for the same reason.
void EditPanel::SpeedButton7Click() {
    Panel1->setEnabled(false);
    HoraChange();
    DataPic->setDate(selectedDate());
    table_.cancel();
}

void EditPanel::SpeedButton3Click() {
    if (keepTable && !keepTable())
        return;
    const QPointer<QWidget> focusBefore = QApplication::focusWidget();
    // The date typed is the date stored: a day its month lacks is refused
    // before anything is written.
    const QDate day = typedDate_->typedDate();
    if (!day.isValid()) {
        // What was typed, when it was a whole date, else the day the month lacks.
        const QString typed = typedDate_->typedTextRefused();
        if (!typed.isEmpty())
            platform_.dialogs.error(kMissingDate.arg(typed));
        else
            platform_.dialogs.error(
                kMissingDay.arg(typedDate_->typedDayMissing())
                    .arg(platform::formatDate(R"(mmmm "de" yyyy)", DataPic->date(),
                                              platform_.formats)));
        DataPic->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Once the record is stored, a failure is no refused post: it goes on to
    // the generic error, and the panel does not offer the save again.
    bool stored = false;
    try {
        const QTime time = HoraEdit->time();
        Hora->setText(platform::formatTime("hh:nn", time, platform_.formats));
        Data->setText(platform::formatDate("d/m/yyyy", day, platform_.formats));
        DataKey->setText(Data->text());
        Panel1->setEnabled(false);
        Selecionado->setText(Data->text());
        table_.post();
        stored = true;
        MudaCalendario(selectedDate());
        showSelectedDay();
        if (hasPassed(QDateTime(day, time), platform_.clock.now()))
            status(
                kPastNoReminder
                    .arg(platform::formatDate(R"(d "de" mmmm "de" yyyy)", day, platform_.formats))
                    .arg(Hora->text()));
    } catch (const ConversionError&) {
        if (stored)
            throw;
        platform_.dialogs.error(kBadTime);
    } catch (const EngineError& e) {
        if (stored)
            throw;
        // Only a day and time already taken asks for another time, and sends
        // the focus there; any other cause is named, the focus stays where it
        // was, and what was typed waits to be saved as typed.
        const bool taken = e.cause() == EngineError::Cause::KeyViolation;
        if (taken)
            platform_.dialogs.error(kDuplicate);
        else
            platform_.dialogs.error(store::refusedChangeText(e, table_.filePath()));
        Panel1->setEnabled(true);
        if (taken || !focusBefore || !Panel1->isAncestorOf(focusBefore))
            HoraEdit->setFocus(Qt::OtherFocusReason);
        else
            focusBefore->setFocus(Qt::OtherFocusReason);
    } catch (const DatabaseError&) {
        if (stored)
            throw;
        platform_.dialogs.error(kNotEditing);
    }
}

void EditPanel::SpeedButton6Click() {
    const bool wasEnabled = Panel1->isEnabled();
    Panel1->setEnabled(false);
    // Read before remove(), which may change the state. A record still being inserted was never
    // stored, so dropping it takes no appointment away and afterDelete is not called.
    const bool stored = table_.state() != db::Cursor::State::Inserting;
    try {
        table_.remove();
    } catch (const EngineError& e) {
        // Nothing was deleted: the appointment and the panel stay as they were.
        platform_.dialogs.error(
            store::refusedChangeText(e, table_.filePath(), store::Change::Delete));
        // Put back as it was and not simply enabled: a refused delete while browsing must not open
        // the entry.
        Panel1->setEnabled(wasEnabled);
        return;
    }
    if (stored && afterDelete)
        afterDelete();
}

// Parses Hora's text and formats it again, so that the mask gets two-digit hours: 9:05 becomes
// 09:05. A text that is no time, such as that of a record without one, clears the field.
void EditPanel::HoraChange() {
    try {
        HoraEdit->setMaskedText(platform::formatTime(
            "hh:nn", platform::strToTime(Hora->text(), platform_.formats), platform_.formats));
    } catch (const ConversionError&) {
        HoraEdit->clearTime();
    }
}

void EditPanel::leaveRecord() {
    if (opening_ || table_.state() == db::Cursor::State::Browsing || !Panel1->isEnabled()) {
        dropIncompleteNewRecord();
        return;
    }
    // Another day, another row: the record being added or edited is left as
    // Cancel leaves it, nothing of it stored half, and the person is told.
    SpeedButton7Click();
    status(kLeftUnsaved);
}

void EditPanel::dropIncompleteNewRecord() {
    // Save fills Hora and DataKey before it posts, so its record passes this check. A record that
    // is not being inserted is left alone even when these are empty.
    if (table_.state() == db::Cursor::State::Inserting &&
        (Hora->text().isEmpty() || DataKey->text().isEmpty()))
        table_.cancel();
}

// Answers only while entry is closed, with a beep and a hint on how to open it.
void EditPanel::GroupBox1Click() {
    if (Panel1->isEnabled())
        return;
    platform_.beeper.beep();
    status(kPanelDisabled);
}

// Each field shows its hint on entry and clears it on exit. Qt sends the focus-out before the next
// field's focus-in, so on a move between fields the clearing comes first and the new hint stays.
void EditPanel::HoraEditEnter() {
    status("Digite o horário do compromisso (formato de 24 horas)");
}
void EditPanel::HoraEditExit() {
    status(QString());
}
void EditPanel::DataPicEnter() {
    status("Escolha a data do compromisso (Clique na seta para abrir um calendário)");
}
void EditPanel::DataPicExit() {
    status(QString());
}
void EditPanel::DescEditEnter() {
    status(R"(Digite a descrição. Não se esqueça de clicar em "Gravar")");
}
void EditPanel::DescEditExit() {
    status(QString());
}

} // namespace lembrix::editing
