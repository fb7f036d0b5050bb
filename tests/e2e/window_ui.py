"""Reading a running ordavin-ui-probe (tests/e2e/ui_probe.cpp): what the window shows besides the
page (its bars' texts and buttons, the web views' page titles) and the host's log records, as the
probe reports them on stderr. Buttons are clicked with the real pointer (xdotool), as a user
would.
"""
import json
import os
import threading
import time

from ordavin_e2e import xdotool


def wait_json_lines(path, what, timeout=60, detail=None):
    """The JSON lines a stand-in for a desktop service wrote to `path`, once there is one;
    detail() adds to the failure message."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path, encoding='utf-8') as f:
                records = [json.loads(line) for line in f if line.strip()]
            if records:
                return records
        time.sleep(0.1)
    raise AssertionError(f'{what} never happened' + (f'; {detail()}' if detail else ''))


class UiProbe:
    def __init__(self, process, display):
        self.process = process
        self.display = display
        self.snapshots = []
        self.logs = []
        self.page_values = []
        self.other = []
        self._changed = threading.Condition()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stderr:
            kind, _, rest = line.partition(': ')
            with self._changed:
                if kind == 'ui':
                    self.snapshots.append(json.loads(rest))
                elif kind == 'log':
                    self.logs.append(json.loads(rest))
                elif kind == 'page':
                    self.page_values.append(json.loads(rest))
                else:
                    self.other.append(line)
                self._changed.notify_all()
        self.process.stderr.close()
        with self._changed:
            self._changed.notify_all()

    @property
    def latest(self):
        with self._changed:
            return self.snapshots[-1] if self.snapshots else {'labels': [], 'buttons': [], 'progress': [],
                                                              'pages': [], 'windows': []}

    def wait(self, predicate, what, timeout=90):
        """The first snapshot (the latest one first) for which predicate holds."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                if self.snapshots and predicate(self.snapshots[-1]):
                    return self.snapshots[-1]
                remaining = deadline - time.monotonic()
                if remaining <= 0 or (self.process.poll() is not None and not self._reader.is_alive()):
                    break
                self._changed.wait(min(remaining, 0.5))
        raise AssertionError(f'the window never showed {what}; last snapshot: {self.latest}; '
                             f'log: {self.logs[-10:]}; other stderr: {"".join(self.other[-20:])}')

    def wait_label(self, text, timeout=90):
        """Waits for a label containing `text`."""
        return self.wait(lambda s: any(text in label for label in s['labels']), f'a label with {text!r}', timeout)

    def wait_page_title(self, title, timeout=90):
        return self.wait(lambda s: any(page['title'] == title for page in s['pages']), f'a page titled {title!r}',
                         timeout)

    def wait_log(self, predicate, what, timeout=90):
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                found = [record for record in self.logs if predicate(record)]
                if found:
                    return found
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    break
                self._changed.wait(min(remaining, 0.5))
        raise AssertionError(f'no log record {what}; log: {self.logs}')

    def wait_page_value(self, predicate, what, timeout=90):
        """The first value of the page script (ORDAVIN_UI_PROBE_PAGE_SCRIPT, reported after each
        finished load) for which predicate holds."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                found = [record.get('value') for record in self.page_values if predicate(record.get('value'))]
                if found:
                    return found[-1]
                remaining = deadline - time.monotonic()
                if remaining <= 0 or (self.process.poll() is not None and not self._reader.is_alive()):
                    break
                self._changed.wait(min(remaining, 0.5))
        raise AssertionError(f'no page showed {what}; pages: {self.page_values[-5:]}; log: {self.logs[-10:]}')

    def wait_line(self, line, timeout=90):
        """Waits for a line of the probe's stderr that is none of the reports above (e.g. 'network: off')."""
        deadline = time.monotonic() + timeout
        with self._changed:
            while True:
                if line + '\n' in self.other:
                    return
                remaining = deadline - time.monotonic()
                if remaining <= 0 or (self.process.poll() is not None and not self._reader.is_alive()):
                    break
                self._changed.wait(min(remaining, 0.5))
        raise AssertionError(f'the probe never said {line!r}; other stderr: {"".join(self.other[-20:])}')

    def buttons(self, label):
        return [b for b in self.latest['buttons'] if b['label'] == label]

    def click(self, label, index=0):
        """Clicks the button (the index-th of that label, top to bottom) with the pointer."""
        found = self.wait(lambda s: len([b for b in s['buttons'] if b['label'] == label]) > index,
                          f'a button {label!r}')
        button = sorted((b for b in found['buttons'] if b['label'] == label), key=lambda b: b['y'])[index]
        xdotool(self.display, 'mousemove', button['x'], button['y'])
        time.sleep(0.2)
        xdotool(self.display, 'click', 1)

    def click_page(self, x, y):
        """Clicks a point of the page (CSS pixels from the web view's top-left corner, at scale 1)."""
        page = self.wait(lambda s: s['pages'], 'a web view')['pages'][0]
        xdotool(self.display, 'mousemove', page['x'] + x, page['y'] + y)
        time.sleep(0.2)
        xdotool(self.display, 'click', 1)

    def wait_exit(self, timeout=60):
        """The exit status, once the process has ended (its stderr stays with the probe)."""
        status = self.process.wait(timeout)
        self._reader.join(timeout)
        return status
