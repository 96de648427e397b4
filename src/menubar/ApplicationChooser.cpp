#include "menubar/ApplicationChooser.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace dorvo {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

QIcon iconFor(const QString& icon) {
    if (icon.isEmpty()) {
        return QIcon::fromTheme(QStringLiteral("application-x-executable"));
    }
    if (QFileInfo(icon).isAbsolute()) {
        return QIcon(icon);
    }
    return QIcon::fromTheme(icon, QIcon::fromTheme(QStringLiteral("application-x-executable")));
}

} // namespace

ApplicationChooser::ApplicationChooser(const QString& title, std::vector<ApplicationChoice> choices, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title.isEmpty() ? QStringLiteral("Choose an application") : title);
    setModal(true);
    resize(420, 480);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    list_ = new QListWidget(this);
    list_->setIconSize(QSize(24, 24));
    list_->setUniformItemSizes(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);

    std::stable_sort(choices.begin(), choices.end(), [](const ApplicationChoice& a, const ApplicationChoice& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    for (const auto& choice : choices) {
        auto* item = new QListWidgetItem(iconFor(choice.icon), choice.name, list_);
        item->setData(kPathRole, choice.entryPath);
        item->setToolTip(choice.entryPath);
    }

    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    open->setEnabled(false);
    connect(list_, &QListWidget::currentItemChanged, this,
            [open](QListWidgetItem* current) { open->setEnabled(current != nullptr && !current->isHidden()); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        list_->setCurrentItem(item);
        accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (!chosenPath().isEmpty()) {
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(search_, &QLineEdit::textChanged, this, &ApplicationChooser::filter);
    // Return in the search field opens the one shown first.
    connect(search_, &QLineEdit::returnPressed, this, [this] {
        if (!chosenPath().isEmpty()) {
            accept();
        }
    });
    search_->setFocus();
}

void ApplicationChooser::filter(const QString& text) {
    QListWidgetItem* first = nullptr;
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem* item = list_->item(row);
        bool matches = item->text().contains(text.trimmed(), Qt::CaseInsensitive);
        item->setHidden(!matches);
        if (matches && !first) {
            first = item;
        }
    }
    QListWidgetItem* current = list_->currentItem();
    if (!current || current->isHidden()) {
        list_->setCurrentItem(first);
    }
}

QString ApplicationChooser::chosenPath() const {
    QListWidgetItem* item = list_->currentItem();
    if (!item || item->isHidden()) {
        return {};
    }
    return item->data(kPathRole).toString();
}

} // namespace dorvo
