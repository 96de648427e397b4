// SPDX-License-Identifier: GPL-3.0-or-later
#include "menubar/ModalDialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <vector>

namespace dorvo {

// Shows the application's two modal dialogs and turns the user's answer into a plain value. Each
// dialog lives on the stack and blocks in exec() until it is closed. An alert answers with a
// button number counted from 1000 in request order, plus the checkbox state. The save dialog
// answers with a path or nothing, and writes no file itself.
AlertResponse ModalDialogs::runAlert(const AlertRequest& request) {
    QMessageBox box;
    box.setObjectName(QString::fromLatin1(alertName));
    box.setWindowTitle(QStringLiteral("Dorvo"));
    box.setIcon(QMessageBox::Information);
    box.setText(QString::fromStdString(request.messageText));
    box.setInformativeText(QString::fromStdString(request.informativeText));

    std::vector<QAbstractButton*> buttons;
    // The fallback title guarantees at least one button, which front() and back() below rely on.
    std::vector<std::string> titles = request.buttons.empty() ? std::vector<std::string>{"OK"} : request.buttons;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // The first button is the default one; the last of several is the one Escape and closing press.
        QMessageBox::ButtonRole role = QMessageBox::ActionRole;
        // Testing the first position first makes a lone button the accepting one; three buttons
        // become accept, action and reject.
        if (i == 0) {
            role = QMessageBox::AcceptRole;
        } else if (i + 1 == titles.size()) {
            role = QMessageBox::RejectRole;
        }
        buttons.push_back(box.addButton(QString::fromStdString(titles[i]), role));
    }
    box.setDefaultButton(static_cast<QPushButton*>(buttons.front()));
    box.setEscapeButton(buttons.back());

    QCheckBox* suppression = nullptr;
    if (request.suppressionTitle) {
        suppression = new QCheckBox(QString::fromStdString(*request.suppressionTitle));
        box.setCheckBox(suppression); // the box owns it
    }

    box.exec();

    AlertResponse response;
    // Starts from the last button, the Escape one, in case no button matches: with three buttons
    // that is 1002, while clicking the second gives 1001.
    response.button = 1000 + static_cast<int>(buttons.size()) - 1;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) {
            response.button = 1000 + static_cast<int>(i);
        }
    }
    // Without a suppression title there is no checkbox, and the answer is false.
    response.suppressed = suppression != nullptr && suppression->isChecked();
    return response;
}

std::optional<QString> ModalDialogs::runSaveDialog(const SavePanelRequest& request) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents folder is unknown or does not exist.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        folder = QDir::homePath();
    }
    QFileDialog dialog(nullptr, QStringLiteral("Export Dorvo settings"), folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (request.jsonOnly) {
        dialog.setNameFilter(QStringLiteral("JSON (*.json)"));
        // A name typed without an extension gets this one: "shift" becomes "shift.json".
        dialog.setDefaultSuffix(QStringLiteral("json"));
    }
    dialog.selectFile(QString::fromStdString(request.nameFieldValue));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    QStringList files = dialog.selectedFiles();
    // An accepted dialog without a usable path counts as cancelled.
    if (files.isEmpty() || files.front().isEmpty()) {
        return std::nullopt;
    }
    return files.front();
}

} // namespace dorvo
