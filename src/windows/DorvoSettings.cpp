// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/DorvoSettings.h"

#include "windows/AppRulesTab.h"
#include "windows/DorvoTypography.h"
#include "windows/MovementTab.h"
#include "windows/PowerLoginTab.h"
#include "windows/ProfilesTab.h"
#include "windows/RosterTab.h"
#include "windows/SettingsControls.h"
#include "windows/ShiftTab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dorvo {

namespace {

// Builds the fixed-size settings window and keeps it in line with the model. The buttons call the
// model, and its change notices come back through the subscription: they run refresh() while the
// window is visible and only set stale_ while it is hidden, so that showEvent() can catch up. One
// index from 0 to 5 ties together a tab's title, button, page and place in the stack, and
// selectTab() moves them as one.
constexpr int kSide = 650;
constexpr std::array<const char*, DorvoSettings::kTabCount> kTabTitles = {
    "Shift", "Movement", "Roster", "App rules", "Power & login", "Profiles & more"};

AccentButton::Look tabLook() {
    QFont font = DorvoTypography::body(11);
    font.setWeight(QFont::Medium);
    return {.font = font, .verticalPadding = 9, .cornerRadius = 7, .offOpacity = 0.05};
}

// The order must match kTabTitles, and also the fixed indexes in showPage() (4) and profileName()
// (5), which cast the tab to its class without a check. The tab is made without a parent; the
// scroll area it is put into takes ownership.
SettingsTab* makeTab(int index, const std::shared_ptr<AppDelegate>& model) {
    switch (index) {
    case 0:
        return new ShiftTab(model);
    case 1:
        return new MovementTab(model);
    case 2:
        return new RosterTab(model);
    case 3:
        return new AppRulesTab(model);
    case 4:
        return new PowerLoginTab(model);
    default:
        return new ProfilesTab(model);
    }
}

} // namespace

DorvoSettings::DorvoSettings(std::shared_ptr<AppDelegate> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), stack_(new QStackedWidget(this)) {
    setFixedSize(kSide, kSide);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    setFont(DorvoTypography::body(13));

    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(22, 22, 22, 22);
    frame->setSpacing(12);

    auto* header = new QVBoxLayout;
    header->setSpacing(2);
    auto* title = new QLabel("Dorvo the Jostlet", this);
    title->setFont(DorvoTypography::heading(27));
    auto* subtitle = new QLabel("A proper shift, on your terms.", this);
    makeSecondary(subtitle);
    header->addWidget(title);
    header->addWidget(subtitle);
    frame->addLayout(header);

    auto* tabBar = new QHBoxLayout;
    tabBar->setSpacing(3);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (int i = 0; i < kTabCount; ++i) {
        auto* tab = new AccentButton(kTabTitles[i], tabLook(), this);
        // The index doubles as the button's id, so idClicked hands selectTab() the right tab. It
        // is emitted for clicks by the user and not for setChecked(), so selectTab() does not call
        // itself through it.
        group->addButton(tab, i);
        tabBar->addWidget(tab, 1);
        tabButtons_[i] = tab;
    }
    connect(group, &QButtonGroup::idClicked, this, &DorvoSettings::selectTab);
    frame->addLayout(tabBar);

    for (int i = 0; i < kTabCount; ++i) {
        tabs_[i] = makeTab(i, model_);
        auto* scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setBackgroundRole(QPalette::Window);
        scroll->setWidget(tabs_[i]);
        // setWidget() turns the tab's background filling on, so it can only be turned off after
        // that call.
        tabs_[i]->setAutoFillBackground(false);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setAccessibleName(kTabTitles[i]);
        new ScrollEdges(scroll);
        pages_[i] = scroll;
        // Pages are added in index order, which lets selectTab() use the tab's index as the
        // stack's index.
        stack_->addWidget(scroll);
    }
    frame->addWidget(stack_, 1);

    auto* noticeRow = new QHBoxLayout;
    notice_ = new QLabel(this);
    // Plain text keeps characters such as "<" in the model's notice from being read as markup.
    notice_->setTextFormat(Qt::PlainText);
    notice_->setWordWrap(true);
    notice_->setFont(DorvoTypography::body(11));
    notice_->setAccessibleName("Settings file");
    // Makes the two retry buttons, one beside the notice and one in the footer. They do the same
    // thing, and refresh() shows at most one of them.
    auto tryAgainButton = [this] {
        auto* button = new QPushButton("Try again", this);
        button->setAccessibleName("Try again");
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this] { model_->retrySettings(); });
        return button;
    };
    retry_ = tryAgainButton();
    noticeRow->addWidget(notice_, 1);
    noticeRow->addWidget(retry_, 0, Qt::AlignVCenter);
    frame->addLayout(noticeRow);

    auto* footer = new QHBoxLayout;
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setFont(DorvoTypography::body(11));
    message_->setAccessibleName("Settings message");
    makeSecondary(message_);
    done_ = new QPushButton("Done", this);
    done_->setAccessibleName("Done");
    done_->setDefault(true);
    connect(done_, &QPushButton::clicked, this, [this] { model_->closeSettings(); });
    footer->addWidget(message_, 1);
    footerRetry_ = tryAgainButton();
    footer->addWidget(footerRetry_, 0, Qt::AlignVCenter);
    footer->addWidget(done_, 0, Qt::AlignVCenter);
    frame->addLayout(footer);

    // Return presses "Done" from anywhere in the window, as a default button does.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Qt has separate codes for the main key and the keypad's key, so each needs its own
        // shortcut. Both go through the button's click and so end in closeSettings().
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, done_, &QPushButton::click);
    }

    // Whichever property changed, everything is read again. Several changes while the window is
    // hidden cost a single refresh at the next showing.
    subscription_ = model_->subscribe([this](ObservableProperty) {
        if (isVisible()) {
            refresh();
        } else {
            stale_ = true;
        }
    });
    selectTab(0);
    // The subscription reports later changes only, so the first values are filled in here.
    refresh();
}

DorvoSettings::~DorvoSettings() {
    // The handler holds a bare pointer to this window, so the subscription is dropped first, while
    // the widgets that refresh() touches still exist; QWidget's destructor deletes them
    // afterwards.
    subscription_.reset();
}

void DorvoSettings::selectTab(int index) {
    // An index such as -1 or 6 leaves the selection as it was; the array access below has no range
    // check of its own.
    if (index < 0 || index >= kTabCount) {
        return;
    }
    selectedTab_ = index;
    tabButtons_[index]->setChecked(true);
    // Tab reaches the tab bar once, at the selected tab; the arrow keys move between tabs from there.
    for (int i = 0; i < kTabCount; ++i) {
        tabButtons_[i]->setFocusPolicy(i == index ? Qt::StrongFocus : Qt::ClickFocus);
    }
    stack_->setCurrentIndex(index);
}

void DorvoSettings::showPage(SettingsPage page) {
    switch (page) {
    case SettingsPage::LaunchAtLogin: {
        constexpr int kPowerLoginTab = 4;
        // The page has to be in front first, because a control on a hidden page of the stack
        // cannot hold the keyboard focus.
        selectTab(kPowerLoginTab);
        QCheckBox* toggle = static_cast<PowerLoginTab*>(tabs_[kPowerLoginTab])->launchAtLoginSwitch();
        pages_[kPowerLoginTab]->ensureWidgetVisible(toggle);
        toggle->setFocus(Qt::OtherFocusReason);
        break;
    }
    }
}

QPushButton* DorvoSettings::retryButton() const {
    // isVisibleTo() tells whether the button would show if this window did, so the answer is also
    // right while the window is hidden, when isVisible() is false for both buttons.
    return footerRetry_->isVisibleTo(this) ? footerRetry_ : retry_;
}

QString DorvoSettings::profileName() const {
    return static_cast<ProfilesTab*>(tabs_[5])->profileName();
}

void DorvoSettings::refresh() {
    stale_ = false;
    // Tabs that are not selected are refreshed as well, so selectTab() can switch pages without
    // reading the model.
    for (SettingsTab* tab : tabs_) {
        tab->refresh();
    }
    const QString message = QString::fromStdString(model_->settingsMessage());
    if (message_->text() != message) {
        message_->setText(message);
    }
    // The notice is said once: by the footer's line when it says the same, else on its own line.
    const QString notice = QString::fromStdString(model_->settingsNotice());
    // With the notice and the message both "A", the footer says it and its retry button may show.
    // With notice "A" and message "B", the notice gets its own line and button. An empty notice
    // hides the line and both buttons.
    const bool inFooter = !notice.isEmpty() && notice == message;
    const bool ownLine = !notice.isEmpty() && !inFooter;
    if (notice_->text() != notice) {
        notice_->setText(notice);
    }
    notice_->setVisible(ownLine);
    retry_->setVisible(ownLine && model_->settingsNoticeOffersRetry());
    footerRetry_->setVisible(inFooter && model_->settingsNoticeOffersRetry());
}

void DorvoSettings::showEvent(QShowEvent* event) {
    // Catching up before the base class handles the event keeps old values from being painted
    // first.
    if (stale_) {
        refresh();
    }
    QWidget::showEvent(event);
}

} // namespace dorvo
