#include "menubar/ApplicationChooser.h"

#include "platform/RegularFile.h"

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
#include <optional>

namespace dorvo {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;

constexpr std::size_t kMaximumIconBytes = 4 * 1024 * 1024;

QIcon fallbackIcon() {
    return QIcon::fromTheme(QStringLiteral("application-x-executable"));
}

// An icon named by its file (Icon=/path/to/picture). The file is read the first time the icon is drawn, and
// only when it is a regular file: an entry whose Icon= names a FIFO or a device must not hang the chooser.
class RegularFileIconEngine : public QIconEngine {
public:
    explicit RegularFileIconEngine(QString path) : path_(std::move(path)) {}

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
    const QIcon& icon() {
        if (!loaded_) {
            loaded_ = fallbackIcon();
            if (auto bytes = readRegularFile(path_.toStdString(), kMaximumIconBytes)) {
                QPixmap picture;
                if (picture.loadFromData(reinterpret_cast<const uchar*>(bytes->data()),
                                         static_cast<uint>(bytes->size()))) {
                    loaded_ = QIcon(picture);
                }
            }
        }
        return *loaded_;
    }

    QString path_;
    std::optional<QIcon> loaded_;
};

} // namespace

QIcon ApplicationChooser::iconFor(const QString& icon) {
    if (icon.isEmpty()) {
        return fallbackIcon();
    }
    if (QFileInfo(icon).isAbsolute()) {
        return QIcon(new RegularFileIconEngine(icon));
    }
    return QIcon::fromTheme(icon, fallbackIcon());
}

namespace {} // namespace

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
