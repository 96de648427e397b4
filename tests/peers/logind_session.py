# SPDX-License-Identifier: GPL-3.0-or-later
'''dbusmock template: logind with our session c1 already in place

The stock logind template plus GetSessionByPID (every process is in session c1) and session c1 on seat0,
set up before the mock answers its first call, so a client that looks for its session as soon as logind
appears finds it. Parameters: {"Active": false} for a session that is switched away (default true);
{"StallMs": N} for a logind that owns its name but answers nothing for N milliseconds after it (one that is
slow to start after a restart).
Start with: python3 -m dbusmock --template tests/peers/logind_session.py [-p '{"Active": false}']
'''

import time

import dbus

import dbusmock.templates.logind as stock
from dbusmock.templates.logind import *  # noqa: F401,F403 (the template's D-Bus methods)

BUS_NAME = stock.BUS_NAME
MAIN_OBJ = stock.MAIN_OBJ
MAIN_IFACE = stock.MAIN_IFACE
SYSTEM_BUS = True


def load(mock, parameters):
    stock.load(mock, parameters)
    mock.AddMethod(MAIN_IFACE, 'GetSessionByPID', 'u', 'o', 'ret = "/org/freedesktop/login1/session/c1"')
    mock.AddSession('c1', 'seat0', dbus.UInt32(1000), 'dorvo', parameters.get('Active', True))
    # dbusmock owns the name before it loads the template: nothing is answered while this sleeps.
    time.sleep(parameters.get('StallMs', 0) / 1000)
