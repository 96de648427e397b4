# SPDX-License-Identifier: GPL-3.0-or-later
'''dbusmock template: power-profiles-daemon under its newer bus name

Debian's dbusmock knows the daemon only as net.hadess.PowerProfiles; newer daemons also answer as
org.freedesktop.UPower.PowerProfiles with the same interface. This serves the stock template's object there.
Start with: python3 -m dbusmock --template tests/peers/upower_power_profiles.py [-p '{"ActiveProfile": ...}']
'''

import dbusmock.templates.power_profiles_daemon as stock

BUS_NAME = 'org.freedesktop.UPower.PowerProfiles'
MAIN_OBJ = '/org/freedesktop/UPower/PowerProfiles'
MAIN_IFACE = 'org.freedesktop.UPower.PowerProfiles'
SYSTEM_BUS = True


def load(mock, parameters):
    stock.MAIN_IFACE = MAIN_IFACE
    stock.load(mock, parameters)
