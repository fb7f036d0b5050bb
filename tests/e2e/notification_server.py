#!/usr/bin/python3
"""Stands in for the desktop's notification service (org.freedesktop.Notifications) on the session
bus named by DBUS_SESSION_BUS_ADDRESS: each Notify call is appended to the file given as the one
argument, as a JSON line {"app", "summary", "body", "id", "actions"}; every call, with its time and
caller, and any error go to the file given as the second. Prints "ready" once it owns the name.
A line "click ID" on its standard input is the user's click on notification ID: the service
sends ActionInvoked(ID, "default"), as a desktop's notification daemon does.
Needs Debian's python3-gi (run it with /usr/bin/python3)."""
import json
import sys
import time

from gi.repository import Gio, GLib

INTERFACE = '''<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg type="as" direction="out"/></method>
  <method name="Notify">
    <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
    <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
    <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
  </method>
  <method name="CloseNotification"><arg type="u" direction="in"/></method>
  <method name="GetServerInformation">
    <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
    <arg type="s" direction="out"/>
  </method>
  <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
</interface></node>'''

record_file = sys.argv[1]
sys.stderr = open(sys.argv[2], 'a', encoding='utf-8', buffering=1)
next_id = [0]


def on_call(connection, sender, path, interface, method, parameters, invocation):
    print(f'{time.strftime("%H:%M:%S")} {method} from {sender}', file=sys.stderr)
    if method == 'Notify':
        app, _, _, summary, body, actions = parameters.unpack()[:6]
        next_id[0] += 1
        with open(record_file, 'a', encoding='utf-8') as f:
            f.write(json.dumps({'app': app, 'summary': summary, 'body': body, 'id': next_id[0],
                                'actions': list(actions)}) + '\n')
        invocation.return_value(GLib.Variant('(u)', (next_id[0],)))
    elif method == 'GetCapabilities':
        invocation.return_value(GLib.Variant('(as)', (['body', 'actions'],)))
    elif method == 'GetServerInformation':
        invocation.return_value(GLib.Variant('(ssss)', ('stand-in', 'ordavin tests', '1', '1.2')))
    else:
        invocation.return_value(None)


bus = []


def on_bus(connection, name):
    info = Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0]
    connection.register_object('/org/freedesktop/Notifications', info, on_call, None, None)
    bus.append(connection)


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        return False  # no more commands (standard input closed or not given)
    words = line.split()
    if len(words) == 2 and words[0] == 'click' and bus:
        print(f'{time.strftime("%H:%M:%S")} click on {words[1]}', file=sys.stderr)
        bus[0].emit_signal(None, '/org/freedesktop/Notifications', 'org.freedesktop.Notifications', 'ActionInvoked',
                           GLib.Variant('(us)', (int(words[1]), 'default')))
        bus[0].flush_sync(None)
    return True


GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                  GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)


def on_name(connection, name):
    print('ready', flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, 'org.freedesktop.Notifications', Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *args: sys.exit('lost the name'))
GLib.MainLoop().run()
