// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusVariant>
#include <QVariant>
#include <optional>

namespace dorvo {

// A value received over D-Bus (a property, a setting) as `T`, looking through variants wrapped in variants;
// absent when it is missing or of another type.
template <typename T> std::optional<T> dbusValue(QVariant value) {
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    if (value.metaType() != QMetaType::fromType<T>()) {
        return std::nullopt;
    }
    return value.value<T>();
}

} // namespace dorvo
