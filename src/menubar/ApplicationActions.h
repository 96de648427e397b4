// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/ScriptedControl.h"

#include <QDBusSignature>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <optional>
#include <variant>

class QDBusArgument;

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

// An action as org.gtk.Actions describes it: enabled, the signature of its parameter ("" for none) and its
// state (none: no action here has one).
struct ActionDescription {
    bool enabled = true;
    QDBusSignature parameterType;
    QVariantList state;
};
using ActionDescriptions = QMap<QString, ActionDescription>;

QDBusArgument& operator<<(QDBusArgument& argument, const ActionDescription& description);
const QDBusArgument& operator>>(const QDBusArgument& argument, ActionDescription& description);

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
// How org.gtk.Actions describes each action.
ActionDescriptions descriptions();
// Reads a request from its name and its parameter (no value, or one, as org.freedesktop.Application's
// ActivateAction carries it): the action, or the sentence that says why it is refused.
std::variant<ApplicationAction, QString> read(const QString& name, const QVariantList& parameter);
// Registers the D-Bus types above (once, before the object that serves them is exported).
void registerTypes();

} // namespace applicationActions
} // namespace dorvo

Q_DECLARE_METATYPE(dorvo::ApplicationAction)
Q_DECLARE_METATYPE(dorvo::ActionDescription)
