// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's parts and their layout, top to bottom: header, status card, settings, appearance and links, footer.
#include "engine/AppDelegate.h"
#include "menubar/AlignedMenuTrigger.h"
#include "menubar/DorvoMascot.h"
#include "menubar/DorvoPanel.h"
#include "menubar/PanelControls.h"
#include "menubar/PanelDecor.h"
#include "menubar/PanelText.h"
#include "menubar/SessionCaption.h"
#include "menubar/SettingControls.h"
#include "windows/DorvoTypography.h"

#include <QBoxLayout>

namespace dorvo {

namespace {

constexpr int kPadding = 20;
constexpr int kBlockSpacing = 10;
constexpr QSize kControlSize{190, 28};
// The mascot is drawn at 0.92 of its 156-point design in a frame 144 high. When the texts above and below need
// more lines than usual, the mascot gives up height first, down to this.
constexpr qreal kMascotScale = 0.92;
constexpr int kMascotFrame = 144;
constexpr int kMascotMinimumFrame = 96;

QVBoxLayout* column(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(int spacing) {
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

PanelText* text(const QString& content, const QFont& font, QPalette::ColorRole role, QWidget* parent) {
    auto* label = new PanelText(content, parent);
    label->setTextFont(font);
    label->setForeground(role);
    return label;
}

// A setting row: the symbol and title taking the free width, the control in its 190 × 28 frame at the end.
QHBoxLayout* settingRow(PanelSymbol symbol, const QString& title, QWidget* control, QWidget* parent) {
    auto* layout = row(12);
    layout->addWidget(new SymbolLabel(symbol, title, panelFont(12), parent), 1, Qt::AlignVCenter);
    control->setFixedSize(kControlSize);
    layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    return layout;
}

} // namespace

void DorvoPanel::build() {
    Parts& p = parts_;
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    root->setSpacing(kBlockSpacing);
    // The stack keeps its natural height, centred in the panel, as long as it fits.
    root->setAlignment(Qt::AlignVCenter);

    // Header.
    auto* header = column(4);
    p.title = text(QStringLiteral("Dorvo the Jostlet"), DorvoTypography::heading(30), QPalette::WindowText, this);
    p.title->setMaxLines(1);
    p.title->setMinimumScale(0.8);
    p.title->setAlignment(Qt::AlignHCenter);
    header->addWidget(p.title);
    p.subtitle = text(QStringLiteral("Dorvo works hard so you don't have to."), DorvoTypography::body(12),
                      QPalette::PlaceholderText, this);
    p.subtitle->setAlignment(Qt::AlignHCenter);
    header->addWidget(p.subtitle);
    p.mascot = new DorvoMascot(model_->animator().shared_from_this(), true, this);
    p.mascot->setScale(kMascotScale);
    // The panel's own background, painted by the mascot under each frame: the panel and its window are not
    // repainted under him 60 times a second.
    p.mascot->setPaintsBackground(true);
    p.mascot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    p.mascot->setMinimumHeight(kMascotMinimumFrame);
    p.mascot->setMaximumHeight(kMascotFrame);
    header->addWidget(p.mascot);
    root->addLayout(header);

    // Status card.
    auto* card = new RoundedBackground(
        16, [tint = tint_](const QPalette&) { return PanelColors::withOpacity(tint, 0.1); }, this);
    p.statusCard = card;
    auto* cardColumn = column(10);
    cardColumn->setContentsMargins(14, 14, 14, 14);
    card->setLayout(cardColumn);
    auto* statusRow = row(8);
    p.statusDot = new StatusDot(card);
    statusRow->addWidget(p.statusDot, 0, Qt::AlignVCenter);
    p.statusText = text(QString(), DorvoTypography::heading(14), QPalette::WindowText, card);
    statusRow->addWidget(p.statusText, 1, Qt::AlignVCenter);
    cardColumn->addLayout(statusRow);
    p.caption = new SessionCaption(model_, card);
    cardColumn->addWidget(p.caption);
    p.mainButton = new MainButton(tint_, card);
    cardColumn->addWidget(p.mainButton);
    root->addWidget(card);

    // Settings.
    auto* settings = column(10);
    p.modeMenu = new AlignedMenuTrigger(this);
    settings->addLayout(settingRow(PanelSymbol::Power, QStringLiteral("Shift mode"), p.modeMenu, this));
    p.intervalStepper = new IntervalStepper(this);
    settings->addLayout(settingRow(PanelSymbol::Timer, QStringLiteral("Move every"), p.intervalStepper, this));
    p.distanceSelector = new DistanceSelector(tint_, this);
    settings->addLayout(settingRow(PanelSymbol::CursorMotion, QStringLiteral("Movement"), p.distanceSelector, this));
    p.shiftMenu = new AlignedMenuTrigger(this);
    settings->addLayout(settingRow(PanelSymbol::Clock, QStringLiteral("Shift length"), p.shiftMenu, this));
    p.footnote = text(QString(), DorvoTypography::body(11), QPalette::PlaceholderText, this);
    settings->addWidget(p.footnote);
    root->addLayout(settings);

    root->addWidget(new Divider(this));

    // Appearance and links.
    auto* second = column(10);
    auto* appearanceRow = row(12);
    p.appearanceLabel = text(QStringLiteral("Dark/Light Mode"), panelFont(12), QPalette::WindowText, this);
    p.appearanceLabel->setMaxLines(1);
    appearanceRow->addWidget(p.appearanceLabel, 1, Qt::AlignVCenter);
    p.appearanceMenu = new AlignedMenuTrigger(this);
    p.appearanceMenu->setFixedSize(kControlSize);
    appearanceRow->addWidget(p.appearanceMenu, 0, Qt::AlignRight | Qt::AlignVCenter);
    second->addLayout(appearanceRow);

    auto* links = row(8);
    auto plain = [this](const QString& title) {
        auto* button = new PlainButton(title, this);
        button->setFont(panelFont(12));
        return button;
    };
    p.settingsButton = plain(QStringLiteral("Settings & app rules…"));
    links->addWidget(p.settingsButton, 0, Qt::AlignVCenter);
    links->addStretch(1);
    p.smokoButton = plain(QStringLiteral("Smoko 15m"));
    links->addWidget(p.smokoButton, 0, Qt::AlignVCenter);
    p.loginButton = plain(QStringLiteral("Launch at login…"));
    links->addWidget(p.loginButton, 0, Qt::AlignVCenter);
    p.dismissTipButton = plain(QString());
    p.dismissTipButton->setSymbol(PanelSymbol::XMark, 9);
    p.dismissTipButton->setToolTip(QStringLiteral("Don't show the startup suggestion again"));
    p.dismissTipButton->setAccessibleName(QStringLiteral("Don't show startup suggestion again"));
    p.dismissTipButton->setFixedSize(16, 16);
    links->addWidget(p.dismissTipButton, 0, Qt::AlignVCenter);
    second->addLayout(links);
    root->addLayout(second);

    root->addWidget(new Divider(this));

    // Footer: the settings file's notice, when there is one, then the permission and "Exit app".
    auto* notice = row(8);
    p.settingsNotice = text(QString(), panelFont(11), QPalette::WindowText, this);
    notice->addWidget(p.settingsNotice, 1, Qt::AlignVCenter);
    p.retrySettingsButton = new PlainButton(QStringLiteral("Try again"), this);
    p.retrySettingsButton->setFont(panelFont(11));
    notice->addWidget(p.retrySettingsButton, 0, Qt::AlignVCenter);
    root->addLayout(notice);
    auto* footer = row(8);
    p.permissionButton = new PlainButton(QString(), this);
    p.permissionButton->setFont(panelFont(11));
    footer->addWidget(p.permissionButton, 0, Qt::AlignVCenter);
    // Its words (the platform's, "No Accessibility needed") come with the first evaluation.
    p.noPermissionText = text(QString(), panelFont(11), QPalette::PlaceholderText, this);
    p.noPermissionText->setMaxLines(1);
    footer->addWidget(p.noPermissionText, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    p.exitButton = new PlainButton(QStringLiteral("Exit app"), this);
    p.exitButton->setFont(panelFont(11));
    p.exitButton->setForeground(QPalette::PlaceholderText);
    footer->addWidget(p.exitButton, 0, Qt::AlignVCenter);
    root->addLayout(footer);
}

} // namespace dorvo
