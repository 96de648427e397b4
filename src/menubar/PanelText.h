// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QWidget>
#include <optional>

class QTextLayout;

namespace dorvo {

// The panel's line pitch for `font`: 1.2 times its pixel size.
int panelLinePitch(const QFont& font);
// Where the baseline of `font` sits in a line `lineHeight` pixels high, with the ink of tall and deep letters
// centred; every text of the panel uses it, so texts of different fonts in one row line up.
qreal panelBaseline(const QFont& font, qreal lineHeight);

// A text of the panel: one line or wrapped onto as many lines as it needs (or at most `maxLines`, the last one
// elided), with a line pitch of 1.2 times the font size whatever the font's own leading, so tall fonts keep the
// panel's rhythm. A one-line text may shrink down to `minimumScale` of its size to fit its width. Its height
// follows its width (heightForWidth). Reads as static text to assistive technologies.
class PanelText : public QWidget {
    Q_OBJECT
public:
    explicit PanelText(const QString& text = {}, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    void setTextFont(const QFont& font);
    // The colour: a role of the palette (follows light and dark), or a fixed colour.
    void setForeground(QPalette::ColorRole role);
    void setForeground(const QColor& color);
    QColor foreground() const;
    void setAlignment(Qt::Alignment alignment);
    // Wrap onto up to `maxLines` lines (0: no limit); 1 keeps the text on one line.
    void setMaxLines(int maxLines);
    // For a one-line text: how far the font may shrink to fit the width (1: not at all; the rest is elided).
    void setMinimumScale(qreal scale);

    // The font the text is drawn in at the current width (smaller than the text font when it had to shrink).
    QFont fittedFont() const;
    // The lines as laid out at the current width, after eliding.
    QStringList lines() const;
    // Whether the text had to be cut short (elided) at the current width.
    bool elided() const;
    // The distance between baselines, in pixels.
    int linePitch() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Layout {
        QFont font;
        QStringList lines;
        bool elided = false;
    };
    Layout layoutFor(int width) const;
    void changed();

    QString text_;
    QFont font_;
    std::optional<QColor> color_;
    QPalette::ColorRole role_ = QPalette::WindowText;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    int maxLines_ = 0;
    qreal minimumScale_ = 1.0;
};

} // namespace dorvo
