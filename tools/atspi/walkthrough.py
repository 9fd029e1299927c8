#!/usr/bin/env python3
"""The road a screen-reader user takes, over AT-SPI only (no pointer, no keys): sign in, mount a
site, open the dashboard, open a row's menu, switch tabs, read the credentials, sign out. It talks
to the accessibility bus with the gdbus command line (no Python packages needed), prints each step
and stops with exit code 1 at the first one that fails. Started by walkthrough.sh."""
import re
import subprocess
import sys
import time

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


def showing(node):
    words = numbers(call(node, 'org.a11y.atspi.Accessible.GetState'))
    return len(words) > 0 and bool(words[0] & (1 << STATE_SHOWING))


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


def find_all(root, want_name, want_role=None):
    """The shown nodes below root with that name (and role name), breadth first."""
    found, queue, seen = [], [root], 0
    while queue and seen < 5000:
        node = queue.pop(0)
        seen += 1
        try:  # the tree changes while it is walked: a node gone meanwhile is passed over
            if node is not root and not showing(node):
                continue
            if node is not root and name(node) == want_name and (want_role is None or role(node) == want_role):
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


def step(what):
    print('step:', what, flush=True)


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

    step('picker: press the card "Demo Shop", which mounts it')
    do(wait_for(app, 'Demo Shop', 'push button'), 'Press')
    step('mounted-site sheet: press "Explore in app"')
    do(wait_for(app, 'Explore in app', 'push button', timeout=90), 'Press')

    step('dashboard: the row "index.html" opens its menu through its menu button')
    row = wait_for(app, 'index.html', 'list item')
    button = children(row)[0]
    print(f'  row actions {actions(row)}, its child: {role(button)} {name(button)!r}', flush=True)
    do(button, 'ShowMenu')
    step('row menu: press "Open"; the editor opens; press "Cancel"')
    do(wait_for(app, 'Open', 'menu item'), 'Press')
    wait_for(app, 'Editing: index.html', 'label')
    do(wait_for(app, 'Cancel', 'push button'), 'Press')

    step('tabs bar: toggle "Connect"')
    do(wait_for(app, 'Connect', 'page tab'), 'Toggle')
    step('Connect tab: read the credentials through the text interface')
    for field in ('WebDAV endpoint', 'Remote folder', 'Username'):
        print(f'  {field}: {read(wait_for(app, field, "label"))!r}', flush=True)
    masked = read(wait_for(app, 'Secret token', 'label'))
    print(f'  Secret token: {len(masked)} dots' if set(masked) == {'\u2022'} else '  Secret token: NOT MASKED', flush=True)
    do(wait_for(app, 'Secret token', where=lambda n: 'Toggle' in actions(n)), 'Toggle')
    time.sleep(1)
    shown = read(wait_for(app, 'Secret token', 'label'))
    if not shown or set(shown) == {'\u2022'}:
        raise RuntimeError('the token stayed masked after the eye')
    print(f'  Secret token after the eye: readable, {len(shown)} characters', flush=True)

    step('sign out: "Switch site", the header\'s "Logout", then the dialog\'s "Logout"')
    do(wait_for(app, 'Switch site', 'push button'), 'Press')
    header = wait_for(app, 'Logout', 'push button')
    do(header, 'Press')
    do(wait_for(app, 'Logout', 'push button', timeout=20, where=lambda n: n != header), 'Press')
    wait_for(app, 'Sign In', 'push button', timeout=90)
    print('signed out: the welcome screen is back', flush=True)


try:
    main()
except Exception as e:  # noqa: BLE001 - any failure ends the walk with its reason
    print('FAILED:', e, flush=True)
    sys.exit(1)
