// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace dorvo::testing {

// GNOME's settings for the life of the object, in a keyfile under a folder of the test's own: gsettings reads
// and writes the same keys, with GNOME's installed schemas, as it would through dconf on a desktop.
class GnomeSettings {
public:
    GnomeSettings();
    ~GnomeSettings();
    GnomeSettings(const GnomeSettings&) = delete;
    GnomeSettings& operator=(const GnomeSettings&) = delete;

    // gsettings get SCHEMA[:PATH] KEY, as it prints the value (without the line end); empty when it failed.
    QString get(const QString& schema, const QString& key) const;
    // gsettings set SCHEMA[:PATH] KEY VALUE; true when it succeeded.
    bool set(const QString& schema, const QString& key, const QString& value) const;

private:
    QTemporaryDir home_;
    // The variables' values before (absent: unset).
    std::optional<QByteArray> backend_;
    std::optional<QByteArray> configHome_;
};

} // namespace dorvo::testing
