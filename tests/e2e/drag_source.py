#!/usr/bin/python3
"""A drag source in a process of its own: a small window at the top-left corner of the screen
that offers one file as text/uri-list when a drag starts on it. Prints "mapped" once the window
is on the screen.

  /usr/bin/python3 drag_source.py FILE

Uses Debian's GTK bindings (python3-gi, gir1.2-gtk-3.0), hence /usr/bin/python3.
"""
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    uri = GLib.filename_to_uri(sys.argv[1], None)
    window = Gtk.Window(title='drag source')
    window.set_default_size(150, 100)
    window.move(0, 0)
    box = Gtk.EventBox()
    window.add(box)
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new('text/uri-list', 0, 0)],
                        Gdk.DragAction.COPY)

    def data_get(_widget, _context, data, _info, _time):
        data.set_uris([uri])

    box.connect('drag-data-get', data_get)
    window.connect('destroy', Gtk.main_quit)

    def mapped(_widget, _event):
        print('mapped', flush=True)  # on the screen, taking input: the test may start its drag
        return False
    window.connect('map-event', mapped)
    window.show_all()
    Gtk.main()


if __name__ == '__main__':
    main()
