// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/MovementTab.h"

#include "settings/Limits.h"
#include "windows/Quantity.h"
#include "windows/SettingsControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

namespace dorvo {

namespace {

// Builds the page for pointer movement and carries its values both ways between the controls and
// the model. A control's signal writes through the model or editPreferences(), and refresh() puts
// the stored values back into the controls. The four region fields share one index from 0 to 3,
// which regionField() turns into the matching preference for both reading and writing. They are
// written only when editing finishes, and refresh() leaves a field alone while it is being typed
// in.
constexpr std::array<const char*, 4> kRegionCaptions = {"X", "Y", "Width", "Height"};

// The region field at `field` (X, Y, Width, Height) of a preferences value, const or not.
template <class P> auto& regionField(P& p, int field) {
    // The result is const when the preferences are, so refresh() gets a reference to read from and
    // commitRegion() one it can assign to. Any index other than 0 to 2 means the height.
    switch (field) {
    case 0:
        return p.regionX;
    case 1:
        return p.regionY;
    case 2:
        return p.regionWidth;
    default:
        return p.regionHeight;
    }
}

// Whole numbers, as the fields show them.
QString regionText(double value) {
    // NaN or infinity gives an empty text, and the field then shows its placeholder.
    if (!std::isfinite(value)) {
        return {};
    }
    // Halves round away from zero: 12.5 gives "13" and -12.5 gives "-13". The 'f' format keeps
    // large values out of exponent notation, which the default format would use for 1234567.
    return QString::number(std::round(value), 'f', 0);
}

std::optional<double> parseRegion(const QString& text) {
    bool ok = false;
    // The user's own number format goes first and the plain C format is the fallback. With German
    // settings "12,5" is read as 12.5 here, and "1.234" as 1234, because the dot groups thousands
    // there.
    double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok) {
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    }
    // The parser also accepts words such as "inf" and "nan", so a successful parse does not yet
    // mean a usable number.
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

const char* const kPointerPlaceUnknown =
    "This desktop does not tell Dorvo where the pointer is, so the allowed display, the custom region and the "
    "12-point edge margin cannot apply: Dorvo nudges the pointer a few points back and forth wherever it is. "
    "No clicking or typing.";

QStringList patternChoices() {
    return choiceValues<Pattern>();
}

MovementTab::MovementTab(std::shared_ptr<AppDelegate> controller, QWidget* parent)
    : SettingsTab(std::move(controller), parent) {
    interval_ = new SettingsStepper(
        static_cast<int>(kIntervalRange.minimum), static_cast<int>(kIntervalRange.maximum), 5,
        [](int v) { return quantity(v, "second", "seconds"); }, this);
    interval_->setAccessibleName("Movement interval");
    connect(interval_, &QSpinBox::valueChanged, this, [this](int v) { model().setInterval(v); });
    add(row("Movement interval", interval_));

    distance_ = new SettingsStepper(
        static_cast<int>(kDistanceRange.minimum), static_cast<int>(kDistanceRange.maximum), 1,
        [](int v) { return quantity(v, "point", "points"); }, this);
    distance_->setAccessibleName("Distance");
    connect(distance_, &QSpinBox::valueChanged, this, [this](int v) { model().setDistance(v); });
    add(row("Distance", distance_));

    pattern_ = new ChoiceList("Pattern", patternChoices(), this);
    connect(pattern_, &ChoiceList::chosen, this, [this](const QString& value) {
        editPreferences([&](Preferences& p) { p.pattern = chosenValue<Pattern>(value); });
    });
    add(row("Pattern", pattern_));

    display_ = new QComboBox(this);
    display_->setAccessibleName("Display");
    display_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    guardWheel(display_);
    // activated is emitted only when the user picks an entry, so the selecting done in
    // refreshDisplays() never writes a preference. The stored form is read from the entry's data,
    // because the visible text also holds the screen's name.
    connect(display_, &QComboBox::activated, this, [this](int index) {
        const ScreenChoice value = ScreenChoice::fromStored(toStdString(display_->itemData(index).toString()));
        editPreferences([&](Preferences& p) { p.screen = value; });
    });
    add(row("Allowed display", display_));

    customRegion_ = toggle("Limit movement to a custom region");
    // Unlike activated above, toggled also fires when code changes the box, which is why refresh()
    // blocks its signals.
    connect(customRegion_, &QCheckBox::toggled, this,
            [this](bool on) { editPreferences([&](Preferences& p) { p.customRegion = on; }); });
    add(customRegion_);

    // The captions and fields share one parent, so refresh() can grey them all with a single call.
    regionFields_ = new QWidget(this);
    auto* fields = new QHBoxLayout(regionFields_);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);
    for (int i = 0; i < 4; ++i) {
        auto* column = new QVBoxLayout;
        column->setSpacing(3);
        auto* caption = new QLabel(kRegionCaptions[i], regionFields_);
        auto* field = new QLineEdit(regionFields_);
        field->setFixedWidth(90);
        field->setPlaceholderText(kRegionCaptions[i]);
        field->setAccessibleName(kRegionCaptions[i]);
        caption->setBuddy(field);
        // editingFinished comes on Return and when the field loses the focus, so half-typed
        // numbers are not stored. The index is captured by value because the loop variable is gone
        // by then.
        connect(field, &QLineEdit::editingFinished, this, [this, i] { commitRegion(i); });
        region_[i] = field;
        column->addWidget(caption);
        column->addWidget(field);
        fields->addLayout(column);
    }
    fields->addStretch(1);
    add(regionFields_);
    regionNote_ =
        note("Region coordinates use the desktop's pointer coordinate system (top-left origin). Dorvo only moves "
             "while the cursor is already inside the allowed display and region. A 12-point edge margin avoids hot "
             "corners. No clicking or typing.");
    add(regionNote_);
    placeUnknownNote_ = note(kPointerPlaceUnknown);
    placeUnknownNote_->setObjectName(QStringLiteral("PointerPlaceUnknown"));
    add(placeUnknownNote_);

    // The display list follows the connected screens even when nothing in the controller changed.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this] { refreshDisplays(); });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] { refreshDisplays(); });
    // This comes last because it touches every control made above.
    refresh();
}

// Takes the text of one region field into the preferences. The modified mark is cleared before the
// write, since refresh() skips a focused field that still has it. After typing "12.6" the
// preference holds 12.6, and the next refresh shows "13".
void MovementTab::commitRegion(int field) {
    QLineEdit* edit = region_[field];
    auto value = parseRegion(edit->text());
    // The typing is done: from here on the field shows the setting.
    edit->setModified(false);
    if (!value) {
        // Text that is not a number changes nothing.
        edit->setText(regionText(regionField(model().preferences(), field)));
        return;
    }
    editPreferences([&](Preferences& p) { regionField(p, field) = *value; });
}

void MovementTab::refreshDisplays() {
    // Shown text and stored value of each entry.
    const QString cursorScreen = toQString(ScreenChoice::cursorScreen().stored());
    // The first entry, which follows the cursor's screen, is there even with no screens listed,
    // and its stored form is also its visible text.
    QList<std::pair<QString, QString>> entries = {{cursorScreen, cursorScreen}};
    const auto screens = model().screens();
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // Stored displays count from 1 while the list counts from 0, so the first screen becomes
        // display 1.
        const QString value = toQString(ScreenChoice::display(static_cast<std::int64_t>(i + 1)).stored());
        entries.append({value + QStringLiteral(": ") + toQString(screens[i].name), value});
    }
    // Clearing, adding and selecting entries emit index signals; they stay blocked until this
    // method returns.
    QSignalBlocker quiet(display_);
    // The count is compared first, so the loop reads only entries that both lists have. Text and
    // value are both checked, so a screen with a new name in the same place also leads to a
    // rebuild.
    bool same = display_->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i) {
        same = display_->itemText(i) == entries[i].first && display_->itemData(i).toString() == entries[i].second;
    }
    // Rebuilt only when the screens changed, so an open list is not pulled from under the user.
    if (!same) {
        display_->clear();
        for (const auto& [text, value] : entries) {
            display_->addItem(text, value);
        }
    }
    // This runs without a rebuild too, since the preference may have changed while the screens did
    // not. If display 3 is stored and only two screens are connected, findData() gives -1: the box
    // shows no choice and the preference stays as it is.
    display_->setCurrentIndex(display_->findData(toQString(model().preferences().screen.stored())));
}

void MovementTab::refresh() {
    const Preferences& p = model().preferences();
    interval_->showValue(static_cast<int>(model().interval()));
    distance_->showValue(static_cast<int>(model().distance()));
    pattern_->showValue(storedText(p.pattern));
    refreshDisplays();
    {
        // Without the blocker, setChecked() would emit toggled and its handler would write the
        // value straight back into the preferences. The inner braces end the blocking right after
        // the call.
        QSignalBlocker quiet(customRegion_);
        customRegion_->setChecked(p.customRegion);
    }
    // Where the desktop does not tell where the pointer is, the choices that need the place are shown greyed,
    // with the reason.
    const bool placeKnown = model().pointerPlaceKnown();
    display_->setEnabled(placeKnown);
    customRegion_->setEnabled(placeKnown);
    // Both conditions count: with the place unknown the box can stay ticked, yet the fields are
    // greyed.
    regionFields_->setEnabled(placeKnown && p.customRegion);
    regionNote_->setVisible(placeKnown);
    placeUnknownNote_->setVisible(!placeKnown);
    for (int i = 0; i < 4; ++i) {
        QLineEdit* field = region_[i];
        // A field being typed in keeps its text until the typing is committed.
        if (field->hasFocus() && field->isModified()) {
            continue;
        }
        const QString text = regionText(regionField(p, i));
        // setText() moves the text cursor to the end and drops the selection and the undo history,
        // so a field that already shows the right text is left alone.
        if (field->text() != text) {
            field->setText(text);
        }
    }
}

} // namespace dorvo
