// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QString>
#include <array>

namespace dorvo {

// The tray item's square pictures: the mascot's head with the state as a badge in the bottom-right corner
// (green while working, red on a break), and a one-colour form of it for panels that show symbolic icons (a
// solid dot while working, a hollow ring on a break). Each size is drawn afresh from the shapes, with outlines
// and eyes kept at least a pixel wide and the badge on whole pixels, so that no size is another one scaled.
// Sizes are in pixels. The pictures paint into QImage only, so they need no QGuiApplication.
namespace TrayIcons {
// The pixel sizes drawn: the tray slots of 16, 22, 24 and 32 and their double-density forms.
inline constexpr std::array<int, 7> sizes{16, 22, 24, 32, 44, 48, 64};
// The colour of the one-colour form (hosts that show it recolour it to their panel's text colour).
inline constexpr unsigned int symbolicRgb = 0xbebebe;

// The badge's square in the bottom-right corner of a picture of `size` pixels, in pixels.
struct Badge {
    QRect rect; // its square, flush with the corner
    int ring;   // the dark ring's width in colour; the ring's width on a break in one colour
    int gap;    // the cleared margin around it in the one-colour form
};
Badge badge(int size);

// The picture in colour, `size` × `size` pixels, ARGB32 premultiplied.
QImage colour(bool running, int size);
// The one-colour picture: every pixel is symbolicRgb, only the alpha varies.
QImage symbolic(bool running, int size);
// The one-colour picture as SVG, on a 16-unit square.
QByteArray symbolicSvg(bool running);
// Every size in colour, for the XEmbed tray and the item's IconPixmap.
QIcon icon(bool running);

// The icon-theme names: app.dorvo.Dorvo-working / app.dorvo.Dorvo-break, and each with "-symbolic".
QString iconName(bool running);
QString symbolicIconName(bool running);
// Whether the desktop named by $XDG_CURRENT_DESKTOP (a colon-separated list) shows its tray in a bar of symbolic
// icons that takes an item's name as given (GNOME's top bar): there the item names its symbolic form. Elsewhere it
// names the colour form, and hosts that want the symbolic one find it under the same name with "-symbolic".
bool prefersSymbolic(const QString& currentDesktop);
// The name the item gives hosts on `currentDesktop`.
QString itemIconName(bool running, const QString& currentDesktop);

// Writes a hicolor-style theme of both states into `folder` (folder/hicolor/index.theme, <n>x<n>/status/*.png
// for every size and both forms, scalable/status/*-symbolic.svg). False when a file could not be written.
bool writeTheme(const QString& folder);
// The folder to give hosts as the item's IconThemePath: the installed theme beside the program's pictures
// (<resources>/icons, when its hicolor/index.theme reads as a theme), else one written now into the user's
// runtime folder. Empty when neither is there (hosts then use the pictures sent with the item).
QString themeFolder();
// The theme in `folder`, written unless the `stamp` that a complete writing left there is the same (the same
// program wrote it). The folder, or empty when it cannot be written.
QString writtenTheme(const QString& folder, const QByteArray& stamp);
} // namespace TrayIcons

} // namespace dorvo
