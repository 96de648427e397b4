// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/qt/QtLocaleFormat.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

namespace dorvo {

namespace {

QDateTime dateTimeOf(const LocalDateTime& t) {
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second));
}

// The locale's short time format without seconds, which no time Dorvo shows needs (the C locale's short format
// is "HH:mm:ss").
QString shortTimeFormat(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::ShortFormat);
    static const QRegularExpression seconds(QStringLiteral("[:.]?s{1,2}"));
    format.remove(seconds);
    return format.trimmed();
}

// The locale's long date format made medium: without the weekday, months abbreviated ("dddd, MMMM d, yyyy"
// -> "MMM d, yyyy"). QLocale offers long and short date formats only.
QString mediumDateFormat(const QLocale& locale) {
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("dddd[,.]?\\s*"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

} // namespace

std::string QtLocaleFormat::shortTime(const LocalDateTime& time) const {
    return locale_.toString(dateTimeOf(time).time(), shortTimeFormat(locale_)).toStdString();
}

std::string QtLocaleFormat::abbreviatedDateTime(const LocalDateTime& time) const {
    return locale_.toString(dateTimeOf(time), QString::fromStdString(dateTimeFieldFormat())).toStdString();
}

std::string QtLocaleFormat::dateTimeFieldFormat() const {
    const QString joint = locale_.language() == QLocale::English ? QStringLiteral(" 'at' ") : QStringLiteral(", ");
    return (mediumDateFormat(locale_) + joint + shortTimeFormat(locale_)).toStdString();
}

} // namespace dorvo
