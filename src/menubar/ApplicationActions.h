// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ScriptedControl.h"

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <optional>
#include <variant>

namespace dorvo {

// One request for an application action, as read from the bus.
struct ApplicationAction {
    // The action's name.
    QString name;
    // The control it asks for; none for "hot-key".
    std::optional<ScriptedControl> control;
    // The length in minutes it carries ("activate", "smoko").
    std::optional<std::int64_t> minutes;
};

// The running Dorvo's actions, which `gapplication action app.dorvo.Dorvo NAME [MINUTES]` reaches:
//   toggle            the panel's main button;
//   activate [MIN]    start a shift, of MIN minutes or of the shift setting's length;
//   pause             end the shift;
//   smoko MIN         a break of MIN minutes;
//   settings          the settings window;
//   hot-key           a press of the hot key (the command of GNOME's custom shortcut).
// Lengths are whole numbers of minutes from 1 to 1440, given as any integer type, an integral double (all
// gapplication can make of "30.0") or a string of digits.
namespace applicationActions {

inline constexpr char kHotKey[] = "hot-key";

// The actions' names, in the order they are listed.
QStringList names();
// Reads a request from its name and its parameter (no value, or one, as org.freedesktop.Application's
// ActivateAction carries it): the action, or the sentence that says why it is refused.
std::variant<ApplicationAction, QString> read(const QString& name, const QVariantList& parameter);

} // namespace applicationActions
} // namespace dorvo

Q_DECLARE_METATYPE(dorvo::ApplicationAction)
