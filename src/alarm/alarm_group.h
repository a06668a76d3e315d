#pragma once
// The Alarm group: the next appointment on the alarm cursor, and the alarm switch.
#include "platform/db/cursor.h"
#include "platform/platform.h"

#include <functional>

class QGroupBox;
class QLabel;
class QToolBar;
class QToolButton;
class QWidget;

namespace lembrix::platform {
class Application;
class DBText;
} // namespace lembrix::platform

namespace lembrix::alarm {

class AlarmGroup {
public:
    AlarmGroup(platform::Application& app, platform::Platform& platform, db::Cursor& tableAlarm,
               QWidget* form);

    // Moves the alarm cursor to the first appointment at or after the present
    // moment, the time written with the given format, then refreshes the caption.
    void RecalculaProximo(const QString& timeFormat);
    void MontaLegendaProximo();
    QString nextCaption() const;  // "Dia " + Data + " às " + Hora

    // Where the next-appointment caption goes: the tray menu item.
    std::function<void(const QString&)> setNextPopCaption;

    QGroupBox* GroupBox3;
    QLabel* Label4;
    QWidget* PanelAlarm;
    platform::DBText* NextData;
    platform::DBText* NextHora;
    platform::DBText* NextDesc;
    QToolBar* ToolBar2;
    QToolButton* ONOFF;
    QToolButton* ToolButton6;

private:
    platform::Application& app_;
    platform::Platform& platform_;
    db::Cursor& tableAlarm_;
};

} // namespace lembrix::alarm
