#!/usr/bin/env python3
"""Two roads through the app, each printed step by step; the walk stops with exit code 1 at the
first step that fails. Started by walkthrough.sh.

The screen reader's road, over AT-SPI only (no pointer, no keys): sign in, mount a site, open the
dashboard, open a row's menu, switch tabs, read the credentials, sign out.

The keyboard's road, with key presses only (xdotool through XTEST; AT-SPI only reads where the
focus is): sign in, mount, open the dashboard, open and save a file, a row's menu, the Connect
tab, sign out.

It talks to the accessibility bus with the gdbus command line (no Python packages needed)."""
import os
import re
import subprocess
import sys
import time

STATE_FOCUSED = 12
STATE_SHOWING = 25
REGISTRY = ('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')
bus = ''


def run(args):
    r = subprocess.run(args, capture_output=True, text=True, timeout=30)
    if r.returncode != 0:
        raise RuntimeError(r.stderr.strip())
    return r.stdout.strip()


def call(node, method, *args):
    return run(['gdbus', 'call', '--address', bus, '--dest', node[0], '--object-path', node[1],
                '--method', method, *args])


def first_string(text):
    m = re.search(r"'((?:[^'\\]|\\.)*)'", text)
    return m.group(1).encode().decode('unicode_escape').encode('latin-1').decode('utf-8') if m else ''


def numbers(text):
    return [int(x) for x in re.findall(r'-?\d+', re.sub(r'u?int\d+', '', text))]


def name(node):
    return first_string(call(node, 'org.freedesktop.DBus.Properties.Get', 'org.a11y.atspi.Accessible', 'Name'))


def role(node):
    return first_string(call(node, 'org.a11y.atspi.Accessible.GetRoleName'))


def children(node):
    return re.findall(r"\('([^']+)', (?:objectpath )?'([^']+)'\)", call(node, 'org.a11y.atspi.Accessible.GetChildren'))


def states(node):
    words = numbers(call(node, 'org.a11y.atspi.Accessible.GetState'))
    return words[0] if words else 0


def showing(node):
    return bool(states(node) & (1 << STATE_SHOWING))


def actions(node):
    try:
        return re.findall(r"\('([^']*)', '[^']*', '[^']*'\)", call(node, 'org.a11y.atspi.Action.GetActions'))
    except RuntimeError:
        return []


def do(node, action):
    names = actions(node)
    if action not in names:
        raise RuntimeError(f'{name(node)!r} offers {names}, not {action}')
    call(node, 'org.a11y.atspi.Action.DoAction', str(names.index(action)))


def read(node):
    count = numbers(call(node, 'org.freedesktop.DBus.Properties.Get', 'org.a11y.atspi.Text', 'CharacterCount'))[0]
    return first_string(call(node, 'org.a11y.atspi.Text.GetText', '0', str(count)))


def matches(node, want_name):
    """want_name is a name, or a test of one."""
    return want_name(name(node)) if callable(want_name) else name(node) == want_name


def find_all(root, want_name, want_role=None):
    """The shown nodes below root with that name (and role name), breadth first."""
    found, queue, seen = [], [root], 0
    while queue and seen < 5000:
        node = queue.pop(0)
        seen += 1
        try:  # the tree changes while it is walked: a node gone meanwhile is passed over
            if node is not root and not showing(node):
                continue
            if node is not root and matches(node, want_name) and (want_role is None or role(node) == want_role):
                found.append(node)
            queue.extend(children(node))
        except RuntimeError:
            continue
    return found


def wait_for(root, want_name, want_role=None, timeout=60, where=None):
    deadline = time.time() + timeout
    while time.time() < deadline:
        nodes = [n for n in find_all(root, want_name, want_role) if where is None or where(n)]
        if nodes:
            return nodes[0]
        time.sleep(0.5)
    raise RuntimeError(f'no {want_role or "node"} named {want_name!r}')


def focused(root):
    """(role name, name) of each shown node with the focused state (a list and its current row both
    say so)."""
    found, queue, seen = [], [root], 0
    while queue and seen < 5000:
        node = queue.pop(0)
        seen += 1
        try:
            if node is not root:
                bits = states(node)
                if not bits & (1 << STATE_SHOWING):
                    continue
                if bits & (1 << STATE_FOCUSED):
                    found.append((role(node), name(node)))
            queue.extend(children(node))
        except RuntimeError:
            continue
    return found


def step(what):
    print('step:', what, flush=True)


def shot(label):
    """A picture of the screen into $ZUNO_WALK_SHOTS, when set (ImageMagick's import)."""
    folder = os.environ.get('ZUNO_WALK_SHOTS')
    if folder:
        time.sleep(0.5)
        run(['import', '-window', 'root', os.path.join(folder, label + '.png')])


def starts(prefix):
    return lambda text: text.startswith(prefix)


def press_key(*keys):
    run(['xdotool', 'key', '--delay', '60', *keys])
    time.sleep(0.3)


def type_text(text):
    run(['xdotool', 'type', '--delay', '40', text])
    time.sleep(0.3)


def focus_is(app, want_name, want_role=None):
    return any(matches_name(n, want_name) and (want_role is None or r == want_role) for r, n in focused(app))


def matches_name(text, want_name):
    return want_name(text) if callable(want_name) else text == want_name


def wait_focus(app, want_name, want_role=None, timeout=30):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if focus_is(app, want_name, want_role):
            return
        time.sleep(0.3)
    raise RuntimeError(f'the keyboard is not on {want_role or "a node"} {want_name!r} but on {focused(app)}')


def tab_to(app, want_name, want_role=None, limit=40):
    """Presses Tab until the keyboard is on that node."""
    for _ in range(limit):
        if focus_is(app, want_name, want_role):
            return
        press_key('Tab')
    raise RuntimeError(f'Tab never reached {want_role or "a node"} {want_name!r}; the keyboard is on {focused(app)}')


def main():
    global bus
    bus = first_string(run(['gdbus', 'call', '--session', '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus',
                            '--method', 'org.a11y.Bus.GetAddress']))
    app = None
    deadline = time.time() + 60
    while app is None and time.time() < deadline:
        app = next((c for c in children(REGISTRY) if 'vantry' in name(c).lower()), None)
        time.sleep(0.5)
    if app is None:
        raise RuntimeError('the app is not on the accessibility bus')

    step('welcome: press "Sign In"')
    do(wait_for(app, 'Sign In', 'push button'), 'Press')
    step('sign-in: fill the fields named "Username" and "Password" through EditableText, press "Login"')
    for field, value in (('Username', 'demo'), ('Password', 'demo1234')):
        call(wait_for(app, field, 'text'), 'org.a11y.atspi.EditableText.SetTextContents', value)
    do(wait_for(app, 'Login', 'push button'), 'Press')

    step('picker: press the card "Demo Shop, <its domain>", which mounts it')
    do(wait_for(app, starts('Demo Shop, '), 'push button'), 'Press')
    step('mounted-site sheet: press "Explore in app"')
    do(wait_for(app, 'Explore in app', 'push button', timeout=90), 'Press')

    step('dashboard: the row "index.html" opens its menu through its menu button')
    row = wait_for(app, 'index.html', 'list item')
    button = children(row)[0]
    print(f'  row actions {actions(row)}, its child: {role(button)} {name(button)!r}', flush=True)
    if name(button) != 'Menu: index.html':
        raise RuntimeError(f'the row\'s menu button is named {name(button)!r}')
    do(button, 'ShowMenu')
    step('row menu: press "Open"; the editor opens; press "Cancel"')
    do(wait_for(app, 'Open', 'menu item'), 'Press')
    wait_for(app, 'Editing: index.html', 'dialog')
    do(wait_for(app, 'Cancel', 'push button'), 'Press')

    step('tabs bar: toggle "Connect"')
    do(wait_for(app, 'Connect', 'page tab'), 'Toggle')
    step('Connect tab: read the credentials through the text interface')
    for field in ('WebDAV endpoint', 'Remote folder', 'Username'):
        print(f'  {field}: {read(wait_for(app, starts(field + ": "), "label"))!r}', flush=True)
    masked = read(wait_for(app, 'Secret token', 'label'))
    print(f'  Secret token: {len(masked)} dots' if set(masked) == {'\u2022'} else '  Secret token: NOT MASKED', flush=True)
    do(wait_for(app, 'Show', 'push button'), 'Press')
    wait_for(app, 'Hide', 'push button')
    shown = read(wait_for(app, starts('Secret token: '), 'label'))
    if not shown or set(shown) == {'\u2022'}:
        raise RuntimeError('the token stayed masked after the eye')
    print(f'  Secret token after the eye: readable, {len(shown)} characters', flush=True)

    step('sign out: "Switch site", the header\'s "Logout", then the dialog\'s "Logout"')
    do(wait_for(app, 'Switch site', 'push button'), 'Press')
    header = wait_for(app, 'Logout', 'push button')
    do(header, 'Press')
    dialog = wait_for(app, 'Logout', 'dialog', timeout=20)
    do(wait_for(dialog, 'Logout', 'push button', timeout=20), 'Press')
    wait_for(app, 'Sign In', 'push button', timeout=90)
    print('signed out: the welcome screen is back', flush=True)

    keyboard_road(app)


def keyboard_road(app):
    app_pid = os.environ.get('ZUNO_WALK_APP_PID', '')
    window = run(['xdotool', 'search', '--sync', '--onlyvisible', '--pid', app_pid]).split()[-1]
    run(['xdotool', 'windowfocus', '--sync', window])

    step('keys: Tab to "Sign In", Enter')
    tab_to(app, 'Sign In', 'push button')
    press_key('Return')
    step('keys: the sign-in screen starts in "Username"; type the name, Tab, the password, Tab to "Login", Space')
    wait_focus(app, 'Username', 'text')
    press_key('ctrl+a')
    type_text('demo')
    press_key('Tab')
    wait_focus(app, 'Password', 'text')
    press_key('ctrl+a')
    type_text('demo1234')
    tab_to(app, 'Login', 'push button')
    press_key('space')

    step('keys: the picker; Tab to the card "Demo Shop, <its domain>", Enter mounts it')
    wait_for(app, starts('Demo Shop, '), 'push button', timeout=60)
    tab_to(app, starts('Demo Shop, '), 'push button')
    press_key('Return')
    step('keys: the mounted-site sheet, a dialog named by its site, starts on its first action; Tab to "Explore in app", Enter')
    sheet = wait_for(app, 'Demo Shop', 'dialog', timeout=90)
    deadline = time.time() + 20
    while not any(r == 'push button' and n for r, n in focused(sheet)):
        if time.time() > deadline:
            raise RuntimeError(f'the sheet opened with the keyboard on {focused(app)}')
        time.sleep(0.3)
    print(f'  the keyboard is on {focused(sheet)}', flush=True)
    tab_to(app, 'Explore in app', 'push button')
    press_key('Return')

    step('keys: the dashboard starts on its list; Down to "index.html", Enter opens the editor')
    wait_focus(app, 'Drive', 'list', timeout=60)
    shot('1-dashboard-list')
    for _ in range(30):
        if focus_is(app, 'index.html', 'list item'):
            break
        press_key('Down')
    wait_focus(app, 'index.html', 'list item', timeout=5)
    press_key('Return')
    step('keys: the editor starts in its text; type, Ctrl+Tab leaves the text, Tab to "Save Changes", Enter')
    wait_focus(app, 'Editing: index.html', 'text')
    press_key('ctrl+End')
    type_text(' ')
    press_key('ctrl+Tab')
    if focus_is(app, 'Editing: index.html', 'text'):
        raise RuntimeError('Ctrl+Tab stayed in the text')
    tab_to(app, 'Save Changes', 'push button')
    press_key('Return')
    step('keys: saved, the keyboard is back on the row "index.html"; Right opens its menu, Escape closes it')
    wait_focus(app, 'index.html', 'list item', timeout=30)
    shot('2-saved-back-on-row')
    press_key('Right')
    wait_for(app, 'Open', 'menu item', timeout=10)
    press_key('Escape')
    time.sleep(0.5)
    run(['xdotool', 'windowfocus', '--sync', window])
    wait_focus(app, 'index.html', 'list item', timeout=10)

    step('keys: Tab to the tabs bar\'s "Drive", Right switches to "Connect"')
    tab_to(app, 'Drive', 'page tab')
    press_key('Right')
    wait_focus(app, 'Connect', 'page tab')
    print(f'  WebDAV endpoint: {read(wait_for(app, starts("WebDAV endpoint: "), "label"))!r}', flush=True)
    step('keys: Tab to the token\'s "Show", Space shows the token; its name now carries the value')
    tab_to(app, 'Show', 'push button')
    press_key('space')
    wait_focus(app, 'Hide', 'push button')
    wait_for(app, starts('Secret token: '), 'label')
    shot('3-connect-hide')

    step('keys: Tab to "Switch site", Enter; the picker starts on "Logout"; Enter asks, on "Cancel"; Tab, Enter')
    tab_to(app, 'Switch site', 'push button')
    press_key('Return')
    wait_focus(app, 'Logout', 'push button')
    press_key('Return')
    wait_for(app, 'Logout', 'dialog', timeout=20)
    wait_focus(app, 'Cancel', 'push button')
    shot('4-logout-question')
    press_key('Tab')
    wait_focus(app, 'Logout', 'push button')
    press_key('Return')
    wait_for(app, 'Sign In', 'push button', timeout=90)
    print('keys: signed out, the welcome screen is back', flush=True)


try:
    main()
except Exception as e:  # noqa: BLE001 - any failure ends the walk with its reason
    print('FAILED:', e, flush=True)
    sys.exit(1)
