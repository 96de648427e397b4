# SPDX-License-Identifier: GPL-3.0-or-later
# Finding the panel's "Activate Dorvo" button in a picture of the panel (sourced by scripts/demo and the idle
# benches, which click it as a user does).

# amber_button_y PNG: the middle of the amber button, or nothing. It is found down the column 60 points in,
# where nothing else in the panel is amber.
amber_button_y() {
    convert "$1" -crop 1x660+60+0 +repage txt:- |
        awk -F'[(),]' 'NR > 1 && $3 > 200 && $4 > 140 && $4 < 200 && $5 < 80 { print $2 }' |
        awk 'NR == 1 { first = $1 } { last = $1 } END { if (NR) print int((first + last) / 2) }'
}
