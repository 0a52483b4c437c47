#!/usr/bin/env python3
"""The page's bridge object in the real application: results, command errors, call failures,
shell operations, refused operations, and the settings file they write; requests nested far too
deep, a settings file nested far too deep, the page's content policy, and a document of another
origin, which the bridge does not answer.

    bridge_test.py <corvane-automation>   (inside a virtual display, XDG_CONFIG_HOME set)
"""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from webdriver import Session  # noqa: E402

# Each case: what the page calls, and how its Promise settles.
CALL = r"""
const [kind, name, args, done] = arguments;
window.__CORVANE__[kind](name, args).then(
  (value) => done({ resolved: value }),
  (reason) => done({ rejected: reason, isString: typeof reason === "string" }));
"""

CASES = [
    ("invoke", "get_scan_summary", {"scan_id": "no-such-scan"},
     {"rejected": {"kind": "scanNotFound", "message": {"scan_id": "no-such-scan"}}, "isString": False}),
    ("invoke", "cancel_scan", {},
     {"rejected": "command cancel_scan missing required key scan_id", "isString": True}),
    ("invoke", "no_such_command", {}, {"rejected": "Command no_such_command not found", "isString": True}),
    ("shell", "open_path", {"path": "/etc/passwd"},
     {"rejected": "shell operation open_path is not permitted for the page", "isString": True}),
    ("shell", "window_close", {},
     {"rejected": "shell operation window_close is not permitted for the page", "isString": True}),
    ("shell", "store_load", {"path": "settings.json"}, {"resolved": None}),
    ("shell", "store_get", {"path": "settings.json", "key": "roots"}, {"resolved": None}),
    ("shell", "store_set", {"path": "settings.json", "key": "roots",
                            "value": {"recentRoots": ["/b", "/a"], "favoriteRoots": ["/c"]}}, {"resolved": None}),
    ("shell", "store_save", {"path": "settings.json"}, {"resolved": None}),
    ("shell", "store_get", {"path": "settings.json", "key": "roots"},
     {"resolved": {"recentRoots": ["/b", "/a"], "favoriteRoots": ["/c"]}}),
    # Store operations the page does not use are refused like any other.
    ("shell", "store_keys", {"path": "settings.json"},
     {"rejected": "shell operation store_keys is not permitted for the page", "isString": True}),
    # The folder picker answers one path: asking for several is refused before it opens.
    ("shell", "pick_folder", {"directory": True, "multiple": True},
     {"rejected": 'pick_folder picks one path: "multiple" must be false', "isString": True}),
    ("shell", "store_load", {"path": "../escape.json"},
     {"rejected": "store path ../escape.json is not a plain file name", "isString": True}),
]

# A request posted as the page's bridge posts it, its text built in the page: `prefix`, `depth`
# nested arrays, `suffix`. Answers the reply the shell gave.
POST = r"""
const [prefix, depth, suffix, done] = arguments;
const text = prefix + "[".repeat(depth) + "]".repeat(depth) + suffix;
window.webkit.messageHandlers.corvane.postMessage(text).then(
  (reply) => done(JSON.parse(reply)), (error) => done({ error: String(error) }));
"""

DEEP_MESSAGE = '{"kind":"invoke","name":"list_volumes","args":"{}","more":'


def fail(body):
    return {"status": "fail", "body": body}


# Each case: the request's text around its nested arrays, how deep they nest, and the reply.
# Refused as they are read, on the window's thread, which goes on answering.
DEEP_CASES = [
    (DEEP_MESSAGE, 1_000_000, "}",
     fail(f"malformed bridge request: nested deeper than 128 levels (at byte {len(DEEP_MESSAGE) + 127})")),
    ('{"kind":"shell","name":"pick_folder","args":"{\\"directory\\":true,\\"more\\":', 1_000_000, '}"}',
     fail("pick_folder needs an argument object")),
    ('{"kind":"shell","name":"store_set","args":"{\\"path\\":\\"settings.json\\",\\"key\\":\\"roots\\",'
     '\\"value\\":', 300_000, '}"}', fail("store_set needs an argument object")),
]

# Loads an address the page would never ask for and answers the directive of the content policy
# that refused it, or null when nothing was refused.
REFUSED_BY_POLICY = r"""
const [kind, address, done] = arguments;
document.addEventListener("securitypolicyviolation", (event) => done(event.effectiveDirective), { once: true });
setTimeout(() => done(null), 3000);
if (kind === "fetch") fetch(address).catch(() => {});
if (kind === "image") new Image().src = address;
if (kind === "script") {
  const script = document.createElement("script");
  script.textContent = "window.injected = true;";
  document.head.append(script);
}
"""

POLICY_CASES = [
    ("fetch", "https://127.0.0.1:9/probe", "connect-src"),
    ("image", "https://127.0.0.1:9/probe.png", "img-src"),
    ("script", "", "script-src-elem"),
]

OTHER_ORIGIN = "corvane://other/index.html"


def deep_json_cases(session, failures):
    for prefix, depth, suffix, expected in DEEP_CASES:
        got = session.execute_async(POST, prefix, depth, suffix)
        if got != expected:
            failures.append(f"{prefix[:60]}… nested {depth} deep: expected {expected}, got {got}")


def policy_cases(session, failures):
    for kind, address, directive in POLICY_CASES:
        got = session.execute_async(REFUSED_BY_POLICY, kind, address)
        if got != directive:
            failures.append(f"{kind} {address}: expected the policy's {directive} to refuse it, got {got}")


def other_origin_cases(session, failures):
    """The page's documents alone are answered: another host of the page's scheme gets neither
    the bridge object nor answers to requests it posts itself."""
    session.request("POST", f"/session/{session.id}/url", {"url": OTHER_ORIGIN})
    url = session.request("GET", f"/session/{session.id}/url")
    if url != OTHER_ORIGIN:
        failures.append(f"could not load {OTHER_ORIGIN}: the window shows {url}")
        return
    if session.execute("return typeof window.__CORVANE__;") != "undefined":
        failures.append(f"{OTHER_ORIGIN} was given the bridge object")
    got = session.execute_async(POST, '{"kind":"invoke","name":"list_volumes","args":"{}","more":', 1, "}")
    if got != fail("the bridge answers the application's own page alone"):
        failures.append(f"{OTHER_ORIGIN} posted a request and got {got}")


def damaged_settings_case(app, settings, failures):
    """A settings file nested far too deep is reported, each start, and left as it is."""
    damaged = '{"roots":' + "[" * 300_000 + "]" * 300_000 + "}"
    with open(settings, "w") as file:
        file.write(damaged)
    with Session(app) as session:
        got = session.execute_async(CALL, "shell", "store_load", {"path": "settings.json"})
        wanted = (f"the settings file {settings} is damaged (nested deeper than 128 levels (at byte 136)); "
                  "it was left unchanged")
        if got != {"rejected": wanted, "isString": True}:
            failures.append(f"store_load of a settings file nested 300000 deep: got {got}")
    with open(settings) as file:
        if file.read() != damaged:
            failures.append("the damaged settings file was changed")


def main():
    app = sys.argv[1]
    failures = []
    with Session(app) as session:
        for kind, name, args, expected in CASES:
            got = session.execute_async(CALL, kind, name, args)
            if got != expected:
                failures.append(f"{kind}('{name}', {json.dumps(args)}): expected {expected}, got {got}")
        deep_json_cases(session, failures)
        policy_cases(session, failures)
        # Results keep the backend's key order: the first volume's keys as written.
        keys = session.execute_async(
            "const done = arguments[0]; window.__CORVANE__.invoke('list_volumes', {})"
            ".then((v) => done(v.length ? Object.keys(v[0]) : []))")
        if keys[:2] != ["name", "mountPoint"]:
            failures.append(f"list_volumes keys out of order: {keys}")
        channel = session.execute("return window.__CORVANE__.createChannel(() => {});")
        if not isinstance(channel, int) or channel <= 0:
            failures.append(f"createChannel answered {channel}")
        other_origin_cases(session, failures)

    settings = os.path.join(os.environ["XDG_CONFIG_HOME"], "dev.corvane.Corvane", "settings.json")
    with open(settings) as file:
        stored = json.load(file)
    if stored != {"roots": {"recentRoots": ["/b", "/a"], "favoriteRoots": ["/c"]}}:
        failures.append(f"settings file holds {stored}")
    damaged_settings_case(app, settings, failures)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"{len(CASES) + len(DEEP_CASES) + len(POLICY_CASES)} bridge calls and loads settled as expected; "
              "settings file written; a damaged one reported; another origin not answered")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
