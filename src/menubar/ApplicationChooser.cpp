// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/ApplicationChooser.h"

#include "platform/RegularFile.h"
#include "platform/linux/posix/IconThemeFiles.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QIconEngine>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace dorvo {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

constexpr std::size_t kMaximumIconBytes = 4 * 1024 * 1024;
constexpr int kIconSize = 24;

// Theme icons are looked up by name here, not by QIcon::fromTheme, which opens the files it finds with a
// blocking open: a FIFO in an icon folder would hang the chooser.
std::shared_ptr<IconThemeFiles> sessionIconThemes() {
    return std::make_shared<IconThemeFiles>(IconThemeFiles::forSession());
}

// An icon read from a file, found the first time the icon is drawn (a list asks for the icons it shows only),
// and read only when it is a regular file: an entry whose icon names a FIFO or a device must not hang the
// chooser. Without a file, or with one that holds no picture, it draws the fallback (when there is one).
class RegularFileIconEngine : public QIconEngine {
public:
    using Locate = std::function<std::optional<std::filesystem::path>()>;
    RegularFileIconEngine(Locate locate, Locate fallback)
        : locate_(std::move(locate)), fallback_(std::move(fallback)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    // Never null before the file is read: a list asks before it draws, and the read waits for the drawing.
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new RegularFileIconEngine(*this); }
    QString key() const override { return QStringLiteral("dorvo-regular-file"); }

private:
    static std::optional<QIcon> read(const Locate& locate) {
        if (!locate) {
            return std::nullopt;
        }
        auto path = locate();
        if (!path) {
            return std::nullopt;
        }
        auto bytes = readRegularFile(*path, kMaximumIconBytes);
        QPixmap picture;
        if (!bytes ||
            !picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<uint>(bytes->size()))) {
            return std::nullopt;
        }
        return QIcon(picture);
    }

    const QIcon& icon() {
        if (!loaded_) {
            loaded_ = read(locate_);
            if (!loaded_) {
                loaded_ = read(fallback_).value_or(QIcon());
            }
        }
        return *loaded_;
    }

    Locate locate_;
    Locate fallback_;
    std::optional<QIcon> loaded_;
};

} // namespace

QIcon ApplicationChooser::iconFor(const QString& icon) {
    return iconFor(icon, sessionIconThemes());
}

QIcon ApplicationChooser::iconFor(const QString& icon, std::shared_ptr<IconThemeFiles> themes) {
    const std::string theme = QIcon::themeName().toStdString();
    RegularFileIconEngine::Locate fallback = [themes, theme] {
        return themes->find("application-x-executable", theme, kIconSize);
    };
    if (icon.isEmpty()) {
        return QIcon(new RegularFileIconEngine(fallback, {}));
    }
    if (QFileInfo(icon).isAbsolute()) {
        return QIcon(new RegularFileIconEngine(
            [path = icon.toStdString()] { return std::optional(std::filesystem::path(path)); }, fallback));
    }
    return QIcon(new RegularFileIconEngine(
        [themes, theme, name = icon.toStdString()] { return themes->find(name, theme, kIconSize); }, fallback));
}

ApplicationChooser::ApplicationChooser(const QString& title, std::vector<ApplicationChoice> choices, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title.isEmpty() ? QStringLiteral("Choose an application") : title);
    setModal(true);
    resize(420, 480);

    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search"));
    search_->setClearButtonEnabled(true);
    list_ = new QListWidget(this);
    list_->setIconSize(QSize(kIconSize, kIconSize));
    list_->setUniformItemSizes(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(search_);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);

    std::stable_sort(choices.begin(), choices.end(), [](const ApplicationChoice& a, const ApplicationChoice& b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    auto themes = sessionIconThemes(); // one lookup for the list: each theme's index is read once
    for (const auto& choice : choices) {
        auto* item = new QListWidgetItem(iconFor(choice.icon, themes), choice.name, list_);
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
