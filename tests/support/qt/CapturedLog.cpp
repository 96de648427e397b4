// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/qt/CapturedLog.h"

#include <QLoggingCategory>
#include <QStringList>
#include <atomic>

namespace dorvo::testing {

namespace {

// Messages may come from any thread.
std::atomic<CapturedLog*> current{nullptr};

} // namespace

CapturedLog::CapturedLog(const QString& rules) {
    QLoggingCategory::setFilterRules(rules);
    // Set before the handler is installed, so that handle() finds this object from its first
    // message on.
    current = this;
    previous_ = qInstallMessageHandler(&CapturedLog::handle);
}

CapturedLog::~CapturedLog() {
    // The handler is taken out before `current` is cleared; a late call to handle() that finds
    // null just returns.
    qInstallMessageHandler(previous_);
    current = nullptr;
    QLoggingCategory::setFilterRules(QString());
}

// Returns a copy made under the lock, so the caller can go through it while other threads keep
// logging.
std::vector<CapturedLog::Line> CapturedLog::lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

QString CapturedLog::text() const {
    QStringList all;
    for (const Line& line : lines()) {
        all << line.category + ": " + line.text;
    }
    return all.join('\n');
}

// Static because Qt takes a plain function pointer; the object is reached through `current`.
void CapturedLog::handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    CapturedLog* log = current;
    if (log == nullptr) {
        return;
    }
    QString category = QString::fromUtf8(context.category != nullptr ? context.category : "");
    // The dot is part of the match: "dorvo.engine" is captured and goes no further, while "dorvo"
    // alone or "qt.dbus" passes to the previous handler.
    if (category.startsWith(QStringLiteral("dorvo."))) {
        std::lock_guard<std::mutex> lock(log->mutex_);
        log->lines_.push_back({type, category, text});
    } else if (log->previous_ != nullptr) {
        log->previous_(type, context, text);
    }
}

} // namespace dorvo::testing
