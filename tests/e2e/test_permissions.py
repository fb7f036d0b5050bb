"""Permission requests: a prompt above the page names the asking frame's origin with Allow and
Block; the answer is remembered for that origin in the browser profile and holds after a restart;
closing the prompt refuses once; allowed notifications reach the desktop's notification service.
Prompts are answered with the pointer, as a user would."""
import os
import unittest

from ordavin_e2e import HERE, E2ETestCase, binary, harness_args, send_close_request, wait_for_window
from window_ui import UiProbe, wait_json_lines

# The page's results go into its title, "name=value" sorted by name; rows of 60 pixels from the
# top are its buttons.
PAGE = '''<title>start</title>
<style>body {{ margin: 0 }} button {{ display: block; height: 60px; width: 400px }}</style>
<button id="notify">notify</button>
<button id="media">camera and microphone</button>
<iframe allow="geolocation" src="http://localhost:{port}/frame.html"></iframe>
<script>
const results = {{}};
function report(name, value) {{
  results[name] = value;
  document.title = Object.keys(results).sort().map(key => key + '=' + results[key]).join(' ');
}}
report('at-load', Notification.permission);
notify.onclick = async () => {{
  const answer = await Notification.requestPermission();
  report('notifications', answer);
  if (answer === 'granted') new Notification('From the page', {{ body: 'hello' }});
}};
let asked = 0;
media.onclick = () => navigator.mediaDevices.getUserMedia({{ audio: true, video: true }}).then(
  () => report('media' + ++asked, 'ok'), e => report('media' + ++asked, e.name));
addEventListener('message', event => report('geolocation', event.data));
</script>'''
FRAME = '''<script>
navigator.geolocation.getCurrentPosition(() => parent.postMessage('position', '*'),
                                         error => parent.postMessage(String(error.code), '*'));
</script>'''


class Permissions(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.server.route('/page.html', lambda r: (200, {'Content-Type': 'text/html'},
                                                   PAGE.format(port=self.server.port).encode()))
        self.server.route('/frame.html', lambda r: (200, {'Content-Type': 'text/html'}, FRAME.encode()))
        self.page_origin = self.server.origin
        self.frame_origin = f'http://localhost:{self.server.port}'
        self.run_env = self.env()
        self.notifications = os.path.join(self._temp, 'notifications.jsonl')
        self.start_service()

    def start_service(self):
        self.start_session_bus(self.run_env)
        self.service_log = os.path.join(self._temp, 'notification_server.log')
        service = self.start(['/usr/bin/python3', os.path.join(HERE, 'notification_server.py'), self.notifications,
                              self.service_log], env=self.run_env)
        self.assertEqual(service.stdout.readline().strip(), 'ready')

    def bus_logs(self):
        calls = '(none)'
        if os.path.exists(self.service_log):
            with open(self.service_log, encoding='utf-8') as f:
                calls = f.read()[-4000:]
        return f'calls the notification service saw:\n{calls}\nthe session bus printed:\n{self.bus_log()}'

    def start_probe(self):
        process = self.start([binary('ORDAVIN_UI_PROBE'), *harness_args(self.server.url('/page.html'))],
                             env=self.run_env)
        return UiProbe(process, self.display)

    def close(self, ui):
        send_close_request(self.display, wait_for_window(self.display, ui.process.pid)[0])
        self.assertEqual(ui.wait_exit(), 0)

    def test_prompts_name_the_asking_origin_and_answers_hold_after_a_restart(self):
        ui = self.start_probe()
        # The frame asks for the location: the prompt names the frame's origin, not the page's.
        ui.wait_label(f'{self.frame_origin} wants to know your location')
        ui.click('Block')
        ui.wait(lambda s: 'geolocation=1' in s['pages'][0]['title'], 'the location refused')

        ui.click_page(100, 30)
        ui.wait_label(f'{self.page_origin} wants to show notifications')
        ui.click('Allow')
        ui.wait(lambda s: 'notifications=granted' in s['pages'][0]['title'], 'notifications allowed')
        shown = wait_json_lines(self.notifications, 'a notification on the desktop',
                                detail=lambda: f'log: {ui.logs[-10:]}; other stderr: {"".join(ui.other[-20:])}; '
                                f'{self.bus_logs()}')
        self.assertEqual([{key: n[key] for key in ('app', 'summary', 'body')} for n in shown],
                         [{'app': 'Ordavin', 'summary': 'From the page', 'body': 'hello'}])

        # Closing the prompt refuses this once and remembers nothing: the next call asks again.
        ui.click_page(100, 90)
        ui.wait_label(f'{self.page_origin} wants to use your camera and microphone')
        ui.click('window-close-symbolic')
        ui.wait(lambda s: 'media1=NotAllowedError' in s['pages'][0]['title'], 'the camera refused once')
        ui.click_page(100, 90)
        ui.wait_label(f'{self.page_origin} wants to use your camera and microphone')
        ui.click('Allow')
        ui.wait(lambda s: 'media2=ok' in s['pages'][0]['title'], 'the camera allowed')
        self.close(ui)

        # After a restart every answer holds and nobody is asked: the page sees them at once.
        ui = self.start_probe()
        ui.wait(lambda s: s['pages'] and 'at-load=granted' in s['pages'][0]['title']
                and 'geolocation=1' in s['pages'][0]['title'], 'the remembered answers at load')
        ui.click_page(100, 90)
        ui.wait(lambda s: 'media1=ok' in s['pages'][0]['title'], 'the camera allowed without asking')
        prompts = [label for s in ui.snapshots for label in s['labels'] if 'wants to' in label]
        self.assertEqual(prompts, [])
        self.close(ui)


if __name__ == '__main__':
    unittest.main()
