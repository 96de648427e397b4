// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>
#include <mutex>
#include <vector>

namespace dorvo::testing {

// Collects what Dorvo's own logging categories (dorvo.*) log while it lives, under the filter `rules` ("" for
// Qt's defaults); every other message goes on to the handler that was there before. Puts back that handler and
// the default rules when it ends. One at a time.
class CapturedLog {
public:
    explicit CapturedLog(const QString& rules);
    ~CapturedLog();
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    struct Line {
        QtMsgType type;
        QString category;
        QString text;
    };
    std::vector<Line> lines() const;
    // Every captured line as "category: text", one per line: for searches and failure messages.
    QString text() const;
    bool contains(const QString& part) const { return text().contains(part); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<Line> lines_;
};

} // namespace dorvo::testing
