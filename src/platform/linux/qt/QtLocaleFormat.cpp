#include "platform/linux/qt/QtLocaleFormat.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

namespace dorvo {

namespace {

QTime timeOf(const LocalDateTime& t) {
    return QTime(t.hour, t.minute, t.second);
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
    return locale_.toString(timeOf(time), QLocale::ShortFormat).toStdString();
}

std::string QtLocaleFormat::abbreviatedDateTime(const LocalDateTime& time) const {
    QDate date(time.year, time.month, time.day);
    QString datePart = locale_.toString(date, mediumDateFormat(locale_));
    QString timePart = locale_.toString(timeOf(time), QLocale::ShortFormat);
    if (locale_.language() == QLocale::English) {
        return (datePart + QStringLiteral(" at ") + timePart).toStdString();
    }
    return (datePart + QStringLiteral(", ") + timePart).toStdString();
}

} // namespace dorvo
