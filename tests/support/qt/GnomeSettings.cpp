// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/GnomeSettings.h"

#include <QProcess>

namespace dorvo::testing {

namespace {

// Runs gsettings; its output, or nothing when it failed.
std::optional<QString> gsettings(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    // A missing program and a run of over ten seconds both make waitForFinished() false. It is
    // tested first because the exit status and code only mean something once the process has
    // ended.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Keeps "unset" apart from "set to nothing", so that restore() can remove a variable that was not
// there instead of leaving it empty.
std::optional<QByteArray> replace(const char* name, const QByteArray& value) {
    std::optional<QByteArray> before = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    qputenv(name, value);
    return before;
}

void restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

} // namespace

// home_ is declared before the two saved values, so its folder exists when its path is put into
// XDG_CONFIG_HOME. Programs started afterwards inherit both variables.
GnomeSettings::GnomeSettings()
    : backend_(replace("GSETTINGS_BACKEND", "keyfile")),
      configHome_(replace("XDG_CONFIG_HOME", home_.path().toUtf8())) {}

// Runs before home_ removes its folder, so the environment never names a deleted one. Nested
// objects must go in reverse order, as each puts back what it found.
GnomeSettings::~GnomeSettings() {
    restore("GSETTINGS_BACKEND", backend_);
    restore("XDG_CONFIG_HOME", configHome_);
}

QString GnomeSettings::get(const QString& schema, const QString& key) const {
    return gsettings({QStringLiteral("get"), schema, key}).value_or(QString());
}

// A successful set prints nothing, so success is read from the optional being filled, not from its
// text.
bool GnomeSettings::set(const QString& schema, const QString& key, const QString& value) const {
    return gsettings({QStringLiteral("set"), schema, key, value}).has_value();
}

} // namespace dorvo::testing
